// The session vault: keyring results mapped to load results, and the sign-out flag.
#include "session/SessionVault.h"

#include <exception>
#include <string>
#include <utility>

namespace orlith {

SessionVault::SessionVault(std::shared_ptr<SessionKeychain> keychain, Preferences& preferences)
    : keychain_(std::move(keychain)), preferences_(preferences) {}

// An absent flag reads as not signed out, so a fresh install loads from the keyring.
bool SessionVault::isExplicitlySignedOut(const Preferences& preferences) {
  return preferences.boolean(std::string(kExplicitlySignedOutKey)).value_or(false);
}

void SessionVault::prefetch() {
  // One pending read is enough, and none is started while the sign-out flag would make load()
  // return missing anyway.
  if (prefetched_.valid() || isExplicitlySignedOut(preferences_))
    return;
  prefetched_ = SharedTask<SecretReadResult>(keychain_->read());
  prefetched_.start();
}

Task<SessionVaultLoadResult> SessionVault::load() {
  // The prefetched read is taken out of the member, so it serves exactly one load; a later load
  // asks the keyring again.
  SharedTask<SecretReadResult> prefetched = std::exchange(prefetched_, {});
  if (isExplicitlySignedOut(preferences_))
    co_return SessionVaultLoadResult::missing();
  // A local copy keeps the keychain referenced by the coroutine frame across its suspensions.
  std::shared_ptr<SessionKeychain> keychain = keychain_;
  SecretReadResult read;
  if (prefetched.valid())
    read = co_await prefetched;
  else
    read = co_await keychain->read();
  switch (read.kind) {
    case SecretReadResult::Kind::notFound:
      co_return SessionVaultLoadResult::missing();
    case SecretReadResult::Kind::failure:
      co_return SessionVaultLoadResult::unavailable();
    case SecretReadResult::Kind::data:
      break;
  }
  StoredSession session;
  try {
    session = StoredSession::decode(read.data);
  } catch (const JsonDecodeError&) {
    co_return SessionVaultLoadResult::corrupt();
  }
  // A decoded session with an empty cookie value counts as corrupt, not missing, so the item is
  // left in place.
  if (session.cookie.value.empty())
    co_return SessionVaultLoadResult::corrupt();
  co_return SessionVaultLoadResult::value(std::move(session));
}

Task<bool> SessionVault::save(StoredSession session, SessionSave kind) {
  // Read before this write: no longer what the keyring holds.
  prefetched_ = {};
  std::string data;
  try {
    data = session.encode();
  } catch (const nlohmann::json::exception&) {
    co_return false;
  }
  std::shared_ptr<SessionKeychain> keychain = keychain_;
  Task<bool> writing = keychain->write(std::move(data));
  const bool written = co_await std::move(writing);
  // The flag is cleared only after the write succeeds, so a refused write leaves it as it was.
  if (!written)
    co_return false;
  bool flagCleared = true;
  try {
    preferences_.setBoolean(std::string(kExplicitlySignedOutKey), false);
  } catch (const std::exception&) {
    flagCleared = false;
  }
  if (!flagCleared && kind == SessionSave::newSignIn) {
    // A read prefetched while the write was awaited predates the removal below, so it is dropped
    // again.
    prefetched_ = {};
    // A removal that fails too leaves the item; the save is reported failed all the same.
    Task<bool> removing = keychain->remove();
    co_await std::move(removing);
  }
  co_return flagCleared;
}

void SessionVault::markSignedOut() {
  prefetched_ = {};
  try {
    preferences_.setBoolean(std::string(kExplicitlySignedOutKey), true);
  } catch (const std::exception&) {
    // The deletion that follows still keeps the session from coming back.
  }
}

Task<void> SessionVault::forget() {
  // The flag goes first: if the removal fails, load() still returns missing without reading the
  // item.
  markSignedOut();
  std::shared_ptr<SessionKeychain> keychain = keychain_;
  co_await keychain->remove();
}

}  // namespace orlith
