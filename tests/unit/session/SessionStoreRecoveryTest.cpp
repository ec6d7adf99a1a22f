// Sign-out and the local clear, session recovery with its throttle, and retrying a recovery.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "base/FileContents.h"
#include "base/JsonFilePreferences.h"
#include "support/AccountsTheQuestionRefuses.h"
#include "support/DescriptorLimit.h"
#include "support/SessionStoreFixture.h"
#include "support/TemporaryDirectory.h"

namespace orlith::testing {
namespace {

using namespace std::chrono_literals;
using Trail = std::vector<std::string>;

class SessionStoreRecoveryTest : public SessionStoreFixture {
 protected:
  std::size_t requestsTo(std::string_view path) const {
    return static_cast<std::size_t>(
        std::count_if(transport_->sent.begin(), transport_->sent.end(),
                      [&](const auto& sent) { return sent.request.url.ends_with(path); }));
  }

  // Runs a restore started with the web-data calls held until its clear is held or it has ended
  // without one.
  void runUntilTheClearIsHeld(const StartedTask<void>& restoring) {
    while (webCookies_->heldCount() == 0 && !restoring.isDone()) {
      ASSERT_TRUE(queue_.runOne() || queue_.waitForWork(5s));
    }
  }
  void releaseTheClear() {
    webCookies_->holdCalls(false);
    while (webCookies_->heldCount() > 0)
      webCookies_->releaseOne();
    settle();
  }
};

TEST_F(SessionStoreRecoveryTest, SignOutClearsEverythingAndThenLogsOutWithTheOldCookie) {
  for (bool withSession : {true, false}) {
    SCOPED_TRACE(withSession ? "with a session" : "without a session");
    transport_->sent.clear();
    if (withSession) {
      signInWith("v");
      transport_->sent.clear();
      webCookies_->cookies = {sessionCookie("v"), sessionCookie("theme")};
      webCookies_->cookies.back().name = "theme";
      transport_->reply(200, "{}");
    }
    const std::int64_t revision = store_->sessionRevision();
    takeTrail();

    store_->signOut();
    EXPECT_EQ(store_->state(), SessionState::unauthenticated());
    EXPECT_EQ(store_->sessionRevision(), revision + 1);
    EXPECT_TRUE(signedOutFlag());
    EXPECT_TRUE(transport_->sent.empty()) << "logout sent before the local clear";
    settle();

    EXPECT_FALSE(store_->currentSession());
    EXPECT_FALSE(secrets_->item());
    if (withSession) {
      EXPECT_EQ(takeTrail(), (Trail{"revision=" + std::to_string(revision + 1), "session=none",
                                    "state=unauthenticated"}));
      ASSERT_EQ(transport_->sent.size(), 1u);
      EXPECT_TRUE(transport_->sent[0].request.url.ends_with("/api/auth/logout"));
      EXPECT_EQ(transport_->sent[0].request.headers.value("Cookie"), "orlith_session=v");
      ASSERT_EQ(webCookies_->cookies.size(), 1u);
      EXPECT_EQ(webCookies_->cookies[0].name, "theme");
    } else {
      EXPECT_TRUE(transport_->sent.empty());
    }
  }
}

TEST_F(SessionStoreRecoveryTest, RecoveryIsThrottledToOncePerMinute) {
  struct Case {
    std::chrono::seconds gap;
    bool asks;
  };
  for (const Case c : {Case{30s, false}, Case{61s, true}}) {
    SCOPED_TRACE(c.gap.count());
    signInWith("v");
    transport_->sent.clear();
    transport_->reply(200);
    store_->recoverSession(store_->sessionRevision(), false);
    settle();
    ASSERT_TRUE(store_->state().isAuthenticated());

    time_->advance(c.gap);
    transport_->reply(200);
    takeTrail();
    store_->recoverSession(store_->sessionRevision(), false);
    settle();
    EXPECT_EQ(requestsTo("/api/app/bootstrap"), c.asks ? 2u : 1u);
    EXPECT_EQ(store_->state().isAuthenticated(), c.asks);
    if (!c.asks) {
      EXPECT_EQ(takeTrail(), Trail{"state=recoveryUnavailable"});
    }
    store_->signOut();
    settle();
    time_->advance(61s);
  }
}

TEST_F(SessionStoreRecoveryTest, BootstrapOutcomesDecideTheState) {
  struct Case {
    const char* name;
    std::function<void(FakeHttpTransport&, const HttpCookie& renewed)> reply;
    SessionState state;
    bool renewed;
  };
  const Case cases[] = {
      {"over", [](auto& t, auto&) { t.reply(401); }, SessionState::unauthenticated(), false},
      {"server error", [](auto& t, auto&) { t.reply(503); }, SessionState::recoveryUnavailable(),
       false},
      {"unreachable",
       [](auto& t, auto&) { t.fail(TransportError::url(UrlErrorCode::cannotConnectToHost)); },
       SessionState::recoveryUnavailable(), false},
      {"valid", [](auto& t, auto&) { t.reply(200); },
       SessionState::authenticated("a@orlith.example"), false},
      {"valid and renewed", [](auto& t, auto& renewed) { t.reply(200, "", {}, {renewed}); },
       SessionState::authenticated("a@orlith.example"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    signInWith("v");
    const StoredSession before = *store_->currentSession();
    const std::int64_t revision = store_->sessionRevision();
    webCookies_->cookies.clear();
    c.reply(*transport_, sessionCookie("v", 48h));
    takeTrail();
    store_->recoverSession(revision, false);
    EXPECT_EQ(takeTrail(), Trail{"state=loading"});
    settle();

    EXPECT_EQ(store_->state(), c.state);
    if (c.state == SessionState::unauthenticated()) {
      EXPECT_FALSE(store_->currentSession());
      EXPECT_FALSE(secrets_->item());
      EXPECT_TRUE(signedOutFlag());
    }
    if (c.state.isAuthenticated()) {
      EXPECT_EQ(store_->sessionRevision(), revision + 1);
      const StoredSession now = *store_->currentSession();
      EXPECT_EQ(now.cookie.expiresAt != before.cookie.expiresAt, c.renewed);
      EXPECT_EQ(keyringSession(), now);
      // The web views get the cookie they must send from now on, renewed expiry included.
      ASSERT_EQ(webCookies_->cookies.size(), 1u);
      EXPECT_EQ(StoredCookie::fromHttpCookie(webCookies_->cookies[0]), now.cookie);
    }
    store_->signOut();
    settle();
    time_->advance(61s);
  }
}

TEST_F(SessionStoreRecoveryTest, LateBootstrapReplyAfterSignOutIsDropped) {
  signInWith("v");
  transport_->holdReplies(true);
  store_->recoverSession(store_->sessionRevision(), false);
  queue_.runUntilIdle();
  ASSERT_EQ(transport_->heldCount(), 1u);
  store_->signOut();
  transport_->reply(200);
  transport_->reply(200);  // the logout
  transport_->holdReplies(false);
  while (transport_->heldCount() > 0)
    transport_->releaseOne();
  settle();
  EXPECT_EQ(store_->state(), SessionState::unauthenticated());
  EXPECT_FALSE(store_->currentSession());
}

TEST_F(SessionStoreRecoveryTest, RecoveryWithoutASessionSendsNothingEvenWhenForced) {
  store_->recoverSession(0, true);
  store_->recoverSession(0, false);
  settle();
  EXPECT_TRUE(transport_->sent.empty());
  EXPECT_EQ(store_->state(), SessionState::loading());
}

TEST_F(SessionStoreRecoveryTest, RetryWithoutASessionRestoresAgain) {
  secrets_->setReads(FakeSecretStore::Answer::fails);
  secrets_->setItem(storedSession("a@orlith.example", "v").encode());
  run(store_->restoreStoredSession());
  ASSERT_EQ(store_->state(), SessionState::recoveryUnavailable());
  secrets_->setReads(FakeSecretStore::Answer::normally);
  takeTrail();

  store_->retryRecovery();
  settle();
  EXPECT_EQ(takeTrail(), (Trail{"state=loading", "revision=1", "session=v",
                                "state=authenticated(a@orlith.example)"}));
  EXPECT_TRUE(transport_->sent.empty());
}

TEST_F(SessionStoreRecoveryTest, RetryWithASessionReValidatesAtOnceDespiteTheThrottle) {
  signInWith("v");
  transport_->reply(503);
  store_->recoverSession(store_->sessionRevision(), false);
  settle();
  ASSERT_EQ(store_->state(), SessionState::recoveryUnavailable());
  takeTrail();

  transport_->reply(200);
  store_->retryRecovery();
  EXPECT_EQ(takeTrail(), (Trail{"state=authenticated(a@orlith.example)", "state=loading"}));
  settle();
  EXPECT_EQ(requestsTo("/api/app/bootstrap"), 2u);
  EXPECT_TRUE(store_->state().isAuthenticated());

  store_->retryRecovery();  // only in recoveryUnavailable
  settle();
  EXPECT_EQ(requestsTo("/api/app/bootstrap"), 2u);
}

// A store that does not answer has removed nothing: sign-out tries again, and what is still due
// after that is tried before the next operation starts.
TEST_F(SessionStoreRecoveryTest, SignOutRemovalRetriesReadsThatTimedOut) {
  for (const int timeouts : {1, SessionStore::kCookieCleanupAttempts}) {
    SCOPED_TRACE(timeouts);
    signInWith("v");
    transport_->sent.clear();
    webCookies_->cookies = {sessionCookie("v")};
    webCookies_->readsTimingOut = timeouts;
    transport_->reply(200);  // the logout
    store_->signOut();
    settle();
    if (timeouts < SessionStore::kCookieCleanupAttempts) {
      EXPECT_TRUE(webCookies_->cookies.empty());
      continue;
    }
    EXPECT_EQ(webCookies_->cookies.size(), 1u) << "no read answered yet";
    transport_->reply(200, R"({"requiresTwoFactor": true, "pendingToken": "p1"})");
    StartedTask<void> signingIn(store_->submitEmailSignIn("a@orlith.example", "pw"));
    settle();
    EXPECT_TRUE(webCookies_->cookies.empty());
    EXPECT_EQ(requestsTo("/api/auth/login"), 1u);
  }
}

TEST_F(SessionStoreRecoveryTest, OperationAfterSignOutWaitsForTheCookieCleanup) {
  signInWith("v");
  transport_->sent.clear();
  webCookies_->cookies = {sessionCookie("v")};
  webCookies_->holdCalls(true);
  transport_->reply(200);  // the logout
  store_->signOut();
  transport_->reply(200, R"({"requiresTwoFactor": true, "pendingToken": "p1"})");
  StartedTask<void> signingIn(store_->submitEmailSignIn("a@orlith.example", "pw"));
  queue_.runUntilIdle();
  EXPECT_EQ(requestsTo("/api/auth/login"), 0u);
  webCookies_->holdCalls(false);
  while (webCookies_->heldCount() > 0) {
    webCookies_->releaseOne();
    queue_.runUntilIdle();
  }
  settle();
  EXPECT_TRUE(webCookies_->cookies.empty());
  EXPECT_EQ(requestsTo("/api/auth/login"), 1u);
  EXPECT_EQ(store_->pendingTwoFactorToken(), "p1");
}

// The account's other website data goes after its cookies, on the same clean-up; the next
// sign-in waits for it and clears once more before its session is entered, as the old pages may
// have written while they unloaded.
TEST_F(SessionStoreRecoveryTest, SignOutClearsTheAccountDataAfterItsCookiesAndTheNextSignInAgain) {
  signInWith("v");
  transport_->sent.clear();
  webCookies_->cookies = {sessionCookie("v")};
  webCookies_->calls.clear();
  webCookies_->holdCalls(true);
  transport_->reply(200);  // the logout
  store_->signOut();
  transport_->reply(200, R"({"requiresTwoFactor": true, "pendingToken": "p1"})");
  StartedTask<void> signingIn(store_->submitEmailSignIn("a@orlith.example", "pw"));
  queue_.runUntilIdle();
  while (webCookies_->heldCount() > 0) {
    EXPECT_EQ(requestsTo("/api/auth/login"), 0u) << "signed in before the clean-up ended";
    webCookies_->releaseOne();
    queue_.runUntilIdle();
  }
  webCookies_->holdCalls(false);
  settle();
  EXPECT_EQ(webCookies_->calls,
            (std::vector<std::string>{"read", "remove orlith_session=v@orlith.example", "clear"}));
  EXPECT_EQ(requestsTo("/api/auth/login"), 1u);

  webCookies_->calls.clear();
  replySignedIn("w");
  run(store_->submitTwoFactorCode(BusyIndicator::shown, "p1", "123456"));
  settle();
  ASSERT_TRUE(store_->state().isAuthenticated());
  EXPECT_EQ(webCookies_->calls, (std::vector<std::string>{"read", "clear"}));

  // With no sign-out since the last save there is nothing of another account to clear.
  webCookies_->cookies = {sessionCookie("w")};
  webCookies_->calls.clear();
  replySignedIn("x");
  run(store_->submitEmailSignIn("a@orlith.example", "pw"));
  settle();
  EXPECT_EQ(webCookies_->calls,
            (std::vector<std::string>{"read", "remove orlith_session=w@orlith.example"}));
}

// Without a sign-out between (a keyring item lost, say), only the record of whose website data
// the store holds tells a sign-in whether to clear it first: the same account, compared as the
// tab record's key compares it, keeps it; another one does not. Names the sign-in question does
// not show are accounts all the same.
TEST_F(SessionStoreRecoveryTest, ASignInWithoutASignOutClearsTheWebDataUnlessItIsTheSameAccount) {
  struct Case {
    std::string name;
    std::string first;
    std::string next;
    bool clears;
  };
  std::vector<Case> cases = {
      {"the same account", "a@orlith.example", "a@orlith.example", false},
      {"the same, typed otherwise", "a@orlith.example", "  A@Orlith.EXAMPLE\n", false},
      {"another account", "a@orlith.example", "b@orlith.example", true},
      {"another drawn as it", "a@orlith.example", "a@orlith.example\u034F", true},
  };
  for (const ServiceAccountName& account : accountsTheQuestionRefuses())
    cases.push_back({account.name, account.email, account.email, false});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    signInWith("v", c.first);
    webCookies_->calls.clear();
    signInWith("w", c.next);
    EXPECT_EQ(std::count(webCookies_->calls.begin(), webCookies_->calls.end(), "clear"),
              c.clears ? 1 : 0);
  }
}

// Data kept before its owner was recorded may be anyone's: the first restore clears it once,
// before the session is entered, and from then on it is the restored account's.
TEST_F(SessionStoreRecoveryTest, TheFirstRestoreWithoutARecordClearsTheWebDataOnce) {
  secrets_->setItem(storedSession("a@orlith.example", "v").encode());
  webCookies_->holdCalls(true);
  StartedTask<void> restoring(store_->restoreStoredSession());
  runUntilTheClearIsHeld(restoring);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(webCookies_->calls, std::vector<std::string>{"clear"});
  EXPECT_FALSE(store_->state().isAuthenticated()) << "entered before the clear ended";
  releaseTheClear();
  ASSERT_TRUE(restoring.isDone());
  ASSERT_TRUE(store_->state().isAuthenticated());

  webCookies_->calls.clear();
  run(store_->restoreStoredSession());
  signInWith("w", "a@orlith.example");
  EXPECT_EQ(std::count(webCookies_->calls.begin(), webCookies_->calls.end(), "clear"), 0);
}

// A record kept (a sign-in's new one could not be stored while its save went through) is
// trusted only for the account it names: a restore of another account, or of a session that
// names none under an account's record, clears the data before the session is entered and
// records the restored account. A session that names no account finds the record of no known
// account that its own sign-in left. Preferences that cannot be read for now clear nothing.
TEST_F(SessionStoreRecoveryTest, ARestoreClearsTheWebDataOfAnotherAccountsRecordBeforeEntering) {
  struct Case {
    const char* name;
    std::optional<std::string> recorded;  // nothing: the record of no known account
    std::optional<std::string> restored;
    bool unreadable;
    bool clears;
  };
  const Case cases[] = {
      {"another account's record", "b@orlith.example", "a@orlith.example", false, true},
      {"its own record", "a@orlith.example", " A@Orlith.example", false, false},
      {"no account under no known account", std::nullopt, std::nullopt, false, false},
      {"an e-mail of nothing under no known account", std::nullopt, " \n", false, false},
      {"no account under an account's record", "b@orlith.example", std::nullopt, false, true},
      {"an account under no known account", std::nullopt, "a@orlith.example", false, true},
      {"unreadable for now, another account's record", "b@orlith.example", "a@orlith.example", true,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryDirectory directory;
    const std::filesystem::path file = directory.path() / "preferences.json";
    {
      JsonFilePreferences earlier(file);
      WebDataOwner(earlier).record(c.recorded);
    }
    const std::string before = readFileContents(file, 1 << 20);
    auto secrets = std::make_shared<FakeSecretStore>();
    secrets->setItem(storedSession(c.restored, "v").encode());
    std::optional<DescriptorLimit> limit;
    if (c.unreadable)
      limit.emplace(0);
    JsonFilePreferences preferences(file);
    limit.reset();
    ASSERT_EQ(preferences.isUnreadable(), c.unreadable);
    auto store = storeOn(secrets, preferences);

    webCookies_->calls.clear();
    webCookies_->holdCalls(true);
    StartedTask<void> restoring(store->restoreStoredSession());
    runUntilTheClearIsHeld(restoring);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(webCookies_->heldCount(), c.clears ? 1u : 0u);
    if (c.clears) {
      EXPECT_EQ(webCookies_->calls, std::vector<std::string>{"clear"});
      EXPECT_FALSE(store->state().isAuthenticated()) << "entered before the clear ended";
    }
    releaseTheClear();
    ASSERT_TRUE(restoring.isDone());
    EXPECT_TRUE(store->state().isAuthenticated());

    if (!c.clears) {
      EXPECT_EQ(readFileContents(file, 1 << 20), before) << "nothing written";
    }
    if (!c.unreadable) {
      const WebDataOwner owner(preferences);
      EXPECT_TRUE(owner.isRecordOf(c.restored));
      EXPECT_EQ(owner.isRecordOf(c.recorded), !c.clears);
    }
  }
}

// Preferences that the start cannot read for a passing reason (no descriptor left) may well hold
// the record: the restore clears no web data on their account and writes nothing to them.
TEST_F(SessionStoreRecoveryTest, APassingFailureToReadThePreferencesAtTheStartClearsNoWebData) {
  TemporaryDirectory directory;
  const std::filesystem::path file = directory.path() / "preferences.json";
  {
    JsonFilePreferences earlier(file);
    WebDataOwner(earlier).record("a@orlith.example");
  }
  const std::string before = readFileContents(file, 1 << 20);
  secrets_->setItem(storedSession("a@orlith.example", "v").encode());

  std::optional<DescriptorLimit> limit(std::in_place, 0);
  JsonFilePreferences preferences(file);
  limit.reset();
  ASSERT_TRUE(preferences.isUnreadable());
  auto store = storeOn(secrets_, preferences);
  run(store->restoreStoredSession());
  settle();

  EXPECT_TRUE(store->state().isAuthenticated());
  EXPECT_EQ(std::count(webCookies_->calls.begin(), webCookies_->calls.end(), "clear"), 0);
  EXPECT_EQ(readFileContents(file, 1 << 20), before);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory.path()))
    names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"preferences.json"});
}

}  // namespace
}  // namespace orlith::testing
