// A keyring save that outlasts its bound on a prompt the person answers later, on a real
// gnome-keyring whose prompts gcr's mock prompter answers after a delay longer than the bound.
// The save is reported failed at the bound; once the prompt is answered the keyring still
// carries out the store, and the item must end as the app last reported it. Each test runs in a
// process of its own on a D-Bus session and keyring daemon of its own.
#define GCR_API_SUBJECT_TO_CHANGE
#include <gcr/gcr-base.h>
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>

#include "platform/glib/GObjectPtr.h"
#include "platform/secret/LibsecretSecretStore.h"
#include "session/SessionVault.h"
#include "support/FakePreferences.h"
#include "support/KeyringControl.h"
#include "support/MainLoopWait.h"
#include "support/ManualMainQueue.h"
#include "support/OwnTestProcess.h"
#include "support/PrivateSessionBus.h"
#include "support/RunToCompletion.h"

namespace orlith {
namespace {

using namespace std::chrono_literals;

constexpr const char* kSchemaName = "com.tolvik.orlith.mac";
constexpr const char* kService = "org.orlith.test.late.session";
constexpr const char* kPassword = "orlith-late-test";
// The bound is short, and the prompt's answer comes well after it and after a second save.
constexpr auto kBound = 2s;
constexpr unsigned kPromptDelayMs = 6000;

StoredSession sessionFor(const std::string& email) {
  StoredSession session;
  session.email = email;
  session.cookie.name = "orlith_session";
  session.cookie.value = "value-of-" + email;
  session.cookie.domain = "127.0.0.1";
  session.cookie.path = "/";
  return session;
}

int runOnOwnKeyring(const std::string& child) {
  testing::PrivateSessionBus bus;
  return testing::runOwnTest(child, bus.environment(), 90s);
}

TEST(LateKeyringAnswer, ASignInsStoreAnsweredLateLeavesNoItem) {
  EXPECT_EQ(runOnOwnKeyring("LateKeyringAnswerChild.DISABLED_StoreOnANewKeyringAnsweredLate"), 0);
}

TEST(LateKeyringAnswer, AStoreAnsweredLateNeverReplacesANewerSave) {
  EXPECT_EQ(runOnOwnKeyring("LateKeyringAnswerChild.DISABLED_StoreAnsweredAfterANewerSave"), 0);
}

// The keyring of a child test: the daemon, started by the bus with the mock prompter as its
// prompter, and the vault over a keyring port with a short bound.
class LateKeyringAnswerChild : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* prompter = gcr_mock_prompter_start();
    ASSERT_TRUE(prompter);
    gcr_mock_prompter_set_delay_msec(kPromptDelayMs);
    GError* rawError = nullptr;
    bus_ = adoptObject(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &rawError));
    GErrorPtr error(rawError);
    ASSERT_TRUE(bus_) << error->message;
    GVariantBuilder variables;
    g_variant_builder_init(&variables, G_VARIANT_TYPE("a{ss}"));
    g_variant_builder_add(&variables, "{ss}", "GNOME_KEYRING_TEST_PROMPTER", prompter);
    GVariant* reply = g_dbus_connection_call_sync(
        bus_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "UpdateActivationEnvironment", g_variant_new("(a{ss})", &variables), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 10'000, nullptr, nullptr);
    ASSERT_TRUE(reply);
    g_variant_unref(reply);
    // Every change to an item of any collection, the late store's among them.
    subscription_ = g_dbus_connection_signal_subscribe(
        bus_.get(), nullptr, "org.freedesktop.Secret.Collection", nullptr, nullptr, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
           gpointer data) { ++*static_cast<std::atomic<int>*>(data); },
        &itemChanges_, nullptr);
    // The daemon is started now, so that its start does not eat into the first call's bound.
    daemon_ = keyring_.daemonStarted();
    ASSERT_FALSE(daemon_.empty());
  }
  void TearDown() override {
    if (subscription_)
      g_dbus_connection_signal_unsubscribe(bus_.get(), subscription_);
    gcr_mock_prompter_stop();
  }

  template <class T>
  T run(Task<T> task) {
    return testing::runToCompletion(queue_, std::move(task), 30s);
  }
  // What the keyring holds, read past the vault and its bound.
  SecretReadResult item() { return LibsecretSecretStore(kSchemaName).read(keychain_->key()); }
  // Waits for the prompt's late answer to change an item, then for the item to settle as
  // `expected`.
  void expectSettledAs(int changesBefore, const SecretReadResult& expected) {
    ASSERT_TRUE(testing::spinUntil([&] { return itemChanges_ > changesBefore; }, 30s))
        << "the prompt's answer stored nothing";
    EXPECT_TRUE(testing::spinUntil([&] { return item() == expected; }, 15s))
        << "the keyring holds " << item().data;
    EXPECT_EQ(keyring_.daemon(), daemon_) << "the keyring daemon went down";
  }

  testing::ManualMainQueue queue_;
  MainQueue::Installation installation_{queue_};
  GObjectPtr<GDBusConnection> bus_;
  guint subscription_ = 0;
  std::atomic<int> itemChanges_{0};
  testing::KeyringControl keyring_{kPassword};
  std::string daemon_;
  std::shared_ptr<SessionKeychain> keychain_ = std::make_shared<SessionKeychain>(
      std::make_shared<LibsecretSecretStore>(kSchemaName, kBound), kService);
  FakePreferences preferences_;
  SessionVault vault_{keychain_, preferences_};
};

// A first sign-in on a desktop whose keyring is yet to be made: the prompt for the new keyring's
// password is answered after the sign-in was reported failed.
TEST_F(LateKeyringAnswerChild, DISABLED_StoreOnANewKeyringAnsweredLate) {
  gcr_mock_prompter_expect_password_ok(kPassword, nullptr);
  const int changesBefore = itemChanges_;
  EXPECT_FALSE(run(vault_.save(sessionFor("failed@orlith.test"))));
  expectSettledAs(changesBefore, SecretReadResult::missing());
  EXPECT_EQ(run(vault_.load()), SessionVaultLoadResult::missing());
}

// A locked keyring: the first sign-in's unlock prompt stays up, the keyring is unlocked another
// way (the login password at a screen unlock), a second sign-in saves, and then the person
// answers the first prompt.
TEST_F(LateKeyringAnswerChild, DISABLED_StoreAnsweredAfterANewerSave) {
  const std::string collection = keyring_.createCollection("late");
  keyring_.makeDefault(collection);
  keyring_.lock(collection);
  gcr_mock_prompter_expect_password_ok(kPassword, nullptr);
  const int changesBefore = itemChanges_;
  EXPECT_FALSE(run(vault_.save(sessionFor("failed@orlith.test"))));
  keyring_.unlock(collection);
  ASSERT_TRUE(run(vault_.save(sessionFor("newer@orlith.test"))));
  ASSERT_TRUE(gcr_mock_prompter_is_prompting()) << "the first prompt was answered too early";
  expectSettledAs(changesBefore + 1,
                  SecretReadResult::found(sessionFor("newer@orlith.test").encode()));
  EXPECT_EQ(run(vault_.load()), SessionVaultLoadResult::value(sessionFor("newer@orlith.test")));
}

}  // namespace
}  // namespace orlith
