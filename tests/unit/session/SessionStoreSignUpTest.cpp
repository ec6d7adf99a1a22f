// Sign-up by e-mailed code, password reset, and the provider sign-in start and callbacks.
#include <gtest/gtest.h>

#include <functional>

#include "support/SessionStoreFixture.h"

namespace orlith::testing {
namespace {

using namespace std::chrono_literals;
using Trail = std::vector<std::string>;

class SessionStoreSignUpTest : public SessionStoreFixture {
 protected:
  // The name, e-mail and password are padded so that the body checked in the first test shows
  // which fields are trimmed.
  void requestChallenge(const std::string& id) {
    transport_->reply(200, R"({"ok": true, "challengeId": ")" + id + R"("})");
    ASSERT_TRUE(run(
        store_->requestSignupCode(BusyIndicator::shown, " New ", " new@orlith.example ", " pw")));
  }
  SessionStore::ProviderSignInStart startProvider() {
    transport_->reply(200, R"({"redirectTo": "https://github.com/login/oauth"})");
    auto start = run(store_->startProviderSignIn(BusyIndicator::hidden, "github"));
    EXPECT_TRUE(start);
    return start.value_or(SessionStore::ProviderSignInStart{*Url::parse("https://x"), {}});
  }
};

TEST_F(SessionStoreSignUpTest, VerifiedCodeSignsInWithTheSignUpEmail) {
  requestChallenge("c1");
  // The name and e-mail are trimmed; the password keeps its leading space.
  EXPECT_EQ(requestBody(0), R"({"email":"new@orlith.example","name":"New","password":" pw"})");
  EXPECT_EQ(takeTrail(), (Trail{"isBusy=1", "challenge=c1", "isBusy=0"}));

  // setSignupCode publishes code=123456 itself, which is why that entry comes before isBusy=1 in
  // the trail below.
  store_->setSignupCode("123456");
  replySignedIn("v");
  run(store_->submitSignupCode());
  settle();
  // Verification sends only the challenge id and the code, yet the session below carries the
  // e-mail given at sign-up.
  EXPECT_EQ(requestBody(1), R"({"challengeId":"c1","code":"123456"})");
  EXPECT_EQ(takeTrail(),
            (Trail{"code=123456", "isBusy=1", "challenge=none", "code=", "revision=1", "isBusy=0",
                   "session=v", "state=authenticated(new@orlith.example)"}));
  EXPECT_EQ(keyringSession()->email, "new@orlith.example");
}

TEST_F(SessionStoreSignUpTest, OnlyASixCharacterCodeIsSent) {
  requestChallenge("c1");
  // Empty, five, seven, and five Arabic-Indic digits are all refused before sending; the last one
  // runs past six bytes but has only five code points, so the length is counted in code points.
  for (const char* code : {"", "12345", "1234567", "١٢٣٤٥"}) {
    store_->setSignupCode(code);
    run(store_->submitSignupCode());
  }
  EXPECT_EQ(transport_->sent.size(), 1u);
  // Six code points, whatever their bytes.
  store_->setSignupCode("١٢٣٤٥٦");
  // A 400 on the code is shown as the fixed retry message, not the service's text.
  transport_->reply(400, R"({"error": "That code didn't work. Please try again."})");
  run(store_->submitSignupCode());
  EXPECT_EQ(transport_->sent.size(), 2u);
  EXPECT_EQ(store_->errorMessage(), kTwoFactorRetryMessage);
}

TEST_F(SessionStoreSignUpTest, VerifyResultOfAStaleChallengeIsDropped) {
  requestChallenge("c1");
  store_->setSignupCode("123456");
  transport_->holdReplies(true);
  StartedTask<void> verifying(store_->submitSignupCode());
  queue_.runUntilIdle();
  // Clearing the challenge while verification is in flight makes that verification's result stale.
  store_->clearSignupChallenge();  // the e-mail was edited meanwhile
  takeTrail();
  replySignedIn("v");
  transport_->holdReplies(false);
  transport_->releaseOne();
  settle();
  ASSERT_TRUE(verifying.isDone());
  // After the challenge was cleared only isBusy=0 is published, and the sign-in reply opens no
  // session.
  EXPECT_EQ(takeTrail(), Trail{"isBusy=0"});
  EXPECT_FALSE(store_->currentSession());
}

TEST_F(SessionStoreSignUpTest, ResetReportsWhetherTheMailWasSent) {
  struct Case {
    const char* name;
    std::function<void(FakeHttpTransport&)> reply;
    bool sent;
    bool alerts;
  };
  // ok false means not sent and no alert, an empty reply counts as sent, a cancellation counts as
  // neither, and a 400 with a message counts as not sent and alerts.
  const Case cases[] = {
      {"ok false", [](auto& t) { t.reply(200, R"({"ok": false})"); }, false, false},
      {"empty reply", [](auto& t) { t.reply(200, "{}"); }, true, false},
      {"cancelled", [](auto& t) { t.fail(TransportError::url(UrlErrorCode::cancelled)); }, false,
       false},
      {"refused", [](auto& t) { t.reply(400, R"({"message": "No such account."})"); }, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store_->setShowingError(false);
    c.reply(*transport_);
    // The tab and the spaces are trimmed before the e-mail goes into the body.
    EXPECT_EQ(run(store_->requestPasswordReset(BusyIndicator::hidden, " a@orlith.example\t")),
              c.sent);
    // The last request sent is checked each time, so every case's body is verified.
    EXPECT_EQ(requestBody(transport_->sent.size() - 1), R"({"email":"a@orlith.example"})");
    EXPECT_EQ(store_->showingError(), c.alerts);
    EXPECT_FALSE(store_->isBusy());
  }
  // The text comes from the reply's message field, from the last case.
  EXPECT_EQ(store_->errorMessage(), "No such account.");
}

TEST_F(SessionStoreSignUpTest, ProviderStartReturnsOnlyATrustedUrlWithItsTicket) {
  transport_->reply(200, R"({"redirectTo": "https://accounts.google.com/o/oauth2/v2/auth"})");
  auto start = run(store_->startProviderSignIn(BusyIndicator::hidden, "google"));
  ASSERT_TRUE(start);
  EXPECT_EQ(start->url.absoluteString(), "https://accounts.google.com/o/oauth2/v2/auth");
  // The ticket identifies the attempt the start opened, and that attempt is now current.
  EXPECT_TRUE(store_->isProviderAttemptCurrent(start->ticket));
  // The body fixes the mode to signup and names the app's callback URL with the provider.
  EXPECT_EQ(
      requestBody(0),
      R"({"mode":"signup","nativeCallbackUrl":"orlith://auth/callback","provider":"google"})");
  // A successful start with BusyIndicator::hidden publishes nothing, not even the busy flags.
  EXPECT_EQ(takeTrail(), Trail{});

  // A redirect to a host outside the expected ones is refused with the generic unexpected-response
  // alert.
  transport_->reply(200, R"({"redirectTo": "https://evil.example/auth"})");
  EXPECT_FALSE(run(store_->startProviderSignIn(BusyIndicator::hidden, "google")));
  EXPECT_EQ(takeTrail(), (Trail{"error=Orlith returned an unexpected response. Please try again.",
                                "showingError=1"}));
}

TEST_F(SessionStoreSignUpTest, AHandoffIsConsumedOnceAndKeptOnlyOnceAccepted) {
  const auto older = startProvider();
  const auto newer = startProvider();
  // The second start superseded the older ticket, so consuming with that ticket sends nothing; the
  // two sent requests are the starts.
  EXPECT_FALSE(run(store_->consumeProviderHandoff("t0", older.ticket)).handoff);
  EXPECT_EQ(transport_->sent.size(), 2u) << "a superseded attempt's callback is inert";

  transport_->reply(200, R"({"ok": true, "email": "p@orlith.example",
      "cookie": {"name": "orlith_session", "value": "h", "secure": true, "path": "/"}})");
  takeTrail();
  auto handoff = run(store_->consumeProviderHandoff("t1", newer.ticket)).handoff;
  settle();
  // Request 2 is the consume, and its body carries only the token.
  EXPECT_EQ(requestBody(2), R"({"token":"t1"})");
  ASSERT_TRUE(handoff);
  EXPECT_EQ(handoff->email, "p@orlith.example");
  EXPECT_EQ(handoff->cookie.value, "h");
  // Any program can send the callback link: nothing of the account is kept before the person
  // agrees to it.
  EXPECT_EQ(takeTrail(), (Trail{"isBusy=1", "isBusy=0"}));
  EXPECT_FALSE(secrets_->item());
  // Consuming a handoff leaves its attempt current.
  EXPECT_TRUE(store_->isProviderAttemptCurrent(newer.ticket));

  run(store_->acceptProviderHandoff(*handoff, newer.ticket));
  settle();
  EXPECT_EQ(takeTrail(), (Trail{"isBusy=1", "revision=1", "isBusy=0", "session=h",
                                "state=authenticated(p@orlith.example)"}));
  // The reply's cookie had no domain; the session's cookie comes out with domain orlith.example.
  EXPECT_EQ(store_->currentSession()->cookie.domain, "orlith.example");
  EXPECT_EQ(keyringSession()->email, "p@orlith.example");

  store_->signOut();
  settle();
  const auto again = startProvider();
  // t1 was already consumed, so it is not sent again: the count stays where the third start left
  // it.
  EXPECT_FALSE(run(store_->consumeProviderHandoff("t1", again.ticket)).handoff);
  EXPECT_EQ(transport_->sent.size(), 5u) << "a token is consumed only once";
}

TEST_F(SessionStoreSignUpTest, AHandoffThatIsNotEnteredIsLoggedOutAtTheService) {
  struct Case {
    const char* name;
    std::function<void(const SessionStore::ProviderHandoff&, const ProviderSignInGate::Ticket&)>
        leave;
  };
  // A handoff is not entered when it is declined, when a newer attempt supersedes its ticket, or
  // when a password sign-in has begun since.
  const Case cases[] = {
      {"declined",
       [&](const auto& handoff, const auto&) { store_->declineProviderHandoff(handoff); }},
      {"accepted after a newer attempt",
       [&](const auto& handoff, const auto& ticket) {
         startProvider();
         run(store_->acceptProviderHandoff(handoff, ticket));
       }},
      {"accepted after a password sign-in began",
       [&](const auto& handoff, const auto& ticket) {
         transport_->reply(200, R"({"requiresTwoFactor": true, "pendingToken": "p1"})");
         run(store_->submitEmailSignIn("a@orlith.example", "pw"));
         run(store_->acceptProviderHandoff(handoff, ticket));
         // Closing the password sign-in's challenge keeps the next case from starting with a
         // pending token.
         store_->cancelTwoFactor();
       }},
  };
  // Each case consumes a different token (t1, t2, t3).
  int token = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto start = startProvider();
    transport_->reply(200, R"({"ok": true, "email": "other@orlith.example",
        "cookie": {"name": "orlith_session", "value": "x", "secure": true, "path": "/"}})");
    auto handoff =
        run(store_->consumeProviderHandoff("t" + std::to_string(++token), start.ticket)).handoff;
    ASSERT_TRUE(handoff);
    c.leave(*handoff, start.ticket);
    settle();
    // The last request is a logout carrying the handoff's own cookie, so the session opened at the
    // service is ended there.
    ASSERT_TRUE(transport_->sent.back().request.url.ends_with("/api/auth/logout"));
    EXPECT_EQ(transport_->sent.back().request.headers.value("Cookie"), "orlith_session=x");
    EXPECT_FALSE(store_->currentSession());
    EXPECT_FALSE(secrets_->item());
  }
}

TEST_F(SessionStoreSignUpTest, HandoffWithoutACookieFallsBackToTheJar) {
  const auto start = startProvider();
  // The reply body has no cookie; the session cookie "j" comes with the reply's cookies instead,
  // and the handoff uses that one.
  transport_->reply(200, R"({"ok": true, "email": "p@orlith.example"})", {}, {sessionCookie("j")});
  auto handoff = run(store_->consumeProviderHandoff("t1", start.ticket)).handoff;
  ASSERT_TRUE(handoff);
  run(store_->acceptProviderHandoff(*handoff, start.ticket));
  settle();
  EXPECT_EQ(store_->currentSession()->cookie.value, "j");
  EXPECT_EQ(store_->currentSession()->email, "p@orlith.example");

  // With no cookie anywhere there is nothing to ask about; the link is set aside, not alerted.
  const auto next = startProvider();
  // Here there is no cookie at all, so the handoff is refused with kNoSessionReturnedMessage as
  // its refusal and no alert, and the attempt stays current.
  transport_->reply(200, R"({"ok": true, "email": "p@orlith.example"})");
  takeTrail();
  auto result = run(store_->consumeProviderHandoff("t2", next.ticket));
  EXPECT_FALSE(result.handoff);
  EXPECT_EQ(result.refusal, kNoSessionReturnedMessage);
  EXPECT_FALSE(store_->showingError());
  EXPECT_TRUE(store_->isProviderAttemptCurrent(next.ticket));
}

TEST_F(SessionStoreSignUpTest, APendingCallbackOpensTheChallengeOnlyWithinItsAttempt) {
  const auto start = startProvider();
  // The challenge opens only while the ticket's attempt is current.
  EXPECT_TRUE(store_->beginProviderTwoFactor("p1", start.ticket));
  EXPECT_EQ(store_->pendingTwoFactorToken(), "p1");
  EXPECT_TRUE(store_->isProviderChallengeOpen(start.ticket));
  // Dismissing the sheet closes the challenge but not the attempt, so p2 can still open one.
  store_->cancelTwoFactor();
  EXPECT_FALSE(store_->isProviderChallengeOpen(start.ticket));
  // The attempt goes on; once it has ended, its links open nothing.
  EXPECT_TRUE(store_->beginProviderTwoFactor("p2", start.ticket));
  // Ending the attempt also clears p2, and after that p3 is refused.
  store_->finishProviderAttempt(start.ticket);
  EXPECT_FALSE(store_->pendingTwoFactorToken());
  EXPECT_FALSE(store_->beginProviderTwoFactor("p3", start.ticket));
  EXPECT_FALSE(store_->pendingTwoFactorToken());
}

// A link's two-factor code opens a session that may be anyone's: its account is read from the
// bootstrap reply with that session and handed out to be asked about; nothing is saved.
TEST_F(SessionStoreSignUpTest, AnAcceptedChallengeCodeOfALinkGivesItsAccountToAskAbout) {
  struct Case {
    const char* name;
    int bootstrapStatus;
    const char* bootstrapBody;
    std::optional<std::string> email;
  };
  // Only the first case yields an e-mail; a missing user, a user that is not an object, and a 401
  // all give none, but the account is still handed out with its cookie.
  const Case cases[] = {
      {"named", 200, R"({"user": {"email": "stranger@orlith.example"}})",
       "stranger@orlith.example"},
      {"no user", 200, R"({"ok": true})", std::nullopt},
      {"not decoded", 200, R"({"user": "stranger@orlith.example"})", std::nullopt},
      {"refused", 401, R"({"error": "Not signed in."})", std::nullopt},
  };
  int token = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto start = startProvider();
    const std::string pending = "p" + std::to_string(++token);
    ASSERT_TRUE(store_->beginProviderTwoFactor(pending, start.ticket));
    // Replies are queued in order: first the code's sign-in reply with cookie c1, c2 and so on,
    // then the bootstrap reply.
    replySignedIn("c" + std::to_string(token), R"({"ok": true})");
    transport_->reply(c.bootstrapStatus, c.bootstrapBody);
    const std::size_t before = transport_->sent.size();
    run(store_->submitTwoFactorCode(BusyIndicator::shown, pending, "123456"));
    settle();
    // The code and the bootstrap are exactly two requests; nothing is logged out here.
    ASSERT_EQ(transport_->sent.size(), before + 2);
    const auto& bootstrap = transport_->sent.back().request;
    EXPECT_TRUE(bootstrap.url.ends_with("/api/app/bootstrap"));
    EXPECT_EQ(bootstrap.method, "GET");
    EXPECT_EQ(bootstrap.readMode, ReadMode::fullBody);
    EXPECT_EQ(bootstrap.headers.value("Cookie"), "orlith_session=c" + std::to_string(token));
    EXPECT_FALSE(store_->pendingTwoFactorToken());
    // The challenge stays open until its account is taken, and taking the account closes it.
    EXPECT_TRUE(store_->isProviderChallengeOpen(start.ticket));
    auto account = store_->takeProviderChallengeAccount(start.ticket);
    ASSERT_TRUE(account);
    EXPECT_EQ(account->email, c.email);
    EXPECT_EQ(account->cookie.value, "c" + std::to_string(token));
    EXPECT_FALSE(store_->isProviderChallengeOpen(start.ticket));
    EXPECT_FALSE(store_->currentSession());
    EXPECT_FALSE(secrets_->item());
    // Declining logs out that account's session, so the next case starts with no open session.
    store_->declineProviderHandoff(*account);
    settle();
  }
}

// A 2xx consume reply that opened a session but does not decode is logged out at the service,
// and the link is set aside with why.
TEST_F(SessionStoreSignUpTest, AConsumeReplyThatDoesNotDecodeIsLoggedOut) {
  const auto start = startProvider();
  // email is a number, so the reply does not decode, although a cookie came with it.
  transport_->reply(200, R"({"ok": true, "email": 7})", {}, {sessionCookie("undecoded")});
  auto result = run(store_->consumeProviderHandoff("t1", start.ticket));
  settle();
  EXPECT_FALSE(result.handoff);
  // The generic unexpected-response text is returned as the refusal instead of being raised as an
  // alert.
  EXPECT_EQ(result.refusal, "Orlith returned an unexpected response. Please try again.");
  ASSERT_TRUE(transport_->sent.back().request.url.ends_with("/api/auth/logout"));
  EXPECT_EQ(transport_->sent.back().request.headers.value("Cookie"), "orlith_session=undecoded");
  EXPECT_FALSE(store_->showingError());
  EXPECT_TRUE(store_->isProviderAttemptCurrent(start.ticket));

  // A refused token is set aside with the service's words; no session, nothing logged out.
  transport_->reply(400, R"({"error": "That sign-in link is no longer valid."})");
  const std::size_t before = transport_->sent.size();
  result = run(store_->consumeProviderHandoff("t2", start.ticket));
  settle();
  EXPECT_EQ(result.refusal, "That sign-in link is no longer valid.");
  // A refused token sends no logout: the consume is the only new request.
  EXPECT_EQ(transport_->sent.size(), before + 1);
  EXPECT_FALSE(store_->showingError());
}

// Whatever ends a link's challenge takes its code with it: a password sign-in or a sign-up
// begun meanwhile, even one that fails, leaves no code a stranger's session could be opened by.
class LinkChallengeEndTest : public SessionStoreSignUpTest {
 protected:
  // Opens a link challenge p1, runs another operation, then checks that p1 is gone and that a code
  // for it opens no session, even with a ready reply that would sign in as "stranger".
  void expectTheLinksCodeGoneAfter(const std::function<void()>& other) {
    const auto start = startProvider();
    ASSERT_TRUE(store_->beginProviderTwoFactor("p1", start.ticket));
    other();
    EXPECT_FALSE(store_->isProviderChallengeOpen(start.ticket));
    EXPECT_FALSE(store_->pendingTwoFactorToken());
    replySignedIn("stranger");
    run(store_->submitTwoFactorCode(BusyIndicator::shown, "p1", "123456"));
    settle();
    EXPECT_FALSE(store_->currentSession());
    EXPECT_FALSE(secrets_->item());
  }
};

TEST_F(LinkChallengeEndTest, AFailedPasswordSignIn) {
  expectTheLinksCodeGoneAfter([&] {
    // The failed sign-in still ends the link's challenge.
    transport_->reply(401, R"({"error": "Invalid email or password."})");
    run(store_->submitEmailSignIn("me@orlith.example", "pw"));
  });
}

TEST_F(LinkChallengeEndTest, AFailedSignUp) {
  expectTheLinksCodeGoneAfter([&] {
    // The failed sign-up closes the link's challenge in the same way.
    transport_->reply(400, R"({"error": "That e-mail is already in use."})");
    EXPECT_FALSE(
        run(store_->requestSignupCode(BusyIndicator::shown, "Me", "me@orlith.example", "pw")));
  });
}

// A code the service accepts after its challenge ended opened a session there that nobody holds:
// it is ended at the service, once, with the cookie of that reply, and nothing of it is kept or
// asked about.
TEST_F(SessionStoreSignUpTest, ACodeAcceptedAfterItsChallengeEndedIsLoggedOutAtTheService) {
  ProviderSignInGate::Ticket ticket;
  // Both lambdas capture by reference, so ticket always holds the latest attempt's ticket when the
  // end cases run.
  const auto openLinkChallenge = [&] {
    ticket = startProvider().ticket;
    ASSERT_TRUE(store_->beginProviderTwoFactor("p1", ticket));
  };
  const auto openPasswordChallenge = [&] {
    transport_->reply(200, R"({"requiresTwoFactor": true, "pendingToken": "p1"})");
    run(store_->submitEmailSignIn("a@orlith.example", "pw"));
  };
  struct Case {
    const char* name;
    std::function<void()> open;
    std::function<void()> end;
  };
  // The challenge ends in six ways: a cancel, the end of the attempt, a newer challenge in the
  // same attempt, or a sign-out for a link, and a dismissal or a sign-out for a password sign-in.
  const Case cases[] = {
      {"a link's, cancelled", openLinkChallenge, [&] { store_->cancelTwoFactor(); }},
      {"a link's, its attempt ended", openLinkChallenge,
       [&] { store_->finishProviderAttempt(ticket); }},
      {"a link's, another link's challenge began", openLinkChallenge,
       [&] { ASSERT_TRUE(store_->beginProviderTwoFactor("p2", ticket)); }},
      {"a link's, signed out", openLinkChallenge, [&] { store_->signOut(); }},
      {"a password sign-in's, the sheet dismissed", openPasswordChallenge,
       [&] { store_->cancelTwoFactor(); }},
      {"a password sign-in's, signed out", openPasswordChallenge, [&] { store_->signOut(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.open();
    ASSERT_EQ(store_->pendingTwoFactorToken(), "p1");
    const std::size_t before = transport_->sent.size();
    // Held replies keep the code's request in flight while the challenge is ended.
    transport_->holdReplies(true);
    StartedTask<void> submitting(store_->submitTwoFactorCode(BusyIndicator::shown, "p1", "123456"));
    queue_.runUntilIdle();
    ASSERT_EQ(transport_->heldCount(), 1u);
    c.end();
    replySignedIn("late");
    transport_->holdReplies(false);
    transport_->releaseOne();
    settle();
    ASSERT_TRUE(submitting.isDone());

    // Two new requests: the code, then the logout of the session the late reply opened.
    EXPECT_EQ(transport_->sent.size(), before + 2) << "the code, then its session's logout";
    const HttpRequest& logout = transport_->sent.back().request;
    EXPECT_TRUE(logout.url.ends_with("/api/auth/logout"));
    EXPECT_EQ(logout.headers.value("Cookie"), "orlith_session=late");
    EXPECT_FALSE(store_->currentSession());
    EXPECT_FALSE(secrets_->item());
    // Nothing of the late session is left to ask about.
    EXPECT_FALSE(store_->takeProviderChallengeAccount(ticket));
    // Closes whatever challenge the case left open before the next case starts.
    store_->cancelTwoFactor();
    settle();
  }
}

// A password sign-in that reaches a challenge ends the provider attempt, so its ticket is no
// longer current.
TEST_F(SessionStoreSignUpTest, PasswordSignInAbandonsTheProviderAttempt) {
  const auto start = startProvider();
  transport_->reply(200, R"({"requiresTwoFactor": true, "pendingToken": "p1"})");
  run(store_->submitEmailSignIn("a@orlith.example", "pw"));
  EXPECT_FALSE(store_->isProviderAttemptCurrent(start.ticket));
}

}  // namespace
}  // namespace orlith::testing
