// Loads and saves the signed-in session in the keyring as the JSON of StoredSession, honours the
// explicit sign-out flag, and keeps the record of whose website data the web views hold. Main
// thread; the keyring calls are awaited.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "base/Preferences.h"
#include "base/Task.h"
#include "session/SessionKeychain.h"
#include "session/StoredSession.h"
#include "session/WebDataOwner.h"

namespace orlith {

inline constexpr std::string_view kExplicitlySignedOutKey = "orlith.session.explicitlySignedOut";

// Whose session a save writes: a sign-in's, which nothing uses until its save succeeds, or the
// session already in use.
enum class SessionSave { newSignIn, sessionInUse };

struct SessionVaultLoadResult {
  enum class Kind { value, missing, unavailable, corrupt };
  Kind kind = Kind::missing;
  std::optional<StoredSession> session;  // with value only

  static SessionVaultLoadResult value(StoredSession session) {
    return {Kind::value, std::move(session)};
  }
  static SessionVaultLoadResult missing() { return {Kind::missing, std::nullopt}; }
  static SessionVaultLoadResult unavailable() { return {Kind::unavailable, std::nullopt}; }
  static SessionVaultLoadResult corrupt() { return {Kind::corrupt, std::nullopt}; }
  bool operator==(const SessionVaultLoadResult&) const = default;
};

class SessionVault {
 public:
  SessionVault(std::shared_ptr<SessionKeychain> keychain, Preferences& preferences);

  // missing without reading the keyring while the sign-out flag is set; unavailable when the
  // keyring is locked, refuses or does not answer in time; corrupt for JSON that does not decode
  // or a cookie without a value. An unavailable or corrupt item is left as it is. Expiry is not
  // examined here.
  Task<SessionVaultLoadResult> load();
  // Starts reading the keyring now, for the next load(), so the keyring's answer overlaps the
  // window's making at launch. A save or forget in between drops it; nothing is read while the
  // sign-out flag is set.
  void prefetch();
  // False when the session cannot be encoded, the keyring refuses it, or the sign-out flag cannot
  // be cleared afterwards (the next launch would not restore the session). A failed save leaves
  // the flag as it was. Nothing is ever written anywhere but the keyring.
  //
  // The keyring is written first. When only the flag then fails, a new sign-in's save takes the
  // item out again, whatever it held before, since that sign-in is reported failed and where the
  // flag reads as absent the next launch would restore it: the caller writes back a session it
  // keeps in use. A save of the session in use leaves it in the keyring, as it is the person's
  // session either way.
  Task<bool> save(StoredSession session, SessionSave kind = SessionSave::newSignIn);
  // Sets the sign-out flag at once; a failure to store it is ignored, as forget() explains.
  void markSignedOut();
  // Sets the sign-out flag, then deletes the item; neither outcome is reported, as the local
  // state is signed out either way and the flag alone keeps a left-over item from loading.
  Task<void> forget();

  // Whether the sign-out flag is set, so a load would find nothing without asking the keyring.
  static bool isExplicitlySignedOut(const Preferences& preferences);
  // The same for this vault's preferences: a session ended here since the last save.
  bool isExplicitlySignedOut() const { return isExplicitlySignedOut(preferences_); }

  // Whose website data the web views' store holds; it outlives a lost keyring item.
  WebDataOwner& webDataOwner() { return webDataOwner_; }

 private:
  std::shared_ptr<SessionKeychain> keychain_;
  Preferences& preferences_;
  WebDataOwner webDataOwner_{preferences_};
  SharedTask<SecretReadResult> prefetched_;
};

}  // namespace orlith
