// The session vault on a real locked keyring whose unlock prompt nobody answers: gcr-prompter
// shows it on the test display and the keyring port's own time-out must answer, whatever the
// prompt does, without taking the daemon down. Each round runs a D-Bus session and gnome-keyring
// daemon of its own: the daemon shows one unlock prompt at a time, and a prompt nobody answers
// stays up for the rest of its life, which would hold the next round's back.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "UiHarness.h"
#include "WorkspaceWindowFixture.h"
#include "platform/glib/GObjectPtr.h"
#include "platform/secret/LibsecretSecretStore.h"
#include "session/SessionVault.h"
#include "support/FakePreferences.h"
#include "support/KeyringControl.h"
#include "support/OwnTestProcess.h"
#include "support/PrivateSessionBus.h"

namespace orlith {
namespace {

using namespace std::chrono_literals;

constexpr const char* kSchemaName = "com.tolvik.orlith.mac";
constexpr const char* kRoundVariable = "ORLITH_TEST_LOCKED_ROUND";
constexpr const char* kPassword = "orlith-locked-test";
// Short, so that each round sees the prompt go unanswered for the whole of it.
constexpr auto kBound = 1500ms;
// Before, one round in two never answered: six rounds all pass by chance once in 64 runs.
constexpr int kRounds = 6;

// One round: the child test in a new process on the test's own bus, told its round.
int runRound(const testing::PrivateSessionBus& bus, const std::string& filter, int round,
             std::chrono::milliseconds timeout) {
  std::vector<std::string> environment = bus.environment();
  environment.push_back(std::string(kRoundVariable) + "=" + std::to_string(round));
  return testing::runOwnTest(filter, environment, timeout);
}

TEST(LockedKeyring, AnUnansweredUnlockPromptFailsTheReadInTimeAndTryAgainWorksOnceUnlocked) {
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    testing::PrivateSessionBus bus;
    // A new process each round: nothing of libsecret's is left from the round before.
    EXPECT_EQ(runRound(bus, "LockedKeyringChild.DISABLED_ReadFailsInTimeThenSucceedsOnceUnlocked",
                       round, 30s),
              0);
  }
}

// Started by the test above, on its bus; finds nothing to do when run on its own.
TEST(LockedKeyringChild, DISABLED_ReadFailsInTimeThenSucceedsOnceUnlocked) {
  const char* round = std::getenv(kRoundVariable);
  ASSERT_TRUE(round);
  testing::KeyringControl keyring(kPassword);
  const std::string collection = keyring.createCollection(std::string("round ") + round);
  keyring.makeDefault(collection);

  FakePreferences preferences;
  auto store = std::make_shared<LibsecretSecretStore>(kSchemaName, kBound);
  // One thread serves every call of the keychain: an abandoned read must leave it free.
  SessionVault vault(std::make_shared<SessionKeychain>(
                         store, "org.orlith.test.locked." + std::string(round) + ".session"),
                     preferences);
  StoredSession session;
  session.email = "locked@orlith.test";
  session.cookie.name = "orlith_session";
  session.cookie.value = "locked-" + std::string(round);
  session.cookie.domain = "127.0.0.1";
  session.cookie.path = "/";
  ASSERT_TRUE(testing::awaitOnLoop(vault.save(session)));
  keyring.lock(collection);
  // A daemon started again has every keyring locked, whatever the person had unlocked.
  const std::string daemon = keyring.daemon();

  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(testing::awaitOnLoop(vault.load(), 20s), SessionVaultLoadResult::unavailable());
  EXPECT_LT(std::chrono::steady_clock::now() - started, kBound + 5s);

  // "Try again" while the first prompt is still up: its own unlock waits behind that prompt, and
  // the read ends in time as well. Whether it fails or finds no item is the daemon's: with a
  // prompt up it has been seen to list none of the locked collection's items.
  const auto retried = std::chrono::steady_clock::now();
  EXPECT_NE(testing::awaitOnLoop(vault.load(), 20s).kind, SessionVaultLoadResult::Kind::value);
  EXPECT_LT(std::chrono::steady_clock::now() - retried, kBound + 5s);

  // "Try again" once the person has unlocked the keyring, the prompts still up.
  keyring.unlock(collection);
  EXPECT_EQ(testing::awaitOnLoop(vault.load(), 20s), SessionVaultLoadResult::value(session));
  EXPECT_EQ(keyring.daemon(), daemon) << "the keyring daemon went down";
}

}  // namespace
}  // namespace orlith
