// Password sign-in, the two-factor challenge, the operation frame's failure rule and the
// sign-in completion, with the order in which each publishes.
#include <gtest/gtest.h>

#include "support/SessionStoreFixture.h"

namespace orlith::testing {
namespace {

using namespace std::chrono_literals;
using Trail = std::vector<std::string>;

class SessionStoreSignInTest : public SessionStoreFixture {
 protected:
  // Signs in up to the two-factor challenge with pending token "p1".
  void openChallenge() {
    transport_->reply(200, R"({"requiresTwoFactor": true, "pendingToken": "p1"})");
    run(store_->submitEmailSignIn(" a@orlith.example\n", "pw"));
    ASSERT_EQ(store_->pendingTwoFactorToken(), "p1");
    takeTrail();
  }
};

TEST_F(SessionStoreSignInTest, BlankEmailOrEmptyPasswordDoesNothing) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "pw"}, {" \t\n\u3000", "pw"}, {"a@orlith.example", ""}};
  for (const auto& [email, password] : cases) {
    run(store_->submitEmailSignIn(email, password));
  }
  EXPECT_TRUE(transport_->sent.empty());
  EXPECT_EQ(takeTrail(), Trail{});
}

// A cookie from an earlier session is placed in the web cookie store and the cookie calls are
// held, so the sign-in pauses at its first cookie call and the test can check what it did before
// that call.
TEST_F(SessionStoreSignInTest, PasswordSignInRemovesOldCookiesThenSavesThenEnters) {
  webCookies_->cookies = {sessionCookie("old")};
  webCookies_->holdCalls(true);
  replySignedIn("v", R"({"requiresTwoFactor": false})");
  // StartedTask keeps the sign-in running across the pause; run would need it to finish first.
  StartedTask<void> signingIn(store_->submitEmailSignIn(" a@orlith.example ", "p w "));
  queue_.runUntilIdle();
  // Exactly one cookie call waits while the keyring has had no call at all, so the old cookie is
  // removed before anything is saved.
  ASSERT_EQ(webCookies_->heldCount(), 1u);
  EXPECT_TRUE(secrets_->calls().empty()) << "saved before the old cookies were removed";
  // Holding is switched off before the release, so any later cookie calls go straight through
  // instead of waiting again.
  webCookies_->holdCalls(false);
  webCookies_->releaseOne();
  settle();

  ASSERT_TRUE(signingIn.isDone());
  // Only the e-mail is trimmed; the password " p w " is sent with its spaces as typed.
  EXPECT_EQ(requestBody(0), R"({"email":"a@orlith.example","password":"p w "})");
  EXPECT_TRUE(webCookies_->cookies.empty());
  EXPECT_EQ(keyringSession(), store_->currentSession());
  EXPECT_EQ(store_->currentSession()->email, "a@orlith.example");
  EXPECT_FALSE(signedOutFlag());
  // The session and the authenticated state are published only after isBusy=0 and the revision
  // bump, so an observer of the state finds the session already current.
  EXPECT_EQ(takeTrail(), (Trail{"isBusy=1", "revision=1", "isBusy=0", "session=v",
                                "state=authenticated(a@orlith.example)"}));
}

// Both cases fail after a 200 reply: one sets no session cookie, and in the other the keyring
// refuses the save.
TEST_F(SessionStoreSignInTest, CompletionFailuresShowTheirTextAndStaySignedOut) {
  struct Case {
    const char* name;
    bool setsCookie;
    bool keyringRefuses;
    const char* message;
  };
  const Case cases[] = {
      {"no cookie", false, false, kNoSessionReturnedMessage},
      {"keyring refuses", true, true, kKeyringSaveFailedMessage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both the update and the add are made to fail, so the save fails whichever of the two the
    // store tries.
    secrets_->setUpdates(c.keyringRefuses ? FakeSecretStore::Answer::fails
                                          : FakeSecretStore::Answer::normally);
    secrets_->setAdds(c.keyringRefuses ? FakeSecretStore::Answer::fails
                                       : FakeSecretStore::Answer::normally);
    if (c.setsCookie)
      replySignedIn("v");
    else
      transport_->reply(200, "{}");
    // Each case resets the alert and discards the trail, so the trail checked below holds only
    // this sign-in's changes.
    store_->setShowingError(false);
    takeTrail();
    run(store_->submitEmailSignIn("a@orlith.example", "pw"));
    settle();
    // No revision, session or state entries appear; a failed completion publishes only its text
    // and the alert between the busy flags.
    EXPECT_EQ(takeTrail(),
              (Trail{"isBusy=1", std::string("error=") + c.message, "showingError=1", "isBusy=0"}));
    EXPECT_FALSE(store_->currentSession());
    // The revision stays 0 across both cases, so a failed completion never bumps it.
    EXPECT_EQ(store_->sessionRevision(), 0);
  }
}

// Preferences that refuse the sign-out flag's write (a full disk, a lock held past its time)
// fail the sign-in after its session reached the keyring. The sign-in is reported failed, so
// none of its session stays there; a session still in use does, and the flag reads as before.
TEST_F(SessionStoreSignInTest, ASignInThatCannotClearTheFlagKeepsNoneOfItsSessionInTheKeyring) {
  struct Case {
    const char* name;
    std::optional<bool> flag;
    std::optional<StoredSession> inUse;
  };
  // The starting points are no flag and no session, a flag left true by a sign-out, and a session
  // already active and stored in the keyring.
  const Case cases[] = {
      {"a first sign-in", std::nullopt, std::nullopt},
      {"after a sign-out", true, std::nullopt},
      {"beside the session in use", std::nullopt, storedSession("a@orlith.example", "v")},
  };
  const std::string flagKey(kExplicitlySignedOutKey);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case builds its own keyring, preferences and store, so nothing carries over from the
    // fixture's store_ or from an earlier case.
    auto secrets = std::make_shared<FakeSecretStore>();
    FakePreferences preferences;
    if (c.flag)
      preferences.setBoolean(flagKey, *c.flag);
    auto store = storeOn(secrets, preferences);
    if (c.inUse) {
      secrets->setItem(c.inUse->encode());
      store->activate(*c.inUse);
    }
    // Writes fail only from here on, so the flag and the keyring item set up above are already in
    // place.
    preferences.setFailWrites(true);
    replySignedIn("w");
    run(store->submitEmailSignIn("b@orlith.example", "pw"));
    settle();

    // A refused flag write is reported with the keyring-save message.
    EXPECT_EQ(store->errorMessage(), kKeyringSaveFailedMessage);
    EXPECT_EQ(store->currentSession(), c.inUse);
    const std::optional<std::string> item = secrets->item();
    // Only the cookie value of the item left in the keyring is compared: nothing in the first two
    // cases, "v" in the third, and never the new "w".
    EXPECT_EQ(item ? std::optional(StoredSession::decode(*item).cookie.value) : std::nullopt,
              c.inUse ? std::optional(c.inUse->cookie.value) : std::nullopt);
    // The flag reads as it did before the sign-in: absent stays absent and true stays true.
    EXPECT_EQ(preferences.boolean(flagKey), c.flag);
  }
}

// Another session entered while a sign-in's save ran (a restore retried meanwhile, say): that
// sign-in failing at the flag leaves the entered session in the keyring, not its own nor none.
TEST_F(SessionStoreSignInTest, AStaleSignInThatCannotClearTheFlagLeavesTheCurrentSession) {
  const StoredSession entered = storedSession("b@orlith.example", "w");
  // The keyring already holds the session that will be entered, so "w" is what must remain once
  // the stale sign-in rolls back.
  secrets_->setItem(entered.encode());
  preferences_.setFailWrites(true);
  // Posted from the keyring's own thread while it writes the sign-in's item, so the session is
  // entered before that write's answer comes back.
  secrets_->setOnCall([this, entered, posted = false](const std::string& call) mutable {
    if (posted || !call.starts_with("update"))
      return;
    posted = true;
    // activate is posted to queue_ instead of called here, so it runs as its own task while the
    // sign-in still waits for the write's answer.
    queue_.post([this, entered] { store_->activate(entered); });
  });
  replySignedIn("v");
  run(store_->submitEmailSignIn("a@orlith.example", "pw"));
  settle();

  EXPECT_EQ(store_->currentSession(), entered);
  ASSERT_TRUE(keyringSession());
  EXPECT_EQ(keyringSession()->cookie.value, "w");
  // The stale sign-in's failure raises no alert over the entered session.
  EXPECT_FALSE(store_->showingError());
}

// A failure with a message publishes the error, the alert and isBusy=0 in that order; a
// cancellation of either kind publishes only isBusy=0.
TEST_F(SessionStoreSignInTest, RequestFailuresFollowTheFailureRule) {
  struct Case {
    const char* name;
    std::function<void(FakeHttpTransport&)> script;
    std::optional<std::string> message;
  };
  // The message comes from the reply's error field when it has one, from OrlithAuthError when a
  // status comes without one, and from kOfflineDescription when there is no connection.
  const Case cases[] = {
      {"service message", [](auto& t) { t.reply(401, R"({"error": "Incorrect e-mail."})"); },
       "Incorrect e-mail."},
      {"status without message", [](auto& t) { t.reply(500, "{}"); },
       OrlithAuthError::http(500, std::nullopt).failureMessage()},
      {"offline",
       [](auto& t) { t.fail(TransportError::url(UrlErrorCode::notConnectedToInternet)); },
       std::string(kOfflineDescription)},
      {"cancelled request", [](auto& t) { t.fail(TransportError::url(UrlErrorCode::cancelled)); },
       std::nullopt},
      {"cancelled task", [](auto& t) { t.fail(TaskCancelled()); }, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.script(*transport_);
    run(store_->submitEmailSignIn("a@orlith.example", "pw"));
    Trail expected{"isBusy=1"};
    if (c.message)
      expected = {"isBusy=1", "error=" + *c.message, "showingError=1", "isBusy=0"};
    else
      expected.push_back("isBusy=0");
    EXPECT_EQ(takeTrail(), expected);
    // Resetting the alert and discarding its trail entry keeps each case's trail separate from the
    // next.
    store_->setShowingError(false);
    takeTrail();
  }
}

// A pending token is not a failure: the trail shows pending=p1 between the busy flags, with no
// alert and no two-factor error.
TEST_F(SessionStoreSignInTest, PendingTokenOpensTheChallengeWithoutAnAlert) {
  transport_->reply(200, R"({"requiresTwoFactor": true, "pendingToken": "p1"})");
  run(store_->submitEmailSignIn("a@orlith.example", "pw"));
  EXPECT_EQ(takeTrail(), (Trail{"isBusy=1", "pending=p1", "isBusy=0"}));
  EXPECT_FALSE(store_->showingError());
  EXPECT_FALSE(store_->twoFactorError());
}

TEST_F(SessionStoreSignInTest, WrongCodeKeepsTheSheetAndTheNextCodeCarriesTheNewToken) {
  openChallenge();
  // A 401 that also carries a pendingToken counts as a wrong code: the token is replaced by p2 and
  // the sheet stays open.
  transport_->reply(401, R"({"error": "nope", "pendingToken": "p2"})");
  run(store_->submitTwoFactorCode(BusyIndicator::shown, "p1", "000000"));
  // The service text "nope" is not shown; the two-factor error is always the fixed retry message.
  EXPECT_EQ(takeTrail(),
            (Trail{"isBusy=1", "pending=p2",
                   std::string("twoFactorError=") + kTwoFactorRetryMessage, "isBusy=0"}));
  EXPECT_FALSE(store_->showingError());

  replySignedIn("v");
  run(store_->submitTwoFactorCode(BusyIndicator::shown, "p2", "123456"));
  settle();
  // Request 0 was the sign-in and request 1 the wrong code, so request 2 is the second code, and
  // it carries p2 from the 401.
  EXPECT_EQ(requestBody(2), R"({"code":"123456","pendingToken":"p2"})");
  // On success the two-factor error and the token are cleared before the revision bump.
  EXPECT_EQ(takeTrail(), (Trail{"isBusy=1", "twoFactorError=none", "pending=none", "revision=1",
                                "isBusy=0", "session=v", "state=authenticated(a@orlith.example)"}));
  // The e-mail typed at the login survives the challenge.
  EXPECT_EQ(keyringSession()->email, "a@orlith.example");
}

TEST_F(SessionStoreSignInTest, ExpiredChallengeClosesTheSheetAndAlerts) {
  openChallenge();
  // A 401 marked expired clears the token and raises the general alert, not the two-factor error.
  transport_->reply(401, R"({"expired": true})");
  run(store_->submitTwoFactorCode(BusyIndicator::shown, "p1", "123456"));
  EXPECT_EQ(takeTrail(),
            (Trail{"isBusy=1", "pending=none", std::string("error=") + kSignInAttemptExpiredMessage,
                   "showingError=1", "isBusy=0"}));
}

TEST_F(SessionStoreSignInTest, CodeForATokenNoLongerPendingSendsNothing) {
  // This code comes before any challenge exists, and the one below names p0 while p1 is pending.
  run(store_->submitTwoFactorCode(BusyIndicator::shown, "p1", "123456"));
  openChallenge();
  run(store_->submitTwoFactorCode(BusyIndicator::shown, "p0", "123456"));
  // Only the sign-in request from openChallenge was sent, so neither code reached the transport.
  EXPECT_EQ(transport_->sent.size(), 1u);
  EXPECT_EQ(takeTrail(), Trail{});
}

TEST_F(SessionStoreSignInTest, ResultAfterDismissalOrSignOutChangesNothing) {
  struct Case {
    const char* name;
    std::function<void(SessionStore&)> interrupt;
    Trail interruption;
  };
  // Each expected trail starts after the opening isBusy=1; a sign-out also bumps the revision and
  // publishes the unauthenticated state.
  const Case cases[] = {
      {"dismissed", [](SessionStore& s) { s.cancelTwoFactor(); },
       Trail{"isBusy=0", "pending=none"}},
      {"signed out", [](SessionStore& s) { s.signOut(); },
       Trail{"revision=1", "isBusy=0", "pending=none", "state=unauthenticated"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    openChallenge();
    // Held replies keep the code's request in flight while the interruption runs.
    transport_->holdReplies(true);
    StartedTask<void> submitting(store_->submitTwoFactorCode(BusyIndicator::shown, "p1", "123456"));
    queue_.runUntilIdle();
    ASSERT_EQ(transport_->heldCount(), 1u);
    c.interrupt(*store_);
    // The late reply would sign in with cookie "late" if the store still acted on it.
    replySignedIn("late");
    transport_->holdReplies(false);
    transport_->releaseOne();
    settle();
    ASSERT_TRUE(submitting.isDone());
    Trail trail = takeTrail();
    // Everything after isBusy=1 must come from the interruption; the late reply adds nothing.
    EXPECT_EQ(Trail(trail.begin() + 1, trail.end()), c.interruption) << "after isBusy=1";
    EXPECT_FALSE(store_->state().isAuthenticated());
    EXPECT_FALSE(keyringSession());
    store_->setShowingError(false);
    time_->advance(1s);
  }
}

TEST_F(SessionStoreSignInTest, CompletionStaleAfterSignOutSavesNothing) {
  webCookies_->holdCalls(true);
  replySignedIn("v");
  StartedTask<void> signingIn(store_->submitEmailSignIn("a@orlith.example", "pw"));
  queue_.runUntilIdle();
  ASSERT_EQ(webCookies_->heldCount(), 1u);
  // The sign-out runs while the sign-in's completion is paused at its cookie call.
  store_->signOut();
  webCookies_->holdCalls(false);
  // Releasing one held call at a time, with the queue run between releases, lets any further
  // cookie calls held after this one go through as well.
  while (webCookies_->heldCount() > 0) {
    webCookies_->releaseOne();
    queue_.runUntilIdle();
  }
  settle();
  ASSERT_TRUE(signingIn.isDone());
  EXPECT_EQ(store_->state(), SessionState::unauthenticated());
  EXPECT_FALSE(keyringSession());
  EXPECT_TRUE(signedOutFlag());
  // rfind with position 0 returns 0 only when the call name starts with "remove", so no save of
  // the session reached the keyring.
  for (const std::string& call : secrets_->calls())
    EXPECT_EQ(call.rfind("remove", 0), 0u) << call;
}

TEST_F(SessionStoreSignInTest, SecondOperationWhileOneRunsIsIgnored) {
  transport_->holdReplies(true);
  StartedTask<void> first(store_->submitEmailSignIn("a@orlith.example", "pw"));
  queue_.runUntilIdle();
  // Both calls come while the first sign-in waits for its reply: the second sign-in sends nothing
  // and the reset returns false.
  run(store_->submitEmailSignIn("b@orlith.example", "pw"));
  EXPECT_FALSE(run(store_->requestPasswordReset(BusyIndicator::hidden, "b@orlith.example")));
  EXPECT_EQ(transport_->sent.size(), 1u);
  transport_->reply(200, R"({"requiresTwoFactor": true, "pendingToken": "p1"})");
  transport_->holdReplies(false);
  transport_->releaseOne();
  settle();
  // The trail holds only the first sign-in's changes.
  EXPECT_EQ(takeTrail(), (Trail{"isBusy=1", "pending=p1", "isBusy=0"}));
}

TEST_F(SessionStoreSignInTest, ActivationClearsTheChallenge) {
  openChallenge();
  // An error is shown, and activating a session still clears the pending token and the two-factor
  // error.
  store_->presentError("typo");
  store_->activate(storedSession("a@orlith.example", "v"));
  EXPECT_FALSE(store_->pendingTwoFactorToken());
  EXPECT_FALSE(store_->twoFactorError());
}

}  // namespace
}  // namespace orlith::testing
