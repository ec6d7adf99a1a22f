// Reply mapping of each account API endpoint, the two-factor outcomes, the session check and
// the session cookies of the client session.
#include <gtest/gtest.h>

#include "support/AuthClientFixture.h"

namespace orlith::testing {
namespace {

using namespace std::chrono_literals;

// EndpointTest groups these tests in their own suite, and each test gets the fixture's transport_,
// time_ and client_.
class EndpointTest : public AuthClientFixture {};

TEST_F(EndpointTest, LoginReturnsOnlyANonEmptyPendingToken) {
  struct Case {
    std::string body;
    std::optional<std::string> token;
  };
  // login yields the pending token only when requiresTwoFactor is true and the token is not empty.
  // A missing or false flag, an empty token, invalid JSON or an empty body gives nullopt rather
  // than an error.
  const Case cases[] = {{R"({"requiresTwoFactor": true, "pendingToken": "p"})", "p"},
                        {R"({"requiresTwoFactor": true, "pendingToken": ""})", std::nullopt},
                        {R"({"requiresTwoFactor": false, "pendingToken": "p"})", std::nullopt},
                        {R"({"pendingToken": "p"})", std::nullopt},
                        {"not json", std::nullopt},
                        {"", std::nullopt}};
  for (const auto& c : cases) {
    transport_->reply(200, c.body);
    // One reply is queued per case and each login consumes it, so lastRequest after the loop is
    // the final call.
    EXPECT_EQ(run(client_.login("a@b.c", "pw")), c.token) << c.body;
  }
  EXPECT_EQ(lastRequest().url, "https://orlith.example/api/auth/login");
  EXPECT_EQ(lastRequest().body, R"({"email":"a@b.c","password":"pw"})");
}

TEST_F(EndpointTest, ForgotPasswordIsTrueUnlessTheServiceSaysFalse) {
  const std::pair<std::string, bool> cases[] = {
      {R"({"ok": false})", false}, {R"({"ok": true})", true}, {"{}", true}, {"", true}};
  for (const auto& [body, expected] : cases) {
    transport_->reply(200, body);
    EXPECT_EQ(run(client_.forgotPassword("a@b.c")), expected) << body;
  }
}

TEST_F(EndpointTest, SignupCodeMustDecode) {
  transport_->reply(200, R"({"ok": true, "challengeId": "c1", "expiresInMinutes": 10})");
  auto response = run(client_.requestSignupCode("N", "a@b.c", "pw"));
  EXPECT_EQ(response.challengeId, "c1");
  EXPECT_EQ(response.expiresInMinutes, 10);
  // The body keys come out alphabetically (email, name, password), not in the argument order,
  // which puts the name first.
  EXPECT_EQ(lastRequest().body, R"({"email":"a@b.c","name":"N","password":"pw"})");

  transport_->reply(200, R"({"ok": true})");
  // A reply without challengeId and expiresInMinutes fails to decode and surfaces as
  // InvalidResponse instead of a response filled with defaults.
  EXPECT_TRUE(runError(client_.requestSignupCode("N", "a@b.c", "pw"))
                  .is<OrlithAuthError::InvalidResponse>());
}

TEST_F(EndpointTest, VerifySignupCodeSucceedsOnAnyTwoHundredWithoutReadingTheBody) {
  // Status 201 with a body that is not JSON still succeeds, which shows that the status alone
  // decides.
  transport_->reply(201, "not json");
  run(client_.verifySignupCode("c1", "123456"));
  EXPECT_EQ(lastRequest().url, "https://orlith.example/api/auth/signup/verify-code");
  EXPECT_EQ(lastRequest().body, R"({"challengeId":"c1","code":"123456"})");
}

TEST_F(EndpointTest, HandoffMustDecode) {
  transport_->reply(200, R"({"ok": true, "email": "a@b.c"})");
  EXPECT_EQ(run(client_.consumeNativeHandoff("t")).email, "a@b.c");
  transport_->reply(200, R"({"cookie": {"name": "n", "value": "v"}})");
  // A reply with only a cookie object and no email does not decode, so the handoff fails with
  // InvalidResponse.
  EXPECT_TRUE(runError(client_.consumeNativeHandoff("t")).is<OrlithAuthError::InvalidResponse>());
}

TEST_F(EndpointTest, ProviderRedirectMustBeTheProvidersOwnHttpsHost) {
  struct Case {
    const char* provider;
    const char* redirect;
    bool trusted;
  };
  // A redirect is accepted only over https and only when its host matches the provider's own host,
  // compared without case. Hosts that only start with it, other providers' hosts, an api
  // subdomain, an unknown provider and a non-URL are refused. For github, the www host is accepted
  // too, and an accepted URL comes back with its original case.
  const Case cases[] = {
      {"google", "https://accounts.google.com/o/oauth2/auth?x=1", true},
      {"google", "https://ACCOUNTS.Google.com/", true},
      {"google", "http://accounts.google.com/", false},
      {"google", "https://accounts.google.com.evil.example/", false},
      {"google", "https://github.com/login", false},
      {"github", "https://github.com/login/oauth", true},
      {"github", "https://WWW.github.com/login/oauth", true},
      {"github", "https://api.github.com/", false},
      {"gitlab", "https://gitlab.com/", false},
      {"github", "not a url", false},
  };
  for (const auto& c : cases) {
    // Each reply sets ok to false but still carries redirectTo, so the redirect is checked
    // regardless of that flag.
    transport_->reply(200, std::string(R"({"ok": false, "redirectTo": ")") + c.redirect + "\"}");
    if (c.trusted) {
      EXPECT_EQ(run(client_.startProviderSignIn(c.provider, "signup")).absoluteString(),
                c.redirect);
    } else {
      EXPECT_TRUE(runError(client_.startProviderSignIn(c.provider, "signup"))
                      .is<OrlithAuthError::InvalidResponse>())
          << c.redirect;
    }
  }
  // Only the last case's body is checked: the provider, the mode and the fixed native callback
  // URL, with keys in alphabetical order.
  EXPECT_EQ(
      lastRequest().body,
      R"({"mode":"signup","nativeCallbackUrl":"orlith://auth/callback","provider":"github"})");
}

TEST_F(EndpointTest, TwoFactorOutcomes) {
  using Kind = TwoFactorChallengeOutcome::Kind;
  struct Case {
    int status;
    std::string body;
    std::optional<TwoFactorChallengeOutcome> outcome;
    std::string errorText;  // when no outcome
  };
  const std::string kDefault = "That code didn't work. Please try again.";
  // A 200 is accepted whatever the body, and expired wins over a pending token. On a 401 or 429, a
  // non-empty pendingToken asks for a retry with that token, ignoring any error text. Otherwise
  // the body's error text, or the default text, becomes a Server error, even for a 500 with an
  // HTML body.
  const Case cases[] = {
      {200, "", TwoFactorChallengeOutcome{Kind::accepted, {}}, {}},
      {401,
       R"({"expired": true, "pendingToken": "p"})",
       TwoFactorChallengeOutcome{Kind::expired, {}},
       {}},
      {401, R"({"pendingToken": "p"})", TwoFactorChallengeOutcome{Kind::retry, "p"}, {}},
      {429,
       R"({"pendingToken": "q", "error": "slow"})",
       TwoFactorChallengeOutcome{Kind::retry, "q"},
       {}},
      {401, R"({"pendingToken": "", "error": "Locked."})", std::nullopt, "Locked."},
      {401, "{}", std::nullopt, kDefault},
      {500, "<html>", std::nullopt, kDefault},
  };
  for (const auto& c : cases) {
    transport_->reply(c.status, c.body);
    if (c.outcome) {
      EXPECT_EQ(run(client_.completeTwoFactor("t", "123456")), *c.outcome) << c.body;
    } else {
      auto error = runError(client_.completeTwoFactor("t", "123456"));
      EXPECT_TRUE(error.is<OrlithAuthError::Server>()) << c.body;
      EXPECT_EQ(error.errorDescription(), c.errorText);
    }
  }
  EXPECT_EQ(lastRequest().body, R"({"code":"123456","pendingToken":"t"})");
  // Two-factor completion is a POST, so it carries Origin like the other writing requests.
  EXPECT_EQ(lastRequest().headers.value("Origin"), "https://orlith.example");
}

TEST_F(EndpointTest, LogoutSendsTheCookieOnAOneOffSessionAndSwallowsFailures) {
  // The timeout is swallowed, yet the size check below shows the one request was still sent.
  transport_->fail(TransportError::url(UrlErrorCode::timedOut));
  run(client_.logout("orlith_session=abc"));
  ASSERT_EQ(transport_->sent.size(), 1u);
  const auto& sent = transport_->sent.back();
  EXPECT_EQ(sent.request.headers.value("Cookie"), "orlith_session=abc");
  EXPECT_EQ(sent.request.body, "{}");
  // Logout goes through its own session that only reads reply cookies, with 15-second limits. The
  // given cookie is sent in an explicit Cookie header with an empty JSON body.
  EXPECT_EQ(sent.settings.cookies, CookieHandling::readReply);
  EXPECT_EQ(sent.settings.requestTimeout, 15s);
  EXPECT_EQ(sent.settings.resourceTimeout, 15s);
}

TEST_F(EndpointTest, LogoutWithoutASafeCookieSendsNothing) {
  // No cookie, an empty cookie, or one holding CR, LF or NUL is not sent at all, since such text
  // could split the Cookie header into further header lines.
  const std::optional<std::string> cookies[] = {std::nullopt, "", "a=b\r\nX-Evil: 1", "a=b\n",
                                                std::string("a=b\0c", 5)};
  for (const auto& cookie : cookies)
    run(client_.logout(cookie));
  EXPECT_TRUE(transport_->sent.empty());
}

// Returns a secure cookie for the example origin's host with the given name and value, leaving
// path and expiry at their defaults.
HttpCookie sessionCookie(std::string name, std::string value) {
  HttpCookie cookie;
  cookie.name = std::move(name);
  cookie.value = std::move(value);
  cookie.domain = "orlith.example";
  cookie.secure = true;
  return cookie;
}

TEST_F(EndpointTest, BootstrapClassifiesTheStatus) {
  using Kind = BootstrapCheck::Kind;
  // 200 and 204 are valid, 401 and 403 mean the session was rejected, and 302, 404 and 500 are
  // unknown. A transport failure is unknown as well.
  const std::pair<int, Kind> cases[] = {
      {200, Kind::valid},   {204, Kind::valid},   {401, Kind::rejected}, {403, Kind::rejected},
      {302, Kind::unknown}, {500, Kind::unknown}, {404, Kind::unknown}};
  for (const auto& [status, kind] : cases) {
    transport_->reply(status);
    EXPECT_EQ(run(client_.bootstrap(sessionCookie("orlith_session", "v"))).kind, kind) << status;
  }
  transport_->fail(TransportError::url(UrlErrorCode::timedOut));
  EXPECT_EQ(run(client_.bootstrap(sessionCookie("orlith_session", "v"))).kind, Kind::unknown);

  const auto& sent = transport_->sent.back();
  EXPECT_EQ(sent.request.method, "GET");
  // The check asks for headers only, sets the session cookie by hand and carries no Origin,
  // consistent with GET requests elsewhere.
  EXPECT_EQ(sent.request.readMode, ReadMode::headOnly);
  EXPECT_EQ(sent.request.headers.value("Cookie"), "orlith_session=v");
  EXPECT_FALSE(sent.request.headers.contains("Origin"));
  EXPECT_EQ(sent.settings.cookies, CookieHandling::readReply);
}

TEST_F(EndpointTest, BootstrapReturnsTheRenewedCookieOnlyWithTheSameValue) {
  HttpCookie renewed = sessionCookie("orlith_session", "v");
  renewed.expires = time_->wallNow() + 24h;
  HttpCookie rotated = sessionCookie("orlith_session", "new");
  HttpCookie other = sessionCookie("velmar_session", "v");

  // From the reply's cookies, only the one with the same name and the same value as the cookie
  // sent comes back as renewed. A rotated value and a different name are skipped even though they
  // come first.
  transport_->reply(200, "", {}, {rotated, other, renewed});
  auto check = run(client_.bootstrap(sessionCookie("orlith_session", "v")));
  EXPECT_EQ(check, (BootstrapCheck{BootstrapCheck::Kind::valid, renewed}));

  transport_->reply(200, "", {}, {rotated});
  EXPECT_EQ(run(client_.bootstrap(sessionCookie("orlith_session", "v"))),
            (BootstrapCheck{BootstrapCheck::Kind::valid, std::nullopt}));
}

TEST_F(EndpointTest, BootstrapWithAnUnsafeCookieAnswersUnknownWithoutSending) {
  // A value holding CR LF or NUL answers unknown, and no request is made for it.
  EXPECT_EQ(run(client_.bootstrap(sessionCookie("orlith_session", "v\r\nHost: x"))).kind,
            BootstrapCheck::Kind::unknown);
  EXPECT_EQ(run(client_.bootstrap(sessionCookie("orlith_session", std::string("v\0", 2)))).kind,
            BootstrapCheck::Kind::unknown);
  EXPECT_TRUE(transport_->sent.empty());
}

TEST_F(EndpointTest, CurrentSessionCookiePrefersNamesInOrder) {
  transport_->jar.add(sessionCookie("drunel_session", "d"));
  transport_->jar.add(sessionCookie("unrelated", "u"));
  // Without orlith_session, drunel_session is chosen, and the unrelated cookie is not. Once
  // orlith_session is added, it takes precedence.
  EXPECT_EQ(client_.currentSessionCookie()->value, "d");
  transport_->jar.add(sessionCookie("orlith_session", "o"));
  EXPECT_EQ(client_.currentSessionCookie()->value, "o");
}

TEST_F(EndpointTest, CurrentSessionCookieSkipsCookiesThatDoNotApplyToTheOrigin) {
  HttpCookie expired = sessionCookie("orlith_session", "expired");
  expired.expires = time_->wallNow() - 1s;
  HttpCookie deeperPath = sessionCookie("orlith_session", "path");
  deeperPath.path = "/api/auth";
  HttpCookie otherHost = sessionCookie("orlith_session", "host");
  otherHost.domain = "other.example";
  HttpCookie parentDomain = sessionCookie("velmar_session", "parent");
  parentDomain.domain = ".example";
  // Cookies are stored directly in the jar's list, so the expired, deeper-path and other-host
  // cookies stay present. currentSessionCookie must pass over them and pick the parent-domain
  // velmar_session cookie, the only one that applies.
  for (const auto& cookie : {expired, deeperPath, otherHost, parentDomain}) {
    transport_->jar.cookies.push_back(cookie);
  }
  EXPECT_EQ(client_.currentSessionCookie()->value, "parent");
}

TEST_F(EndpointTest, ClearSessionCookiesRemovesOnlySessionNames) {
  transport_->jar.add(sessionCookie("orlith_session", "o"));
  transport_->jar.add(sessionCookie("velmar_session", "v"));
  transport_->jar.add(sessionCookie("theme", "dark"));
  // Both session-named cookies are removed and the theme cookie stays, so currentSessionCookie
  // then finds nothing.
  client_.clearSessionCookies();
  ASSERT_EQ(transport_->jar.cookies.size(), 1u);
  EXPECT_EQ(transport_->jar.cookies.front().name, "theme");
  EXPECT_FALSE(client_.currentSessionCookie());
}

}  // namespace
}  // namespace orlith::testing
