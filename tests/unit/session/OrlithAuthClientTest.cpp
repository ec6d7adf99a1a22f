// Request building, status validation and error mapping of the account API client.
#include "session/OrlithAuthClient.h"

#include <gtest/gtest.h>

#include "support/AuthClientFixture.h"

namespace orlith::testing {
namespace {

using Fields = std::vector<HttpHeaderField>;

// Each row of the header table has a label that names the generated test. expected is the full
// ordered field list that makeRequest must produce for that method and identity.
struct HeaderCase {
  const char* label;
  const char* method;
  AppIdentity identity;
  Fields expected;
};

class RequestHeadersTest : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(RequestHeadersTest, CarriesTheIdentificationHeadersInOrder) {
  auto transport = std::make_shared<FakeHttpTransport>();
  // makeRequest is called directly, so these rows check header building without sending anything
  // through the transport.
  OrlithAuthClient client(exampleEnvironment(), transport, GetParam().identity,
                          std::make_shared<ManualTime>());
  HttpRequest request = client.makeRequest("/api/auth/login", GetParam().method);
  EXPECT_EQ(request.url, "https://orlith.example/api/auth/login");
  EXPECT_EQ(request.method, GetParam().method);
  EXPECT_EQ(request.headers.fields(), GetParam().expected);
}

// These identification fields follow Accept on every request, and they also follow Origin and
// Referer on writing methods.
const Fields kBundleFields = {{"User-Agent", "Orlith-macOS/2.3"},
                              {"X-Orlith-Native-App", "orlith"},
                              {"X-Orlith-Native-Platform", "macos"},
                              {"X-Orlith-Native-Bundle-Id", "com.tolvik.orlith.custom"},
                              {"X-Orlith-Native-Version", "2.3"},
                              {"X-Orlith-Native-Build", "45"}};

// The expected list is built in the order the client emits it: Accept first, then Origin and
// Referer when originHeaders is true, then the fields in rest.
Fields withAccept(Fields rest, bool originHeaders) {
  Fields fields = {{"Accept", "application/json"}};
  if (originHeaders) {
    fields.push_back({"Origin", "https://orlith.example"});
    fields.push_back({"Referer", "https://orlith.example/"});
  }
  fields.insert(fields.end(), rest.begin(), rest.end());
  return fields;
}

// The three values are version, build and bundle id, as they appear in kBundleFields.
const AppIdentity kBundle{"2.3", "45", "com.tolvik.orlith.custom"};

// GET and HEAD, in any letter case, get no Origin or Referer, while POST and DELETE do.
// BundleDefaults shows that fromBundle of an empty BundleInfo gives version 1.0, build 1 and the
// default bundle id.
INSTANTIATE_TEST_SUITE_P(
    Methods, RequestHeadersTest,
    ::testing::Values(HeaderCase{"Get", "GET", kBundle, withAccept(kBundleFields, false)},
                      HeaderCase{"LowerCaseHead", "head", kBundle,
                                 withAccept(kBundleFields, false)},
                      HeaderCase{"MixedCaseGet", "gEt", kBundle, withAccept(kBundleFields, false)},
                      HeaderCase{"Post", "POST", kBundle, withAccept(kBundleFields, true)},
                      HeaderCase{"Delete", "DELETE", kBundle, withAccept(kBundleFields, true)},
                      HeaderCase{"BundleDefaults", "POST", AppIdentity::fromBundle(BundleInfo()),
                                 withAccept({{"User-Agent", "Orlith-macOS/1.0"},
                                             {"X-Orlith-Native-App", "orlith"},
                                             {"X-Orlith-Native-Platform", "macos"},
                                             {"X-Orlith-Native-Bundle-Id", "com.tolvik.orlith.mac"},
                                             {"X-Orlith-Native-Version", "1.0"},
                                             {"X-Orlith-Native-Build", "1"}},
                                            true)}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(AuthClientFixture, PostCarriesJsonBodyAfterTheIdentificationHeaders) {
  transport_->reply(200, "{}");
  run(client_.forgotPassword("a@b.c"));
  const auto& fields = lastRequest().headers.fields();
  ASSERT_FALSE(fields.empty());
  // Content-Type comes last, after the identification headers. The email is serialised as compact
  // JSON.
  EXPECT_EQ(fields.back(), (HttpHeaderField{"Content-Type", "application/json"}));
  EXPECT_EQ(lastRequest().body, R"({"email":"a@b.c"})");
  // The request carries a 60-second timeout of its own, separate from the session's 35-second
  // request timeout checked in the next test.
  EXPECT_EQ(lastRequest().timeout, std::chrono::seconds(60));
}

TEST_F(AuthClientFixture, ClientSessionKeepsCookiesWithItsTimeouts) {
  // The fixture's client opens exactly one transport session, and that session keeps a cookie jar.
  ASSERT_EQ(transport_->sessionSettings.size(), 1u);
  const auto& settings = transport_->sessionSettings.front();
  EXPECT_EQ(settings.cookies, CookieHandling::sessionJar);
  EXPECT_EQ(settings.requestTimeout, std::chrono::seconds(35));
  EXPECT_EQ(settings.resourceTimeout, std::chrono::seconds(180));
}

TEST_F(AuthClientFixture, UnserialisableBodyFailsBeforeAnythingIsSent) {
  // An email with an invalid UTF-8 byte makes JSON serialisation throw, and this happens before
  // the transport records any request.
  EXPECT_THROW(run(client_.login("a\xff", "p")), nlohmann::json::exception);
  EXPECT_TRUE(transport_->sent.empty());
}

TEST(AuthClientRequestTest, OriginThatFormsNoUrlWithThePathRefusesToSend) {
  auto transport = std::make_shared<FakeHttpTransport>();
  OrlithAuthClient client(exampleEnvironment(), transport, AppIdentity{},
                          std::make_shared<ManualTime>());
  try {
    // The unencoded '[' in the query keeps the origin and path from forming a URL, and makeRequest
    // reports this as InvalidResponse without building a request.
    client.makeRequest("/api/auth/login?x=[", "POST");
    FAIL() << "a request was built";
  } catch (const OrlithAuthError& error) {
    EXPECT_TRUE(error.is<OrlithAuthError::InvalidResponse>());
  }
}

// Each row holds the raw status, headers and body of one reply, and the error validate must throw,
// if any.
struct ValidateCase {
  const char* label;
  int status;
  HttpHeaders headers;
  std::string body;
  std::optional<OrlithAuthError> expected;  // none: the reply passes
};

class ValidateTest : public ::testing::TestWithParam<ValidateCase> {};

TEST_P(ValidateTest, MapsStatusToResultOrError) {
  const auto& param = GetParam();
  // validate is static, so it judges a response on its own, without a client or transport.
  HttpResponse response{param.status, param.headers, param.body, {}};
  try {
    HttpResponse passed = OrlithAuthClient::validate(response);
    EXPECT_FALSE(param.expected) << "passed unexpectedly";
    EXPECT_EQ(passed.body, param.body);
  } catch (const OrlithAuthError& error) {
    ASSERT_TRUE(param.expected) << error.what();
    // Errors are compared by variant alternative and description, and for RateLimited the retry
    // delay is compared as well.
    EXPECT_EQ(error.value().index(), param.expected->value().index());
    EXPECT_EQ(error.errorDescription(), param.expected->errorDescription());
    if (auto* limited = error.as<OrlithAuthError::RateLimited>()) {
      EXPECT_EQ(limited->retryAfter,
                param.expected->as<OrlithAuthError::RateLimited>()->retryAfter);
    }
  }
}

// Returns a header set that holds only Retry-After with the given text.
HttpHeaders retryAfter(const char* value) {
  return HttpHeaders{{"Retry-After", value}};
}

// 200 and 204 pass with their body unchanged, while a 302 is an error rather than a redirect to
// follow. On a 400, the JSON "error" string wins over "message", and a non-JSON body or a wrongly
// typed field gives no message. A 429 becomes RateLimited with the whole-integer Retry-After, sign
// allowed, or none for a date, empty, absent or overflowing value. Status 0 is InvalidResponse.
INSTANTIATE_TEST_SUITE_P(
    Statuses, ValidateTest,
    ::testing::Values(
        ValidateCase{"Ok", 200, {}, "body", std::nullopt},
        ValidateCase{"NoContent", 204, {}, "", std::nullopt},
        ValidateCase{"RedirectIsAnError",
                     302,
                     {{"Location", "https://elsewhere.example/"}},
                     "",
                     OrlithAuthError::http(302, std::nullopt)},
        ValidateCase{"ErrorWinsOverMessage",
                     400,
                     {},
                     R"({"error": "x", "message": "y"})",
                     OrlithAuthError::http(400, "x")},
        ValidateCase{
            "MessageAlone", 400, {}, R"({"message": "y"})", OrlithAuthError::http(400, "y")},
        ValidateCase{"NonJsonBody", 400, {}, "<html>", OrlithAuthError::http(400, std::nullopt)},
        ValidateCase{"WrongTypedBody",
                     400,
                     {},
                     R"({"error": 7, "message": "y"})",
                     OrlithAuthError::http(400, std::nullopt)},
        ValidateCase{"RetryAfterSeconds", 429, retryAfter("120"), "",
                     OrlithAuthError::rateLimited(120)},
        ValidateCase{"RetryAfterNegative", 429, retryAfter("-5"), "",
                     OrlithAuthError::rateLimited(-5)},
        ValidateCase{"RetryAfterPlus", 429, retryAfter("+7"), "", OrlithAuthError::rateLimited(7)},
        ValidateCase{"RetryAfterDate", 429, retryAfter("Wed, 21 Oct 2015 07:28:00 GMT"), "",
                     OrlithAuthError::rateLimited(std::nullopt)},
        ValidateCase{"RetryAfterEmpty", 429, retryAfter(""), "",
                     OrlithAuthError::rateLimited(std::nullopt)},
        ValidateCase{"RetryAfterMissing",
                     429,
                     {},
                     R"({"error": "slow down"})",
                     OrlithAuthError::rateLimited(std::nullopt)},
        ValidateCase{"RetryAfterOverflow", 429, retryAfter("99999999999999999999"), "",
                     OrlithAuthError::rateLimited(std::nullopt)},
        ValidateCase{"NoStatus", 0, {}, "", OrlithAuthError::invalidResponse()}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(RetryAfterTest, ReadsOnlyAWholeSignedInteger) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> expected;
  };
  // parseRetryAfter takes one optional sign followed by decimal digits, covering the full int64
  // range. One past INT64_MAX gives nullopt, as do spaces, units, fractions, hex, a doubled sign
  // and a sign with no digits.
  const Case cases[] = {{"0", 0},
                        {"120", 120},
                        {"-5", -5},
                        {"+7", 7},
                        {"9223372036854775807", INT64_MAX},
                        {"-9223372036854775808", INT64_MIN},
                        {"9223372036854775808", std::nullopt},
                        {"+-5", std::nullopt},
                        {"++5", std::nullopt},
                        {"+", std::nullopt},
                        {"-", std::nullopt},
                        {" 5", std::nullopt},
                        {"5 ", std::nullopt},
                        {"5s", std::nullopt},
                        {"1.5", std::nullopt},
                        {"0x10", std::nullopt}};
  for (const auto& c : cases) {
    EXPECT_EQ(OrlithAuthClient::parseRetryAfter(c.text), c.expected) << '"' << c.text << '"';
  }
}

TEST(TransportErrorMappingTest, CancellationIsCancelledAndEverythingElseNetwork) {
  auto mapped = [](auto error) {
    // make_exception_ptr hands each error over as an exception_ptr, the form mapTransportError
    // takes.
    return OrlithAuthClient::mapTransportError(std::make_exception_ptr(error));
  };
  EXPECT_TRUE(mapped(TaskCancelled()).is<OrlithAuthError::Cancelled>());
  // Both TaskCancelled and a URL error with the cancelled code map to Cancelled. A timeout maps to
  // Network, which keeps the transport error with its code.
  EXPECT_TRUE(
      mapped(TransportError::url(UrlErrorCode::cancelled)).is<OrlithAuthError::Cancelled>());
  auto timedOut = mapped(TransportError::url(UrlErrorCode::timedOut));
  ASSERT_TRUE(timedOut.is<OrlithAuthError::Network>());
  EXPECT_EQ(timedOut.as<OrlithAuthError::Network>()->error.code(), -1001);
  // The cancelled code of another domain is not a cancellation.
  EXPECT_TRUE(mapped(TransportError("Other", -999, "x")).is<OrlithAuthError::Network>());
  // Any other exception maps to Network, with the exception's own message as the description.
  auto other = mapped(std::runtime_error("disk on fire"));
  ASSERT_TRUE(other.is<OrlithAuthError::Network>());
  EXPECT_EQ(other.errorDescription(), "disk on fire");
}

TEST_F(AuthClientFixture, TransportFailureOfAnEndpointIsMapped) {
  transport_->fail(TransportError::url(UrlErrorCode::notConnectedToInternet));
  // runError runs the call until it fails and returns the OrlithAuthError. Being offline maps to
  // Network with the fixed offline message.
  auto error = runError(client_.verifySignupCode("c", "123456"));
  EXPECT_TRUE(error.is<OrlithAuthError::Network>());
  EXPECT_EQ(error.errorDescription(),
            "You appear to be offline. Check your connection and try again.");
}

}  // namespace
}  // namespace orlith::testing
