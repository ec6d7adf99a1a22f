// The session vault on a real Secret Service: a gnome-keyring daemon in the test's own D-Bus
// session. A missing daemon fails these tests rather than skipping them.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "base/Uuid.h"
#include "platform/glib/GObjectPtr.h"
#include "platform/secret/LibsecretSecretStore.h"
#include "session/SessionVault.h"
#include "support/FakePreferences.h"
#include "support/ManualMainQueue.h"
#include "support/OwnTestProcess.h"
#include "support/RunToCompletion.h"

namespace orlith {
namespace {

using namespace std::chrono_literals;

// The child test reads these two variables, so the parent passes it the random service name and
// the expected email through the environment of the new process.
constexpr const char* kServiceVariable = "ORLITH_TEST_KEYRING_SERVICE";
constexpr const char* kEmailVariable = "ORLITH_TEST_KEYRING_EMAIL";
// Every store in this file, in the parent and in both children, uses this one schema name, so a
// child process looks up items of the same schema that the parent wrote.
constexpr const char* kSchemaName = "com.tolvik.orlith.mac";

// Only the email and cookie value vary; the fixed domain, path, secure flag and expiry are part of
// the session too, so each equality check after a load also covers them.
StoredSession sessionFor(const std::string& email, const std::string& value) {
  StoredSession session;
  session.email = email;
  session.cookie.name = "orlith_session";
  session.cookie.value = value;
  session.cookie.domain = "127.0.0.1";
  session.cookie.path = "/";
  session.cookie.isSecure = true;
  // The half second makes the round trip through the keyring keep a fractional expiry, or the
  // equality checks after a load fail.
  session.cookie.expiresAt = 800'000'000.5;
  return session;
}

class SessionVaultKeyringTest : public ::testing::Test {
 protected:
  // Each fixture gets a freshly random service name, so its keyring item never meets an item left
  // by another test or run.
  explicit SessionVaultKeyringTest(std::string service = "org.orlith.test." + makeRandomUuid() +
                                                         ".session")
      : service_(std::move(service)) {}

  template <class T>
  T run(Task<T> task) {
    // Longer than the keyring's own time-out, so that a stall shows as the vault's answer.
    return testing::runToCompletion(queue_, std::move(task), 90s);
  }

  std::string service_;
  testing::ManualMainQueue queue_;
  // Declared after queue_, so it is built after the queue it installs and destroyed before it; the
  // vault, declared later still, is destroyed first.
  MainQueue::Installation installation_{queue_};
  std::shared_ptr<LibsecretSecretStore> store_ =
      std::make_shared<LibsecretSecretStore>(kSchemaName);
  std::shared_ptr<SessionKeychain> keychain_ = std::make_shared<SessionKeychain>(store_, service_);
  FakePreferences preferences_;
  SessionVault vault_{keychain_, preferences_};
};

TEST_F(SessionVaultKeyringTest, SavedSessionSurvivesARestartAndUpdatesInPlace) {
  // A freshly named service has no item yet, so the first load must answer missing.
  ASSERT_EQ(run(vault_.load()), SessionVaultLoadResult::missing());
  ASSERT_TRUE(run(vault_.save(sessionFor("first@orlith.test", "one"))));
  EXPECT_EQ(run(vault_.load()),
            SessionVaultLoadResult::value(sessionFor("first@orlith.test", "one")));

  // A second save under the same key replaces the first: the load returns only the second session.
  ASSERT_TRUE(run(vault_.save(sessionFor("second@orlith.test", "two"))));
  EXPECT_EQ(run(vault_.load()),
            SessionVaultLoadResult::value(sessionFor("second@orlith.test", "two")));
  // The disabled child test runs in a new process with the service and email in its environment;
  // an exit code of 0 means it loaded the second session's email from the keyring.
  EXPECT_EQ(testing::runOwnTest("SessionVaultKeyringChild.DISABLED_LoadsTheSavedSession",
                                {std::string(kServiceVariable) + "=" + service_,
                                 std::string(kEmailVariable) + "=second@orlith.test"},
                                30s),
            0)
      << "a new process loads what this one saved";

  // forget both removes the keyring item and sets the explicitly-signed-out flag, as the next two
  // checks show.
  run(vault_.forget());
  EXPECT_EQ(preferences_.boolean(std::string(kExplicitlySignedOutKey)), true);
  EXPECT_EQ(store_->read(keychain_->key()), SecretReadResult::missing());
  // The flag is cleared first, so the missing answer below reflects the emptied keyring rather
  // than the signed-out flag.
  preferences_.setBoolean(std::string(kExplicitlySignedOutKey), false);
  EXPECT_EQ(run(vault_.load()), SessionVaultLoadResult::missing());
}

TEST_F(SessionVaultKeyringTest, CorruptItemIsReportedAndLeftUntouched) {
  // The item is written straight to the store, past the vault's encoding, as JSON that has an
  // email but no cookie.
  ASSERT_EQ(store_->add(keychain_->key(), "{\"email\":\"no cookie\"}"), SecretAddStatus::added);
  EXPECT_EQ(run(vault_.load()), SessionVaultLoadResult::corrupt());
  // The vault reported it as corrupt but did not delete it: the raw text still reads back
  // unchanged.
  EXPECT_EQ(store_->read(keychain_->key()), SecretReadResult::found("{\"email\":\"no cookie\"}"));
  // Removing twice checks both remove outcomes, and the first removal leaves no item behind for
  // later tests.
  EXPECT_EQ(store_->remove(keychain_->key()), SecretRemoveStatus::removed);
  EXPECT_EQ(store_->remove(keychain_->key()), SecretRemoveStatus::notFound);
}

// Started by the test above in a new process; finds nothing to do when run on its own.
TEST(SessionVaultKeyringChild, DISABLED_LoadsTheSavedSession) {
  // Both values come from the parent test; when either is unset the assertion stops the test here.
  const char* service = std::getenv(kServiceVariable);
  const char* email = std::getenv(kEmailVariable);
  ASSERT_TRUE(service && email);
  testing::ManualMainQueue queue;
  MainQueue::Installation installation(queue);
  FakePreferences preferences;
  SessionVault vault(std::make_shared<SessionKeychain>(
                         std::make_shared<LibsecretSecretStore>(kSchemaName), service),
                     preferences);
  // This process has its own queue and preferences and shares only the keyring with the parent, so
  // a value here means the item outlived the parent's process.
  const auto loaded = testing::runToCompletion(queue, vault.load(), 90s);
  ASSERT_EQ(loaded.kind, SessionVaultLoadResult::Kind::value);
  EXPECT_EQ(loaded.session->email, email);
}

// Started in a new process whose session bus does not exist.
TEST(SessionVaultKeyringChild, DISABLED_AnswersWithoutASecretService) {
  testing::ManualMainQueue queue;
  MainQueue::Installation installation(queue);
  FakePreferences preferences;
  SessionVault vault(
      std::make_shared<SessionKeychain>(std::make_shared<LibsecretSecretStore>(kSchemaName),
                                        "org.orlith.test.unreachable.session"),
      preferences);
  // Timing covers both calls together: they must end within twice the store's default time-out, so
  // neither may hang on the unreachable bus.
  const auto started = std::chrono::steady_clock::now();
  // With the bus address naming a socket that does not exist, load answers unavailable, not
  // missing or corrupt.
  EXPECT_EQ(testing::runToCompletion(queue, vault.load(), 90s),
            SessionVaultLoadResult::unavailable());
  EXPECT_FALSE(testing::runToCompletion(queue, vault.save(sessionFor("a@orlith.test", "v")), 90s));
  EXPECT_LT(std::chrono::steady_clock::now() - started, LibsecretSecretStore::kDefaultTimeout * 2);
}

// Runs the disabled child in a new process whose DBUS_SESSION_BUS_ADDRESS names a nonexistent
// socket path; an exit code of 0 means all its checks passed within 30 s.
TEST(SessionVaultKeyringUnreachable, NoSecretServiceGivesUnavailableAndAFailedSave) {
  EXPECT_EQ(
      testing::runOwnTest("SessionVaultKeyringChild.DISABLED_AnswersWithoutASecretService",
                          {"DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/orlith-bus"}, 30s),
      0);
}

}  // namespace
}  // namespace orlith
