// Request building, sending, status validation and the endpoints of the account API.
#include "session/OrlithAuthClient.h"

#include <charconv>
#include <utility>

#include "base/Cancellation.h"
#include "session/OrlithWire.h"

namespace orlith {
namespace {

using namespace std::chrono_literals;

// Idle limit of the client's own cookie-keeping session. The constructor passes it to
// authSessionSettings.
constexpr auto kClientTimeout = 35s;
// Whole-transfer limit, used only when cookies are accepted. A cookieless session reuses its
// request timeout for the whole transfer instead.
constexpr auto kClientResourceTimeout = 180s;
// Limit for the short-lived sessions that logout, bootstrap and accountEmail each make. Those
// sessions take no cookies, so both their limits come out at 15 s.
constexpr auto kOneOffTimeout = 15s;
// Stamped on each request by makeRequest. It is separate from the limits of the session that sends
// the request.
constexpr auto kRequestTimeout = 60s;
// Used by completeTwoFactor when a failure reply does not decode or gives no error text.
constexpr const char* kDefaultTwoFactorFailure = "That code didn't work. Please try again.";
constexpr std::string_view kJsonType = "application/json";

// Only 2xx counts, so a 3xx reply goes down the error path just like 4xx and 5xx.
bool isSuccess(int status) {
  return status >= 200 && status <= 299;
}

// A value outside 100...999, such as 0 or 1000, is not an HTTP status. It is rejected as
// invalidResponse before any status-specific handling.
void requireHttpStatus(const HttpResponse& response) {
  if (response.status < 100 || response.status > 999)
    throw OrlithAuthError::invalidResponse();
}

}  // namespace

// Both version strings always come from the bundle. The identifier replaces the struct's default
// only when the bundle reports one.
AppIdentity AppIdentity::fromBundle(const BundleInfo& bundle) {
  AppIdentity identity;
  identity.appVersion = bundle.appVersion();
  identity.buildVersion = bundle.buildVersion();
  if (auto identifier = bundle.identifier())
    identity.bundleIdentifier = *identifier;
  return identity;
}

// session_ is built from transport_, so it relies on transport_ being initialised first. Members
// initialise in declaration order, so session_ must stay declared after transport_ in the header.
OrlithAuthClient::OrlithAuthClient(OrlithEnvironment environment,
                                   std::shared_ptr<HttpTransport> transport, AppIdentity identity,
                                   std::shared_ptr<const Clock> clock)
    : environment_(std::move(environment)),
      transport_(std::move(transport)),
      identity_(std::move(identity)),
      clock_(std::move(clock)),
      session_(transport_->makeSession(
          authSessionSettings(CookieAcceptance::acceptsCookies, kClientTimeout))) {}

// Example: acceptsCookies with 35 s gives a session jar, a 35 s request limit and a 180 s resource
// limit. noCookies with 15 s gives readReply cookies and 15 s for both limits. readReply lets
// bootstrap see cookies set in a reply without storing them.
HttpSessionSettings OrlithAuthClient::authSessionSettings(CookieAcceptance cookies,
                                                          std::chrono::milliseconds timeout) {
  HttpSessionSettings settings;
  bool accepts = cookies == CookieAcceptance::acceptsCookies;
  settings.cookies = accepts ? CookieHandling::sessionJar : CookieHandling::readReply;
  settings.requestTimeout = timeout;
  settings.resourceTimeout = accepts ? std::chrono::milliseconds(kClientResourceTimeout) : timeout;
  return settings;
}

// For calls that need no account state: no cookies at all, one timeout for both limits and at most
// two connections per host.
HttpSessionSettings OrlithAuthClient::publicServiceSessionSettings(
    std::chrono::milliseconds timeout) {
  HttpSessionSettings settings;
  settings.cookies = CookieHandling::none;
  settings.requestTimeout = timeout;
  settings.resourceTimeout = timeout;
  settings.maxConnectionsPerHost = 2;
  return settings;
}

HttpSessionSettings OrlithAuthClient::oneOffSessionSettings() const {
  return authSessionSettings(CookieAcceptance::noCookies, kOneOffTimeout);
}

HttpRequest OrlithAuthClient::makeRequest(std::string_view path, std::string_view method) const {
  std::string origin = environment_.originString();
  auto url = Url::parse(origin + std::string(path));
  if (!url)
    throw OrlithAuthError::invalidResponse();

  HttpRequest request;
  request.url = url->absoluteString();
  request.method = std::string(method);
  request.timeout = kRequestTimeout;
  // The method is upper-cased in ASCII for the comparison below only, so "post" and "POST" both
  // get Origin and Referer. The request itself keeps the caller's spelling.
  std::string upper(method);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
  }
  HttpHeaders& headers = request.headers;
  headers.set("Accept", kJsonType);
  // Origin and Referer go only with methods other than GET and HEAD.
  if (upper != "GET" && upper != "HEAD") {
    headers.set("Origin", origin);
    headers.set("Referer", origin + "/");
  }
  // Every request carries the identity given to the constructor. bundleIdentifier may still be the
  // struct default when the bundle had none.
  headers.set("User-Agent", std::string(wire::kUserAgentPrefix) + identity_.appVersion);
  headers.set(wire::kNativeAppHeader, wire::kNativeAppValue);
  headers.set(wire::kNativePlatformHeader, wire::kNativePlatformValue);
  headers.set(wire::kNativeBundleIdHeader, identity_.bundleIdentifier);
  headers.set(wire::kNativeVersionHeader, identity_.appVersion);
  headers.set(wire::kNativeBuildHeader, identity_.buildVersion);
  return request;
}

// The caller's extra headers are set after the built-in ones and Content-Type, so they are applied
// last.
Task<HttpResponse> OrlithAuthClient::send(std::string path, std::string method,
                                          std::optional<nlohmann::json> jsonBody,
                                          HttpHeaders extraHeaders, std::stop_token stop) {
  HttpRequest request = makeRequest(path, method);
  if (jsonBody) {
    request.headers.set("Content-Type", kJsonType);
    request.body = jsonBody->dump();
  }
  for (const auto& field : extraHeaders.fields())
    request.headers.set(field.name, field.value);

  HttpResponse response;
  // Only the transport call is wrapped. Anything the transport throws, including a stop through
  // the token, goes through mapTransportError, while validate's own OrlithAuthError escapes
  // unchanged.
  try {
    response = co_await session_->send(std::move(request), std::move(stop));
  } catch (...) {
    throw mapTransportError(std::current_exception());
  }
  co_return validate(std::move(response));
}

// The order is: status range check, then 2xx passes, then 429 becomes rateLimited, then every
// other status becomes http with the server's text. Example: 429 with "Retry-After: 30" gives
// rateLimited(30), "soon" gives rateLimited(none), and no header also gives none.
HttpResponse OrlithAuthClient::validate(HttpResponse response) {
  requireHttpStatus(response);
  if (isSuccess(response.status))
    return response;
  if (response.status == 429) {
    auto retryAfter = response.headers.value("Retry-After");
    if (!retryAfter || retryAfter->empty())
      throw OrlithAuthError::rateLimited(std::nullopt);
    throw OrlithAuthError::rateLimited(parseRetryAfter(*retryAfter));
  }
  std::optional<std::string> message;
  // error is preferred over message when both exist. A body that does not decode leaves the
  // message empty rather than failing.
  if (auto body = OrlithErrorBody::decode(response.body)) {
    message = body->error ? body->error : body->message;
  }
  throw OrlithAuthError::http(response.status, std::move(message));
}

// Examples: "120" gives 120, "+5" gives 5 and "-3" gives -3. "+-3", "+", "12s" and " 12" give
// none, as does a value beyond int64, which from_chars reports as out of range.
std::optional<std::int64_t> OrlithAuthClient::parseRetryAfter(std::string_view text) {
  // from_chars takes "-" but not "+"; a "+" must be followed by a digit, not by another sign.
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    if (text.empty() || text.front() < '0' || text.front() > '9')
      return std::nullopt;
  }
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size())
    return std::nullopt;
  return value;
}

// Rethrows the captured exception so it can be sorted by type. A cancelled TaskCancelled, or a
// TransportError with the URL cancel code, becomes cancelled rather than network. An
// OrlithAuthError passes through as is.
OrlithAuthError OrlithAuthClient::mapTransportError(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const TaskCancelled&) {
    return OrlithAuthError::cancelled();
  } catch (const OrlithAuthError& authError) {
    return authError;
  } catch (const TransportError& transportError) {
    if (transportError.isUrlError(UrlErrorCode::cancelled))
      return OrlithAuthError::cancelled();
    return OrlithAuthError::network(transportError);
  } catch (const std::exception& other) {
    // A foreign std::exception keeps only its what() text, wrapped in a TransportError. Anything
    // else becomes an unknown URL error.
    return OrlithAuthError::network(TransportError("", 0, other.what()));
  } catch (...) {
    return OrlithAuthError::network(TransportError::url(UrlErrorCode::unknown));
  }
}

// Requires https and a host. The host must equal one of the listed hosts exactly after
// lower-casing, so a subdomain does not match, and any provider other than the two known ones
// gives false.
bool OrlithAuthClient::isTrustedProviderURL(const Url& url, std::string_view provider) {
  if (url.scheme() != "https" || !url.lowercasedHost())
    return false;
  const std::string& host = *url.lowercasedHost();
  if (provider == wire::kGoogleProvider)
    return host == wire::kGoogleSignInHost;
  if (provider == wire::kGithubProvider) {
    return host == wire::kGithubSignInHost || host == wire::kGithubWwwSignInHost;
  }
  return false;
}

// Bodies are built before the co_await: g++ 12 miscompiles braced initialisers of string
// literals inside a co_await expression.
Task<std::optional<std::string>> OrlithAuthClient::login(std::string email, std::string password) {
  nlohmann::json body = {{"email", email}, {"password", password}};
  auto response =
      co_await send(std::string(wire::kLoginPath), std::string("POST"), std::move(body));
  // The pending token is returned only when requiresTwoFactor is true and the token is non-empty.
  // Any other 2xx reply, including one that does not decode, gives none.
  auto gate = TwoFactorGateResponse::decode(response.body);
  if (gate && gate->requiresTwoFactor == true && gate->pendingToken &&
      !gate->pendingToken->empty()) {
    co_return gate->pendingToken;
  }
  co_return std::nullopt;
}

Task<SignupCodeResponse> OrlithAuthClient::requestSignupCode(std::string name, std::string email,
                                                             std::string password) {
  nlohmann::json body = {{"name", name}, {"email", email}, {"password", password}};
  auto response = co_await send(std::string(wire::kSignupRequestCodePath), std::string("POST"),
                                std::move(body));
  // challengeId is required, so a 2xx reply without it throws invalidResponse.
  auto decoded = SignupCodeResponse::decode(response.body);
  if (!decoded)
    throw OrlithAuthError::invalidResponse();
  co_return std::move(*decoded);
}

Task<void> OrlithAuthClient::verifySignupCode(std::string challengeId, std::string code) {
  nlohmann::json body = {{"challengeId", challengeId}, {"code", code}};
  // Only the status matters; the reply body is dropped.
  co_await send(std::string(wire::kSignupVerifyCodePath), std::string("POST"), std::move(body));
}

Task<bool> OrlithAuthClient::forgotPassword(std::string email) {
  nlohmann::json body = {{"email", email}};
  auto response =
      co_await send(std::string(wire::kForgotPasswordPath), std::string("POST"), std::move(body));
  // A body that is missing, does not decode or has no ok counts as true. Only an explicit "ok":
  // false gives false.
  auto decoded = ForgotPasswordResponse::decode(response.body);
  co_return decoded ? decoded->ok.value_or(true) : true;
}

Task<Url> OrlithAuthClient::startProviderSignIn(std::string provider, std::string mode) {
  nlohmann::json body = {
      {"provider", provider}, {"mode", mode}, {"nativeCallbackUrl", wire::kNativeCallbackUrl}};
  auto response =
      co_await send(std::string(wire::kProviderPath), std::string("POST"), std::move(body));
  auto decoded = ProviderAuthResponse::decode(response.body);
  if (!decoded)
    throw OrlithAuthError::invalidResponse();
  auto url = Url::parse(decoded->redirectTo);
  // The redirect is checked against the provider the caller named, so a reply pointing at another
  // scheme or host throws instead of being returned.
  if (!url || !isTrustedProviderURL(*url, provider))
    throw OrlithAuthError::invalidResponse();
  co_return std::move(*url);
}

Task<NativeHandoffResponse> OrlithAuthClient::consumeNativeHandoff(std::string token) {
  nlohmann::json body = {{"token", token}};
  auto response =
      co_await send(std::string(wire::kNativeConsumePath), std::string("POST"), std::move(body));
  auto decoded = NativeHandoffResponse::decode(response.body);
  if (!decoded)
    throw OrlithAuthError::invalidResponse();
  co_return std::move(*decoded);
}

// Does not go through send, because here a non-2xx reply carries an outcome rather than only an
// error. No stop token is passed to the transport.
Task<TwoFactorChallengeOutcome> OrlithAuthClient::completeTwoFactor(std::string pendingToken,
                                                                    std::string code) {
  HttpRequest request = makeRequest(wire::kTwoFactorChallengePath, "POST");
  request.headers.set("Content-Type", kJsonType);
  request.body = nlohmann::json{{"pendingToken", pendingToken}, {"code", code}}.dump();

  HttpResponse response;
  try {
    response = co_await session_->send(std::move(request));
  } catch (...) {
    throw mapTransportError(std::current_exception());
  }
  requireHttpStatus(response);
  if (isSuccess(response.status))
    co_return TwoFactorChallengeOutcome{};

  // expired wins over a token. For example, {"expired":true,"pendingToken":"t"} gives expired,
  // {"pendingToken":"t"} gives retry with t, and {"error":"x"} throws server("x").
  auto decoded = TwoFactorChallengeErrorResponse::decode(response.body);
  if (!decoded)
    throw OrlithAuthError::server(kDefaultTwoFactorFailure);
  if (decoded->expired == true) {
    co_return TwoFactorChallengeOutcome{TwoFactorChallengeOutcome::Kind::expired, {}};
  }
  if (decoded->pendingToken && !decoded->pendingToken->empty()) {
    co_return TwoFactorChallengeOutcome{TwoFactorChallengeOutcome::Kind::retry,
                                        *decoded->pendingToken};
  }
  throw OrlithAuthError::server(decoded->error.value_or(kDefaultTwoFactorFailure));
}

Task<void> OrlithAuthClient::logout(std::optional<std::string> cookie) {
  // A value that would end its header line is refused outright rather than sent.
  if (!cookie || cookie->empty() || hasHeaderBreakingCharacter(*cookie))
    co_return;
  // A fresh cookieless session sends only the given cookie and leaves the client's own jar
  // untouched.
  auto session = transport_->makeSession(oneOffSessionSettings());
  try {
    HttpRequest request = makeRequest(wire::kLogoutPath, "POST");
    request.headers.set("Cookie", *cookie);
    request.headers.set("Content-Type", kJsonType);
    request.body = "{}";
    // The reply and its status are not looked at.
    co_await session->send(std::move(request));
  } catch (...) {
    // Signing out locally goes on whatever the service answered; nothing is reported.
  }
}

Task<BootstrapCheck> OrlithAuthClient::bootstrap(HttpCookie cookie) {
  // Name and value are checked as one joined header, so a breaking character in either part
  // refuses the call.
  std::string header = cookie.name + "=" + cookie.value;
  if (hasHeaderBreakingCharacter(header))
    co_return BootstrapCheck{};
  auto session = transport_->makeSession(oneOffSessionSettings());
  HttpResponse response;
  try {
    HttpRequest request = makeRequest(wire::kBootstrapPath, "GET");
    request.headers.set("Cookie", header);
    // Only the head is read, which is enough for the status and the reply's cookies.
    request.readMode = ReadMode::headOnly;
    response = co_await session->send(std::move(request));
  } catch (...) {
    co_return BootstrapCheck{};
  }
  // A status below 100 gives unknown, as a transport failure does. A caller cannot tell these two
  // cases apart.
  if (response.status < 100)
    co_return BootstrapCheck{};
  // Only 401 and 403 count as rejection; other failures, such as 500, stay unknown.
  if (response.status == 401 || response.status == 403) {
    co_return BootstrapCheck{BootstrapCheck::Kind::rejected, std::nullopt};
  }
  if (!isSuccess(response.status))
    co_return BootstrapCheck{};
  // The reply's cookies were read for this request's URL, on the origin's host.
  for (std::string_view name : wire::kSessionCookieNames) {
    for (const auto& set : response.cookies) {
      if (set.name == name && set.value == cookie.value) {
        co_return BootstrapCheck{BootstrapCheck::Kind::valid, set};
      }
    }
  }
  // A 2xx reply with no matching cookie is still valid, just without a cookie.
  co_return BootstrapCheck{BootstrapCheck::Kind::valid, std::nullopt};
}

Task<std::optional<std::string>> OrlithAuthClient::accountEmail(HttpCookie cookie) {
  std::string header = cookie.name + "=" + cookie.value;
  if (hasHeaderBreakingCharacter(header))
    co_return std::nullopt;
  auto session = transport_->makeSession(oneOffSessionSettings());
  HttpResponse response;
  try {
    HttpRequest request = makeRequest(wire::kBootstrapPath, "GET");
    request.headers.set("Cookie", header);
    // Only the account's name is wanted from what may be a large document.
    request.maxBodyBytes = 1 << 20;
    response = co_await session->send(std::move(request));
  } catch (...) {
    co_return std::nullopt;
  }
  // Any non-2xx status, including 401, gives none, the same as a transport failure.
  if (!isSuccess(response.status))
    co_return std::nullopt;
  std::optional<BootstrapAccountResponse> decoded = BootstrapAccountResponse::decode(response.body);
  if (!decoded)
    co_return std::nullopt;
  // None when the reply has no user object or the user has no email.
  co_return decoded->email;
}

std::vector<HttpCookie> OrlithAuthClient::cookiesForOrigin(
    const std::vector<HttpCookie>& cookies) const {
  const Url& origin = environment_.origin();
  // An empty origin path is treated as "/", so cookies scoped to "/" still apply.
  std::string path = origin.path().empty() ? "/" : origin.path();
  std::string host = origin.lowercasedHost().value_or("");
  // Expiry is judged against the injected clock's wall time, not the system's.
  auto now = clock_->wallNow();
  std::vector<HttpCookie> matching;
  for (const auto& cookie : cookies) {
    if (cookie.appliesTo(origin.scheme(), host, path, now))
      matching.push_back(cookie);
  }
  return matching;
}

// Without a cookie store there is no cookie. Otherwise the first name in kSessionCookieNames order
// that is present wins, even when several session cookies exist.
std::optional<HttpCookie> OrlithAuthClient::currentSessionCookie() const {
  CookieStore* store = session_->cookieStore();
  if (store == nullptr)
    return std::nullopt;
  auto cookies = cookiesForOrigin(store->allCookies());
  for (std::string_view name : wire::kSessionCookieNames) {
    for (const auto& cookie : cookies) {
      if (cookie.name == name)
        return cookie;
    }
  }
  return std::nullopt;
}

void OrlithAuthClient::clearSessionCookies() {
  CookieStore* store = session_->cookieStore();
  if (store == nullptr)
    return;
  // Every origin cookie under any session name is removed, not only the first one found.
  for (const auto& cookie : cookiesForOrigin(store->allCookies())) {
    for (std::string_view name : wire::kSessionCookieNames) {
      if (cookie.name == name)
        store->remove(cookie);
    }
  }
}

}  // namespace orlith
