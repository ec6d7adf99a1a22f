// The session vault over a keyring that answers each way, and the keychain's write steps.
#include "session/SessionVault.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "base/StartedTask.h"
#include "support/FakePreferences.h"
#include "support/FakeSecretStore.h"
#include "support/ManualMainQueue.h"
#include "support/RunToCompletion.h"

namespace orlith {
namespace {

using testing::FakeSecretStore;
using Answer = FakeSecretStore::Answer;

// The sign-out flag's preference key as a string, which the fake preferences take.
const std::string kFlag(kExplicitlySignedOutKey);

// A session that passes the vault's checks. Tests derive failing or differing variants from it by
// clearing the cookie value or changing the e-mail.
StoredSession validSession() {
  StoredSession session;
  session.email = "a@orlith.test";
  session.cookie.name = "orlith_session";
  session.cookie.value = "abc";
  session.cookie.domain = "orlith.example";
  session.cookie.path = "/";
  session.cookie.isSecure = true;
  session.cookie.expiresAt = 1.0;  // long expired: the vault does not judge expiry
  return session;
}

class SessionVaultTest : public ::testing::Test {
 protected:
  // Drives a vault task on the manual queue until it finishes and returns its result.
  template <class T>
  T run(Task<T> task) {
    return testing::runToCompletion(queue_, std::move(task));
  }

  testing::ManualMainQueue queue_;
  // Installs queue_ as the main queue while the fixture lives. Because it is declared after
  // queue_, it is constructed after it and destroyed before it.
  MainQueue::Installation installation_{queue_};
  std::shared_ptr<FakeSecretStore> store_ = std::make_shared<FakeSecretStore>();
  FakePreferences preferences_;
  // Built over the default service (no bundle identifier) and preferences_, both of which are
  // declared above it and so already exist.
  SessionVault vault_{
      std::make_shared<SessionKeychain>(store_, SessionKeychain::serviceFor(std::nullopt)),
      preferences_};
};

TEST_F(SessionVaultTest, LoadMapsEachKeyringAnswerAndLeavesTheItemAsItIs) {
  StoredSession emptyValue = validSession();
  emptyValue.cookie.value = "";
  struct Case {
    const char* what;
    std::optional<std::string> item;
    Answer reads;
    SessionVaultLoadResult expected;
  };
  // A failed read reports unavailable, not missing. Empty, non-JSON, cookie-less and empty-value
  // items are all corrupt.
  const Case cases[] = {
      {"no item", std::nullopt, Answer::normally, SessionVaultLoadResult::missing()},
      {"locked or refused", validSession().encode(), Answer::fails,
       SessionVaultLoadResult::unavailable()},
      {"not JSON", "{oops", Answer::normally, SessionVaultLoadResult::corrupt()},
      {"empty item", "", Answer::normally, SessionVaultLoadResult::corrupt()},
      {"no cookie", R"({"email":"a@orlith.test"})", Answer::normally,
       SessionVaultLoadResult::corrupt()},
      {"empty cookie value", emptyValue.encode(), Answer::normally,
       SessionVaultLoadResult::corrupt()},
      {"valid", validSession().encode(), Answer::normally,
       SessionVaultLoadResult::value(validSession())},
  };
  for (const auto& c : cases) {
    store_->setItem(c.item);
    store_->setReads(c.reads);
    EXPECT_EQ(run(vault_.load()), c.expected) << c.what;
    // No load result changes the item, not even corrupt.
    EXPECT_EQ(store_->item(), c.item) << c.what;
  }
  // The last call of the loop is a read of the current-session account under the default service.
  EXPECT_EQ(store_->calls().back(), "read com.tolvik.orlith.mac.session/current-session");
}

TEST_F(SessionVaultTest, SignOutFlagHidesTheItemUntilTheNextSave) {
  store_->setItem(validSession().encode());
  preferences_.setBoolean(kFlag, true);
  // A set flag makes load report missing even though an item is present, and the keyring sees no
  // call at all.
  EXPECT_EQ(run(vault_.load()), SessionVaultLoadResult::missing());
  EXPECT_TRUE(store_->calls().empty()) << "the keyring is not read while signed out";

  // A successful save writes the flag back as false rather than removing it, and the item becomes
  // loadable again.
  EXPECT_TRUE(run(vault_.save(validSession())));
  EXPECT_EQ(preferences_.boolean(kFlag), false);
  EXPECT_EQ(run(vault_.load()), SessionVaultLoadResult::value(validSession()));
}

TEST_F(SessionVaultTest, FailedSaveKeepsTheSignOutFlag) {
  preferences_.setBoolean(kFlag, true);
  // With no item present the write has to add, and the add is refused. The save fails and the flag
  // stays set.
  store_->setAdds(Answer::fails);
  EXPECT_FALSE(run(vault_.save(validSession())));
  EXPECT_EQ(preferences_.boolean(kFlag), true);

  StoredSession unencodable = validSession();
  // An e-mail that cannot be encoded fails the save before any keyring call, as the unchanged call
  // count shows.
  unencodable.email = "\xff";
  const auto callsBefore = store_->calls().size();
  EXPECT_FALSE(run(vault_.save(unencodable)));
  EXPECT_EQ(store_->calls().size(), callsBefore) << "nothing reaches the keyring";
}

TEST_F(SessionVaultTest, SaveFailsWhenTheFlagCannotBeCleared) {
  // The item is written, but the next launch would still see the flag and restore nothing.
  preferences_.setBoolean(kFlag, true);
  // Only the flag write fails here, yet the save as a whole reports failure.
  preferences_.setFailWrites(true);
  EXPECT_FALSE(run(vault_.save(validSession())));
  EXPECT_EQ(preferences_.boolean(kFlag), true);
}

// A sign-in whose flag cannot be cleared is reported failed, and where the flag reads as absent
// the next launch would restore its item: it takes the item out again, whatever was there. The
// session in use stays, failed flag or not.
TEST_F(SessionVaultTest, ASignInsSaveThatCannotClearTheFlagLeavesNoItemButTheSessionInUseStays) {
  // A different account, used as an item that is already present.
  StoredSession earlier = validSession();
  earlier.email = "b@orlith.test";
  struct Case {
    const char* what;
    std::optional<bool> flag;
    std::optional<std::string> before;
    SessionSave kind;
    bool kept;
  };
  // With flag writes failing, every save reports failure and leaves the flag as it was. A new
  // sign-in leaves no item, even where one was there before. The session in use is still written.
  const Case cases[] = {
      {"a first sign-in", std::nullopt, std::nullopt, SessionSave::newSignIn, false},
      {"a sign-in after a sign-out", true, std::nullopt, SessionSave::newSignIn, false},
      {"a sign-in over an item", std::nullopt, earlier.encode(), SessionSave::newSignIn, false},
      {"the session in use", std::nullopt, earlier.encode(), SessionSave::sessionInUse, true},
      {"the session in use, flag set", true, std::nullopt, SessionSave::sessionInUse, true},
  };
  for (const Case& c : cases) {
    auto store = std::make_shared<FakeSecretStore>();
    store->setItem(c.before);
    FakePreferences preferences;
    if (c.flag)
      preferences.setBoolean(kFlag, *c.flag);
    preferences.setFailWrites(true);
    SessionVault vault(
        std::make_shared<SessionKeychain>(store, SessionKeychain::serviceFor(std::nullopt)),
        preferences);
    EXPECT_FALSE(run(vault.save(validSession(), c.kind))) << c.what;
    EXPECT_EQ(preferences.boolean(kFlag), c.flag) << c.what;
    EXPECT_EQ(store->item(), c.kept ? std::optional(validSession().encode()) : std::nullopt)
        << c.what;
  }
}

TEST_F(SessionVaultTest, ForgetAfterASaveStillInFlightLeavesNoSession) {
  // Save and forget start back to back, save first. The keychain runs its calls in order, so the
  // removal follows the write.
  StartedTask<bool> save(vault_.save(validSession()));
  StartedTask<void> forget(vault_.forget());
  while (!save.isDone() || !forget.isDone())
    ASSERT_TRUE(queue_.waitForWork(std::chrono::seconds(5)) && queue_.runOne());
  // The save still reports success, but the later removal leaves no item and load finds nothing.
  EXPECT_TRUE(save.takeResult());
  EXPECT_EQ(store_->item(), std::nullopt);
  EXPECT_EQ(run(vault_.load()), SessionVaultLoadResult::missing());
}

TEST_F(SessionVaultTest, PrefetchedReadServesOneLoadAndAWriteInBetweenDropsIt) {
  // The call the fake records for a read under the default service. Counting it shows how many
  // reads reached the keyring.
  const std::string read = "read com.tolvik.orlith.mac.session/current-session";
  auto reads = [&] {
    const auto calls = store_->calls();
    return std::count(calls.begin(), calls.end(), read);
  };
  store_->setItem(validSession().encode());
  // Two prefetches start a single read, which the next load consumes.
  vault_.prefetch();
  vault_.prefetch();
  EXPECT_EQ(run(vault_.load()), SessionVaultLoadResult::value(validSession()));
  EXPECT_EQ(reads(), 1) << "one read serves the prefetch and the load";
  EXPECT_EQ(run(vault_.load()), SessionVaultLoadResult::value(validSession()));
  EXPECT_EQ(reads(), 2) << "a prefetched answer serves one load only";

  // A read started before a sign-out or a save is no answer for the load after it.
  vault_.prefetch();
  run(vault_.forget());
  EXPECT_EQ(run(vault_.load()), SessionVaultLoadResult::missing());
  StoredSession other = validSession();
  other.email = "b@orlith.test";
  const auto readsBefore = reads();
  vault_.prefetch();
  EXPECT_EQ(reads(), readsBefore) << "nothing is read while signed out";
  // A prefetch started between these two saves is dropped by the second save, so the load returns
  // the later session.
  EXPECT_TRUE(run(vault_.save(other)));
  vault_.prefetch();
  EXPECT_TRUE(run(vault_.save(validSession())));
  EXPECT_EQ(run(vault_.load()), SessionVaultLoadResult::value(validSession()));
}

// A keyring call abandoned at its bound that the keyring carries out later (its prompt answered
// after the app reported the save failed) must not decide what the item holds.
TEST(SessionKeychainLateChangeTest, ALateChangeLeavesWhatWasLastReported) {
  StoredSession inUse = validSession();
  StoredSession failed = validSession();
  failed.email = "failed@orlith.test";
  failed.cookie.value = "failed";
  StoredSession newer = validSession();
  newer.email = "newer@orlith.test";
  newer.cookie.value = "newer";
  struct Case {
    const char* what;
    std::function<void(SessionVault&, FakeSecretStore&)> before;
    std::optional<std::string> late;  // what the late call leaves in the keyring
    std::optional<std::string> expected;
  };
  auto run = [](testing::ManualMainQueue& queue, auto task) {
    return testing::runToCompletion(queue, std::move(task));
  };
  testing::ManualMainQueue queue;
  MainQueue::Installation installation{queue};
  // A save refused at both update and add. Both answers are then restored so that later saves in
  // the case succeed.
  auto failingSave = [&](SessionVault& vault, FakeSecretStore& store) {
    store.setAdds(Answer::fails);
    store.setUpdates(Answer::fails);
    EXPECT_FALSE(run(queue, vault.save(failed)));
    store.setAdds(Answer::normally);
    store.setUpdates(Answer::normally);
  };
  // Each case ends with the item holding what was last reported: nothing, the restored session,
  // the newer save, or nothing after forget. A late removal cannot undo a newer save either.
  const Case cases[] = {
      {"a failed sign-in's store with nothing in use", failingSave, failed.encode(), std::nullopt},
      {"a failed sign-in's store over the restored session in use",
       [&](SessionVault& vault, FakeSecretStore& store) {
         store.setItem(inUse.encode());
         EXPECT_EQ(run(queue, vault.load()), SessionVaultLoadResult::value(inUse));
         failingSave(vault, store);
       },
       failed.encode(), inUse.encode()},
      {"a failed sign-in's store after a newer save",
       [&](SessionVault& vault, FakeSecretStore& store) {
         failingSave(vault, store);
         EXPECT_TRUE(run(queue, vault.save(newer)));
       },
       failed.encode(), newer.encode()},
      {"a failed sign-in's store after a sign-out",
       [&](SessionVault& vault, FakeSecretStore& store) {
         EXPECT_TRUE(run(queue, vault.save(inUse)));
         failingSave(vault, store);
         run(queue, vault.forget());
       },
       failed.encode(), std::nullopt},
      {"a removal after a newer save",
       [&](SessionVault& vault, FakeSecretStore&) { EXPECT_TRUE(run(queue, vault.save(newer))); },
       std::nullopt, newer.encode()},
  };
  for (const auto& c : cases) {
    auto store = std::make_shared<FakeSecretStore>();
    auto keychain =
        std::make_shared<SessionKeychain>(store, SessionKeychain::serviceFor(std::nullopt));
    FakePreferences preferences;
    SessionVault vault(keychain, preferences);
    c.before(vault, *store);
    // Makes the fake apply the late result to this keychain's key after the case's own steps.
    store->changeLate(keychain->key(), c.late);
    // The keychain's calls run one after another: this read follows whatever the change set off.
    run(queue, keychain->read());
    EXPECT_EQ(store->item(), c.expected) << c.what;
  }
}

TEST(SessionKeychainTest, WriteUpdatesAddsAndRetriesAfterADuplicate) {
  // Service "s" and account "a", which the fake records as "s/a".
  const SecretItemKey key{"s", "a"};
  struct Case {
    const char* what;
    std::optional<std::string> item;
    Answer updates;
    Answer adds;
    bool written;
    std::vector<std::string> calls;
    std::optional<std::string> finalItem;
  };
  // Writing tries an update first and adds only when there is no item. A duplicate answer on the
  // add means the item appeared in between, so one more update follows. A refused update or add
  // ends the write unwritten, with no further call.
  const Case cases[] = {
      {"no item: added",
       std::nullopt,
       Answer::normally,
       Answer::normally,
       true,
       {"update s/a", "add s/a"},
       "new"},
      {"existing: updated in place",
       "old",
       Answer::normally,
       Answer::normally,
       true,
       {"update s/a"},
       "new"},
      {"added meanwhile: one more update",
       std::nullopt,
       Answer::normally,
       Answer::duplicate,
       true,
       {"update s/a", "add s/a", "update s/a"},
       "new"},
      {"update refused", "old", Answer::fails, Answer::normally, false, {"update s/a"}, "old"},
      {"add refused",
       std::nullopt,
       Answer::normally,
       Answer::fails,
       false,
       {"update s/a", "add s/a"},
       std::nullopt},
  };
  for (const auto& c : cases) {
    FakeSecretStore store;
    store.setItem(c.item);
    store.setUpdates(c.updates);
    store.setAdds(c.adds);
    EXPECT_EQ(SessionKeychain::writeItem(store, key, "new"), c.written) << c.what;
    EXPECT_EQ(store.calls(), c.calls) << c.what;
    EXPECT_EQ(store.item(), c.finalItem) << c.what;
  }
}

TEST(SessionKeychainTest, ServiceIsTheBundleIdentifierWithSessionSuffix) {
  // With no bundle identifier the default one is used. In both cases ".session" is appended.
  EXPECT_EQ(SessionKeychain::serviceFor(std::nullopt), "com.tolvik.orlith.mac.session");
  EXPECT_EQ(SessionKeychain::serviceFor("org.example.app"), "org.example.app.session");
}

}  // namespace
}  // namespace orlith
