// The keyring port on the Secret Service through libsecret: one generic item per service and
// account, in the default collection. Blocking: each call to the service is bounded by the
// time-out (an update makes two, a read and then the store, so it may take twice as long); a
// call that outlasts it counts as a failure and is abandoned (unlocking may wait on a prompt the
// user never answers). It is not cancelled: its unlock prompt stays up for the user to answer,
// since dismissing it may take the daemon down. A store or removal that the keyring carries out
// once the prompt is answered is reported to the late-change handlers. No thread of the caller's
// waits on a call beyond its time-out.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "session/SecretStore.h"

namespace orlith {

class LibsecretSecretStore final : public SecretStore {
 public:
  // Unlocking may prompt the user, and D-Bus activation without a running daemon can take 25 s.
  static constexpr std::chrono::milliseconds kDefaultTimeout = std::chrono::seconds(60);

  // The schema is named after the bundle identifier; its string attributes are "service" and
  // "account".
  explicit LibsecretSecretStore(std::string schemaName,
                                std::chrono::milliseconds timeout = kDefaultTimeout);
  ~LibsecretSecretStore() override;

  SecretReadResult read(const SecretItemKey& key) override;
  SecretUpdateStatus update(const SecretItemKey& key, const std::string& data) override;
  SecretAddStatus add(const SecretItemKey& key, const std::string& data) override;
  SecretRemoveStatus remove(const SecretItemKey& key) override;
  void addLateChangeHandler(LateChangeHandler handler) override;

 private:
  struct Schema;
  struct LateChanges;
  bool store(const SecretItemKey& key, const std::string& data);

  std::shared_ptr<Schema> schema_;
  std::shared_ptr<LateChanges> lateChanges_;
  std::chrono::milliseconds timeout_;
};

}  // namespace orlith
