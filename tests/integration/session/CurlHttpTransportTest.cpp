// The libcurl transport and the account client against servers in the test process.
#include "platform/curl/CurlHttpTransport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stop_token>

#include "CurlFixture.h"
#include "LocalServers.h"
#include "platform/curl/CurlResultMapping.h"
#include "session/DesktopDiagnostics.h"
#include "support/FakePreferences.h"
#include "support/MainLoopWait.h"

namespace orlith::testing {
namespace {

using namespace std::chrono_literals;

// Each test gets a recording server whose handlers answer the auth, diagnostics and echo paths,
// plus an account client aimed at that server's origin.
class CurlTransportTest : public CurlFixture {
 protected:
  void SetUp() override {
    auto& server = recording_;
    // Sends three Set-Cookie lines on one response. The tests below check which of them count as
    // session cookies.
    server.post("/api/auth/login", [](const httplib::Request&, httplib::Response& response) {
      response.headers.emplace("Set-Cookie", "orlith_session=s1; Path=/; HttpOnly");
      response.headers.emplace("Set-Cookie", "velmar_session=s2; Path=/");
      response.headers.emplace("Set-Cookie", "theme=dark; Path=/");
      response.set_content(R"({"requiresTwoFactor": false})", "application/json");
    });
    server.post("/api/auth/signup/verify-code", [](const auto&, httplib::Response& response) {
      // No Path: the cookie gets the default path of the request, "/api/auth/signup".
      response.headers.emplace("Set-Cookie", "orlith_session=deep");
      response.set_content("{}", "application/json");
    });
    // A 302 to a path that does have a handler, so the tests can tell whether the redirect was
    // followed.
    server.post("/api/auth/forgot-password", [](const auto&, httplib::Response& response) {
      response.set_redirect("/elsewhere", 302);
    });
    server.post("/api/auth/signup/request-code", [](const auto&, httplib::Response& response) {
      response.status = 429;
      response.set_header("Retry-After", "120");
    });
    // Sets a cookie and redirects. The diagnostics test checks that neither the cookie nor the
    // redirect has any effect.
    server.post("/api/desktop/events", [](const auto&, httplib::Response& response) {
      response.headers.emplace("Set-Cookie", "tracker=1; Path=/");
      response.set_redirect("/api/desktop/events-moved", 302);
    });
    // Echoes the request's X-Set-Cookie header back as a Set-Cookie header. This lets each case of
    // the cookie-rules test choose the exact cookie line it wants.
    server.post("/api/auth/native/consume",
                [](const httplib::Request& request, httplib::Response& response) {
                  response.headers.emplace("Set-Cookie", request.get_header_value("X-Set-Cookie"));
                  response.set_content("{}", "application/json");
                });
    // Replies with the body's length in bytes as text, so a large body can be checked without
    // sending it back.
    server.post("/echo", [](const httplib::Request& request, httplib::Response& response) {
      response.set_content(std::to_string(request.body.size()), "text/plain");
    });
    server.post("/api/desktop/events-moved", [](const auto&, httplib::Response&) {});
    server.get("/elsewhere", [](const auto&, httplib::Response& response) {
      response.set_content("followed", "text/plain");
    });
    // The client is made only after the server has started, from that server's origin.
    recording_.start();
    client_ = clientFor(recording_.origin());
  }

  // Returns the recorded requests whose path equals `path` exactly, in the order the server
  // recorded them.
  std::vector<RecordingServer::Received> receivedAt(const std::string& path) {
    std::vector<RecordingServer::Received> matching;
    for (auto& request : recording_.received()) {
      if (request.path == path)
        matching.push_back(request);
    }
    return matching;
  }

  RecordingServer recording_;
  std::unique_ptr<OrlithAuthClient> client_;
};

// A login must carry the identification headers and a JSON body. `header` returns "<missing>" for
// an absent name, so a failure shows the gap instead of reading past end().
TEST_F(CurlTransportTest, TheNineIdentificationHeadersArrive) {
  run(client_->login("a@b.c", "pw"));
  auto received = receivedAt("/api/auth/login");
  ASSERT_EQ(received.size(), 1u);
  const auto& headers = received.front().headers;
  auto header = [&](const char* name) {
    auto found = headers.find(name);
    return found == headers.end() ? std::string("<missing>") : found->second;
  };
  EXPECT_EQ(header("Accept"), "application/json");
  EXPECT_EQ(header("Origin"), recording_.origin());
  EXPECT_EQ(header("Referer"), recording_.origin() + "/");
  EXPECT_EQ(header("User-Agent"), "Orlith-macOS/2.3");
  EXPECT_EQ(header("X-Orlith-Native-App"), "orlith");
  EXPECT_EQ(header("X-Orlith-Native-Platform"), "macos");
  EXPECT_EQ(header("X-Orlith-Native-Bundle-Id"), "com.tolvik.orlith.mac");
  EXPECT_EQ(header("X-Orlith-Native-Version"), "2.3");
  EXPECT_EQ(header("X-Orlith-Native-Build"), "45");
  EXPECT_EQ(header("Content-Type"), "application/json");
  EXPECT_EQ(received.front().body, R"({"email":"a@b.c","password":"pw"})");
}

// The 302 from forgot-password surfaces as an Http error with that status, and the redirect target
// is never requested.
TEST_F(CurlTransportTest, ARedirectIsNotFollowed) {
  auto error = runError(client_->forgotPassword("a@b.c"));
  ASSERT_TRUE(error.is<OrlithAuthError::Http>()) << error.what();
  EXPECT_EQ(error.as<OrlithAuthError::Http>()->status, 302);
  EXPECT_TRUE(receivedAt("/elsewhere").empty());
}

// A 429 response with "Retry-After: 120" becomes a RateLimited error whose retryAfter is 120.
TEST_F(CurlTransportTest, TooManyRequestsCarriesRetryAfter) {
  auto error = runError(client_->requestSignupCode("N", "a@b.c", "pw"));
  ASSERT_TRUE(error.is<OrlithAuthError::RateLimited>()) << error.what();
  EXPECT_EQ(error.as<OrlithAuthError::RateLimited>()->retryAfter, 120);
}

// The session cookie is read back with the host as its domain, because the response gave no Domain
// attribute.
TEST_F(CurlTransportTest, ThreeSetCookieLinesReachTheJarAndTheSessionCookieIsReadBack) {
  run(client_->login("a@b.c", "pw"));
  auto cookie = client_->currentSessionCookie();
  ASSERT_TRUE(cookie);
  EXPECT_EQ(cookie->name, "orlith_session");
  EXPECT_EQ(cookie->value, "s1");
  EXPECT_EQ(cookie->domain, "127.0.0.1");
  EXPECT_TRUE(cookie->httpOnly);

  client_->clearSessionCookies();
  EXPECT_FALSE(client_->currentSessionCookie());
  // A later request still carries the cookie that was not a session cookie.
  run(client_->login("a@b.c", "pw"));
  auto second = receivedAt("/api/auth/login").back();
  // Only "theme=dark" is left after clearing. Both orlith_session and velmar_session were removed
  // as session cookies.
  EXPECT_EQ(second.headers.find("Cookie")->second, "theme=dark");
}

// The cookie's default path is /api/auth/signup, so it does not apply at the origin's root, and no
// session cookie is read back.
TEST_F(CurlTransportTest, ASessionCookieWithoutPathStaysUnderTheRequestPath) {
  run(client_->verifySignupCode("c", "123456"));
  EXPECT_FALSE(client_->currentSessionCookie());
}

// Each case uses a fresh client so its jar starts empty. Max-Age outranks Expires both ways: 3600
// with a past Expires keeps the cookie, and 0 with a future Expires drops it. A past Expires alone
// drops it. A foreign Domain and Secure over plain http are both refused. A cookie with no Path
// gets the request's default path, so it is not seen at the root.
TEST_F(CurlTransportTest, TheJarFollowsTheCookieRules) {
  struct Case {
    const char* setCookie;
    bool kept;
  };
  const Case cases[] = {
      {"orlith_session=v; Path=/", true},
      {"orlith_session=v; Path=/; Max-Age=3600; Expires=Thu, 01 Jan 1970 00:00:01 GMT", true},
      {"orlith_session=v; Path=/; Max-Age=0; Expires=Fri, 01 Jan 2100 00:00:00 GMT", false},
      {"orlith_session=v; Path=/; Expires=Thu, 01 Jan 1970 00:00:01 GMT", false},
      {"orlith_session=v; Path=/; Domain=other.example", false},
      {"orlith_session=v; Path=/; Secure", false},
      {"orlith_session=v", false},
  };
  for (const auto& c : cases) {
    auto client = clientFor(recording_.origin());
    HttpHeaders extra{{"X-Set-Cookie", c.setCookie}};
    run(client->send("/api/auth/native/consume", "POST", nlohmann::json::object(), extra));
    EXPECT_EQ(client->currentSessionCookie().has_value(), c.kept) << c.setCookie;
  }
}

// A header value containing CR, LF or NUL makes the send throw before anything goes out. The final
// check confirms that the server recorded no request at all.
TEST_F(CurlTransportTest, AHeaderWithLineBreakSendsNothing) {
  auto session = transport_->makeSession({});
  for (const char* value : {"a\r\nX-Injected: 1", "a\nb", "a\rb"}) {
    HttpRequest request;
    request.url = recording_.origin() + "/echo";
    request.method = "POST";
    request.headers.add("X-Test", value);
    EXPECT_THROW(run(session->send(request)), TransportError);
  }
  HttpRequest nul;
  nul.url = recording_.origin() + "/echo";
  // The length argument keeps the embedded NUL. Built from a plain char pointer, the string would
  // end at "a".
  nul.headers.add("X-Test", std::string("a\0b", 3));
  EXPECT_THROW(run(session->send(nul)), TransportError);
  EXPECT_TRUE(recording_.received().empty());
}

// The body is 1 MiB plus 17 bytes, that is 1048593. The echo confirms every byte arrived, and the
// request must carry no Expect header.
TEST_F(CurlTransportTest, ALargePostGoesWithoutExpect) {
  auto session = transport_->makeSession({});
  HttpRequest request;
  request.url = recording_.origin() + "/echo";
  request.method = "POST";
  request.headers.add("Content-Type", "application/octet-stream");
  request.body = std::string((1 << 20) + 17, 'x');
  auto response = run(session->send(request));
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.body, std::to_string((1 << 20) + 17));
  auto received = receivedAt("/echo");
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received.front().headers.count("Expect"), 0u);
}

// Diagnostics go straight through the transport, not the account client. No request carries a
// Cookie header, and the 302 on the events path is not followed.
TEST_F(CurlTransportTest, ADiagnosticsPostCarriesNoCookieAndIsNotRedirected) {
  FakePreferences preferences;
  preferences.setBoolean("orlith.diagnostics", true);
  DesktopDiagnostics diagnostics(environmentAt(recording_.origin()), preferences, *transport_,
                                 "2.3");
  diagnostics.send("app_started");
  diagnostics.send("app_ready", {{"reason", "http_401"}});
  // Events report nothing back: wait until the server has both.
  spinUntil([&] { return receivedAt("/api/desktop/events").size() >= 2; }, 10s);
  auto received = receivedAt("/api/desktop/events");
  ASSERT_EQ(received.size(), 2u);
  for (const auto& request : received)
    EXPECT_EQ(request.headers.count("Cookie"), 0u);
  // The two events travel on separate connections, in no promised order.
  std::vector<std::string> bodies;
  for (const auto& request : received)
    bodies.push_back(request.body);
  // Contains is used because the arrival order is not fixed. Only the app_ready body is checked in
  // full.
  EXPECT_THAT(bodies, ::testing::Contains(
                          R"({"appVersion":"2.3","arch":"x64","detail":{"reason":"http_401"},)"
                          R"("name":"app_ready","packaged":true,"platform":"darwin"})"));
  EXPECT_TRUE(receivedAt("/api/desktop/events-moved").empty());

  // Events still in flight end now, so that their session and connections go with the test.
  diagnostics.cancelAll();
  // Runs the work that the cancellation left queued on the main loop, so it finishes inside this
  // test.
  runReadyWork();
}

// A server that never answers: it reads and discards whatever arrives until the peer closes or
// `stopping` is set. The 20 ms poll bounds how long it takes to notice `stopping`.
void waitForPeerToClose(int socket, const std::atomic<bool>& stopping) {
  char buffer[256];
  while (!stopping) {
    pollfd descriptor{socket, POLLIN, 0};
    if (::poll(&descriptor, 1, 20) <= 0)
      continue;
    if (::recv(socket, buffer, sizeof buffer, 0) <= 0)
      return;
  }
}

// The 1 s request timeout has to end the stalled reply well before the 30 s resource timeout. It
// maps to code -1001, and the under-10 s check confirms which limit fired.
TEST_F(CurlFixture, AStalledReplyTimesOutAsNetwork) {
  RawServer stalling(waitForPeerToClose);
  HttpSessionSettings settings;
  settings.requestTimeout = 1s;
  settings.resourceTimeout = 30s;
  auto client = clientFor(stalling.origin());
  auto session = transport_->makeSession(settings);
  HttpRequest request = client->makeRequest("/api/auth/login", "GET");
  auto started = std::chrono::steady_clock::now();
  try {
    run(session->send(request));
    FAIL() << "the stalled request completed";
  } catch (const TransportError& error) {
    EXPECT_EQ(error.code(), -1001);
    EXPECT_EQ(OrlithAuthClient::mapTransportError(std::current_exception()).errorDescription(),
              "The request timed out.");
  }
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
}

// A main-loop timer requests the stop 200 ms into the stalled send, and the client reports
// Cancelled.
TEST_F(CurlFixture, ACancelledRequestGivesCancelled) {
  RawServer stalling(waitForPeerToClose);
  auto client = clientFor(stalling.origin());
  std::stop_source stop;
  after(200ms, [&stop] { stop.request_stop(); });
  auto error = runError(
      client->send("/api/auth/login", "POST", nlohmann::json::object(), {}, stop.get_token()));
  EXPECT_TRUE(error.is<OrlithAuthError::Cancelled>()) << error.what();
}

// cancelAll, called on the session from a timer, ends its pending transfer with the cancelled URL
// error.
TEST_F(CurlFixture, CancelAllEndsEveryTransferOfTheSession) {
  RawServer stalling(waitForPeerToClose);
  auto session = transport_->makeSession({});
  HttpRequest request;
  request.url = stalling.origin() + "/";
  after(200ms, [&session] { session->cancelAll(); });
  try {
    run(session->send(request));
    FAIL() << "the request completed";
  } catch (const TransportError& error) {
    EXPECT_TRUE(error.isUrlError(UrlErrorCode::cancelled));
  }
}

// The session is destroyed by the timer while its own send is still running. That transfer ends
// cancelled, and the pointer is null afterwards.
TEST_F(CurlFixture, DestroyingTheSessionCancelsItsTransfers) {
  RawServer stalling(waitForPeerToClose);
  auto session = transport_->makeSession({});
  HttpRequest request;
  request.url = stalling.origin() + "/";
  after(200ms, [&session] { session.reset(); });
  try {
    run(session->send(request));
    FAIL() << "the request completed";
  } catch (const TransportError& error) {
    EXPECT_TRUE(error.isUrlError(UrlErrorCode::cancelled));
  }
  EXPECT_FALSE(session);
}

// The server sends an interim 100 response, then 200 headers with a chunked body that never ends.
// Bootstrap must return from the headers alone within 5 s, with the cookie's Max-Age giving it an
// expiry.
TEST_F(CurlFixture, BootstrapReturnsAtTheHeadOfAnEndlessBody) {
  RawServer endless([](int socket, const std::atomic<bool>& stopping) {
    if (!RawServer::sendAll(socket,
                            "HTTP/1.1 100 Continue\r\n\r\n"
                            "HTTP/1.1 200 OK\r\n"
                            "Set-Cookie: orlith_session=v; Path=/; Max-Age=3600; HttpOnly\r\n"
                            "Content-Type: application/json\r\n"
                            "Transfer-Encoding: chunked\r\n\r\n")) {
      return;
    }
    // Each chunk is one space byte, sent every 10 ms until the server is told to stop.
    while (!stopping && RawServer::sendAll(socket, "1\r\n \r\n")) {
      std::this_thread::sleep_for(10ms);
    }
  });
  auto client = clientFor(endless.origin());
  HttpCookie sent;
  sent.name = "orlith_session";
  sent.value = "v";
  auto started = std::chrono::steady_clock::now();
  auto check = run(client->bootstrap(sent));
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
  ASSERT_EQ(check.kind, BootstrapCheck::Kind::valid);
  ASSERT_TRUE(check.cookie);
  EXPECT_EQ(check.cookie->value, "v");
  EXPECT_TRUE(check.cookie->expires);
}

TEST_F(CurlFixture, ConnectionRefusedIsCannotConnect) {
  int port = 0;
  {
    RawServer closed([](int, const std::atomic<bool>&) {});
    port = std::stoi(closed.origin().substr(closed.origin().rfind(':') + 1));
  }
  auto session = transport_->makeSession({});
  HttpRequest request;
  request.url = "http://127.0.0.1:" + std::to_string(port) + "/";
  try {
    run(session->send(request));
    FAIL() << "connected to a closed port";
  } catch (const TransportError& error) {
    EXPECT_EQ(error.domain(), "NSURLErrorDomain");
    EXPECT_EQ(error.code(), -1004);
  }
}

// With the network up, timeout, resolve and connect failures map to -1001, -1003 and -1004. Send,
// receive and stream failures map to -1005, and TLS failures to -1200. Network down, or
// ENETUNREACH from the OS, turns connect and timeout failures into -1009. A malformed URL maps to
// -1 either way.
TEST(CurlResultMappingTest, MapsResultsToUrlErrorCodes) {
  struct Case {
    CURLcode result;
    long osErrno;
    NetworkAvailability network;
    int code;
  };
  const auto up = NetworkAvailability::available;
  const auto down = NetworkAvailability::unavailable;
  const Case cases[] = {
      {CURLE_OPERATION_TIMEDOUT, 0, up, -1001},
      {CURLE_COULDNT_RESOLVE_HOST, 0, up, -1003},
      {CURLE_COULDNT_CONNECT, 0, up, -1004},
      {CURLE_GOT_NOTHING, 0, up, -1005},
      {CURLE_SEND_ERROR, 0, up, -1005},
      {CURLE_RECV_ERROR, 0, up, -1005},
      {CURLE_PARTIAL_FILE, 0, up, -1005},
      {CURLE_HTTP2_STREAM, 0, up, -1005},
      {CURLE_PEER_FAILED_VERIFICATION, 0, up, -1200},
      {CURLE_SSL_CONNECT_ERROR, 0, up, -1200},
      {CURLE_COULDNT_CONNECT, 0, down, -1009},
      {CURLE_OPERATION_TIMEDOUT, 0, down, -1009},
      {CURLE_COULDNT_CONNECT, ENETUNREACH, up, -1009},
      {CURLE_URL_MALFORMAT, 0, up, -1},
      {CURLE_URL_MALFORMAT, 0, down, -1},
  };
  for (const auto& c : cases) {
    auto error = transportErrorFor(c.result, c.osErrno, c.network);
    EXPECT_EQ(error.code(), c.code) << curl_easy_strerror(c.result);
    EXPECT_EQ(error.domain(), "NSURLErrorDomain");
  }
  EXPECT_STREQ(transportErrorFor(CURLE_COULDNT_RESOLVE_HOST, 0, up).what(),
               "A server with the specified hostname could not be found.");
  EXPECT_STREQ(transportErrorFor(CURLE_COULDNT_CONNECT, 0, down).what(),
               "You appear to be offline. Check your connection and try again.");
  EXPECT_STREQ(transportErrorFor(CURLE_URL_MALFORMAT, 0, up).what(),
               "An unknown network error occurred.");
}

}  // namespace
}  // namespace orlith::testing
