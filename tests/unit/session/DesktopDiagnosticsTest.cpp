// The opt-in gate, the event names, the metadata filter and the exact event body.
#include "session/DesktopDiagnostics.h"

#include <gtest/gtest.h>

#include "support/AuthClientFixture.h"
#include "support/FakePreferences.h"

namespace orlith::testing {
namespace {

// Each test gets a fresh queue, preferences and fake transport. The diagnostics object is built on
// top of them with version "2.3", which reappears in the User-Agent and in the body.
class DiagnosticsTest : public ::testing::Test {
 protected:
  ManualMainQueue queue_;
  MainQueue::Installation installation_{queue_};
  FakePreferences preferences_;
  FakeHttpTransport transport_;
  DesktopDiagnostics diagnostics_{exampleEnvironment(), preferences_, transport_, "2.3"};
};

TEST_F(DiagnosticsTest, NothingIsSentWithoutOptInOrForAnUnknownName) {
  diagnostics_.send("app_started");
  // A string "true" is not the boolean opt-in, so this send stays silent, as does the one after
  // setBoolean with false.
  preferences_.setString("orlith.diagnostics", "true");
  diagnostics_.send("app_started");
  preferences_.setBoolean("orlith.diagnostics", false);
  diagnostics_.send("app_started");
  preferences_.setBoolean("orlith.diagnostics", true);
  // Even after opting in, a name outside allowedEvents, such as "app_crashed" or the empty name,
  // is dropped.
  diagnostics_.send("app_crashed");
  diagnostics_.send("");
  // Sends go through the main queue, so the queue is drained before looking at what the transport
  // received.
  queue_.runUntilIdle();
  EXPECT_TRUE(transport_.sent.empty());
}

TEST_F(DiagnosticsTest, EveryListedNameIsSentOnThePublicSession) {
  preferences_.setBoolean("orlith.diagnostics", true);
  for (std::string_view name : DesktopDiagnostics::allowedEvents) {
    // One 204 reply is queued per send, so each event finds a response waiting in the fake
    // transport.
    transport_.reply(204);
    diagnostics_.send(name);
  }
  queue_.runUntilIdle();
  ASSERT_EQ(transport_.sent.size(), DesktopDiagnostics::allowedEvents.size());
  // Only the first request is inspected in detail. The size check above already shows that each
  // allowed name produced exactly one request.
  const auto& sent = transport_.sent.front();
  EXPECT_EQ(sent.request.url, "https://orlith.example/api/desktop/events");
  EXPECT_EQ(sent.request.method, "POST");
  EXPECT_EQ(sent.request.headers.fields(),
            (std::vector<HttpHeaderField>{{"Content-Type", "application/json"},
                                          {"Accept", "application/json"},
                                          {"User-Agent", "Orlith-macOS/2.3"}}));
  EXPECT_EQ(sent.request.timeout, std::chrono::seconds(8));
  // These events use a session with CookieHandling::none, unlike the auth client's session, which
  // keeps a sessionJar.
  EXPECT_EQ(sent.settings.cookies, CookieHandling::none);
  EXPECT_EQ(sent.settings.maxConnectionsPerHost, 2);
  EXPECT_EQ(sent.settings.requestTimeout, std::chrono::seconds(8));
  EXPECT_EQ(sent.settings.resourceTimeout, std::chrono::seconds(8));
}

TEST_F(DiagnosticsTest, AFailedSendIsDroppedSilently) {
  preferences_.setBoolean("orlith.diagnostics", true);
  // The next request fails with a timeout. send must swallow the failure, yet the request still
  // counts as sent.
  transport_.fail(TransportError::url(UrlErrorCode::timedOut));
  diagnostics_.send("app_offline");
  EXPECT_NO_THROW(queue_.runUntilIdle());
  EXPECT_EQ(transport_.sent.size(), 1u);
}

#if defined(__aarch64__)
// The expected arch follows the target this test is built for, so the body reports the
// architecture of the running binary.
constexpr const char* kExpectedArch = "arm64";
#else
constexpr const char* kExpectedArch = "x64";
#endif

TEST(DiagnosticsBodyTest, HoldsExactlyTheSixKeysWithTheirTypes) {
  auto body = DesktopDiagnostics::eventBody("app_ready", {{"reason", "http_401"}}, "2.3");
  ASSERT_TRUE(body);
  // Comparing parsed JSON ignores key order and spacing, but it requires exactly these six keys
  // with these value types.
  auto json = nlohmann::json::parse(*body);
  EXPECT_EQ(json, (nlohmann::json{{"name", "app_ready"},
                                  {"appVersion", "2.3"},
                                  {"platform", "darwin"},
                                  {"arch", kExpectedArch},
                                  {"packaged", true},
                                  {"detail", {{"reason", "http_401"}}}}));
  auto empty = nlohmann::json::parse(*DesktopDiagnostics::eventBody("app_ready", {}, "2.3"));
  // With no metadata, detail is still an empty object, not null and not missing.
  EXPECT_TRUE(empty["detail"].is_object());
  // A version string that is not valid UTF-8 cannot be serialised, so eventBody returns an empty
  // result instead of a body.
  EXPECT_FALSE(DesktopDiagnostics::eventBody("app_ready", {}, "2.\xff"));
}

TEST(DiagnosticsFilterTest, KeepsOnlyKnownMetadata) {
  struct Case {
    DiagnosticsDetail input;
    DiagnosticsDetail kept;
  };
  // Domains are kept only in the exact case shown, and of the reasons shown only http_401
  // survives, while unknown keys such as url are dropped. A code is kept as a plain integer of at
  // most seven digits, with '+' and leading zeros removed, so "-0" becomes "0". Eight digits,
  // letters, a lone or doubled sign, a space or empty text drop it.
  const Case cases[] = {
      {{}, {}},
      {{{"domain", "NSURLErrorDomain"}, {"code", "-1009"}},
       {{"domain", "NSURLErrorDomain"}, {"code", "-1009"}}},
      {{{"domain", "WebKitErrorDomain"}}, {{"domain", "WebKitErrorDomain"}}},
      {{{"domain", "nsurlerrordomain"}}, {}},
      {{{"domain", "MyDomain"}, {"reason", "http_401"}, {"url", "https://x"}},
       {{"reason", "http_401"}}},
      {{{"reason", "auth_redirect"}}, {}},
      {{{"reason", "unstyled_surface_timeout"}}, {}},
      {{{"code", "+12"}}, {{"code", "12"}}},
      {{{"code", "-0"}}, {{"code", "0"}}},
      {{{"code", "0042"}}, {{"code", "42"}}},
      {{{"code", "1234567"}}, {{"code", "1234567"}}},
      {{{"code", "-123456"}}, {{"code", "-123456"}}},
      {{{"code", "12345678"}}, {}},
      {{{"code", "12a"}}, {}},
      {{{"code", "+"}}, {}},
      {{{"code", "+-1"}}, {}},
      {{{"code", " 1"}}, {}},
      {{{"code", ""}}, {}},
  };
  for (const auto& c : cases) {
    // filterDiagnosticsMetadata is static, so the filter is checked on its own, without any send.
    EXPECT_EQ(DesktopDiagnostics::filterDiagnosticsMetadata(c.input), c.kept);
  }
}

}  // namespace
}  // namespace orlith::testing
