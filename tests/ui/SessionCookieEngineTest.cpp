// The session cookie store, watcher and coordinator on a real WebKitGTK cookie manager: what is
// installed reaches the local HTTPS server from a web view, and a change made there is noticed.
#include <gmock/gmock.h>
#include <gtk/gtk.h>

#include <linux/magic.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "UiHarness.h"
#include "base/StartedTask.h"
#include "session/OrlithWire.h"
#include "session/SessionCookieCoordinator.h"
#include "session/SessionCookiePolicy.h"
#include "session/SessionCookieWatcher.h"
#include "session/gtk/WebKitCookieStore.h"
#include "support/StandinProcess.h"
#include "support/TemporaryDirectory.h"
#include "workspace/surface/WebStorageLayout.h"
#include "workspace/surface/gtk/WorkspaceNetworkSession.h"

namespace orlith {
namespace {

using namespace std::chrono_literals;

// Exercises the session cookie pieces on a real WebKit cookie manager. WebKitCookieStore hands
// back Tasks that awaitOnLoop drives by spinning the GTK main loop, and SessionCookieWatcher calls
// back with the full cookie list after the store changes. The first test works an ephemeral
// network session directly. The others build a WorkspaceNetworkSession pinned to the local HTTPS
// server's certificate, load pages into a WorkspaceView, and check what the server received, what
// the watcher reported and which files hold the cookie value. kNames views the wire list of
// session cookie names handed to installSessionCookie.
constexpr std::span<const std::string_view> kNames(wire::kSessionCookieNames);

template <class T>
T awaitOnLoop(Task<T> task) {
  // The cookie manager answers through main-loop callbacks, so the task can only finish while
  // spinUntil turns the loop; after 30 s the test throws rather than hangs.
  StartedTask<T> started(std::move(task));
  if (!testing::spinUntil([&] { return started.isDone(); }, 30s))
    throw std::runtime_error("the engine did not answer");
  // A failed task surfaces from here: the timeout check below expects WebCookieStoreTimeout to
  // come out of this call.
  return started.takeResult();
}

// A path-/ cookie for the given domain marked Secure and HttpOnly, with expires left at its
// default; tests change fields afterwards, e.g. the theme cookie turns HttpOnly off.
HttpCookie secureCookie(const char* name, const char* value, const char* domain) {
  HttpCookie cookie;
  cookie.name = name;
  cookie.value = value;
  cookie.domain = domain;
  cookie.path = "/";
  cookie.secure = true;
  cookie.httpOnly = true;
  return cookie;
}

// Matches on name alone and the first hit wins; the pointer points into `cookies`, so it is only
// good while that vector lives unchanged.
const HttpCookie* find(const std::vector<HttpCookie>& cookies, std::string_view name) {
  auto found = std::find_if(cookies.begin(), cookies.end(),
                            [&](const HttpCookie& cookie) { return cookie.name == name; });
  return found == cookies.end() ? nullptr : &*found;
}

TEST(SessionCookieEngine, StoreAddsDeletesAndClearsOtherDataOnAnEphemeralSession) {
  // An ephemeral session keeps its cookies in memory only, so nothing from this test reaches disk.
  auto session = adoptObject(webkit_network_session_new_ephemeral());
  auto store = std::make_shared<WebKitCookieStore>(session.get());
  std::vector<std::vector<HttpCookie>> reports;
  // Each report is copied into `reports`, so reports.back() is the newest list the watcher read.
  SessionCookieWatcher watcher(store, [&](const auto& cookies) { reports.push_back(cookies); });

  HttpCookie cookie = secureCookie("orlith_session", "v1", "orlith.example");
  // An explicit expiry, which the whole-cookie comparison below then requires the watcher's copy
  // to carry unchanged.
  cookie.expires = std::chrono::system_clock::time_point(std::chrono::seconds(4102444800));
  awaitOnLoop(store->add(cookie));
  // The change signal and the watcher's read are both asynchronous, so the test waits for a report
  // holding the cookie instead of reading once.
  ASSERT_TRUE(testing::spinUntil(
      [&] { return !reports.empty() && find(reports.back(), "orlith_session"); }, 30s))
      << "adding fires the change signal and the watcher reads the cookie";
  EXPECT_EQ(*find(reports.back(), "orlith_session"), cookie);

  // Clearing the other website data must leave cookies alone, checked on the next line with a
  // fresh read.
  awaitOnLoop(store->clearNonCookieData());
  EXPECT_TRUE(find(awaitOnLoop(store->allCookies()), "orlith_session"));

  // An engine that does not answer in time fails the read, which is no empty store; its late
  // answer is dropped.
  auto impatient = std::make_shared<WebKitCookieStore>(session.get(), 0ms);
  // A 0 ms limit makes the read time out before the engine can answer, and the timeout must arrive
  // as an exception, not as an empty list.
  EXPECT_THROW(awaitOnLoop(impatient->allCookies()), WebCookieStoreTimeout);
  // Spins 200 ms with nothing to wait for, so the engine's late answer to the timed-out read
  // arrives while this test still runs.
  testing::spinUntil([] { return false; }, 200ms);

  awaitOnLoop(store->remove(cookie));
  ASSERT_TRUE(testing::spinUntil([&] { return !find(reports.back(), "orlith_session"); }, 30s));
  EXPECT_TRUE(awaitOnLoop(store->allCookies()).empty());
}

// One presented GTK window around a web view that uses the given network session, so its page
// loads carry that session's cookies.
class WorkspaceView {
 public:
  // The view is built with g_object_new because its network session can only be set at
  // construction.
  explicit WorkspaceView(WebKitNetworkSession* session)
      : window_(GTK_WINDOW(gtk_window_new())),
        view_(WEBKIT_WEB_VIEW(
            g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", session, nullptr))) {
    gtk_window_set_default_size(window_, 640, 480);
    gtk_window_set_child(window_, GTK_WIDGET(view_));
    // `this` is the signal's user data, which is why copying is deleted below: a copy would leave
    // the signal writing into the original.
    g_signal_connect(view_, "load-changed", G_CALLBACK(&WorkspaceView::loadChanged), this);
    gtk_window_present(window_);
  }
  // The view is the window's child, so destroying the window takes the view down with it.
  ~WorkspaceView() { gtk_window_destroy(window_); }
  WorkspaceView(const WorkspaceView&) = delete;
  WorkspaceView& operator=(const WorkspaceView&) = delete;

  bool load(const std::string& uri) {
    // Cleared first so a finish from an earlier load cannot end this wait; returns false if no
    // load finishes within 60 s.
    loaded_ = false;
    webkit_web_view_load_uri(view_, uri.c_str());
    return testing::spinUntil([&] { return loaded_; }, 60s);
  }

  // Runs an async function body in the page and gives its result as text.
  std::string run(const std::string& body) {
    struct Outcome {
      bool finished = false;
      std::string text;
    } outcome;
    // The -1 length means the body is NUL-terminated; no arguments, script world, source URI or
    // cancellable are passed.
    webkit_web_view_call_async_javascript_function(
        view_, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto* out = static_cast<Outcome*>(data);
          GError* rawError = nullptr;
          // adoptObject takes the returned value's reference and GErrorPtr takes the error, so
          // neither leaks on either branch.
          auto value = adoptObject(webkit_web_view_call_async_javascript_function_finish(
              WEBKIT_WEB_VIEW(source), result, &rawError));
          GErrorPtr error(rawError);
          if (value) {
            GCharPtr text(jsc_value_to_string(value.get()));
            out->text = text.get();
          } else {
            // A failure becomes "error: <message>", which then fails the callers' checks with the
            // message in view.
            out->text = std::string("error: ") + (error ? error->message : "none");
          }
          out->finished = true;
        },
        &outcome);
    testing::spinUntil([&] { return outcome.finished; }, 30s);
    return outcome.text;
  }

 private:
  static void loadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
    if (event == WEBKIT_LOAD_FINISHED)
      static_cast<WorkspaceView*>(self)->loaded_ = true;
  }

  GtkWindow* window_;
  WebKitWebView* view_;
  bool loaded_ = false;
};

// The Cookie headers the stand-in received for one path, oldest first.
std::vector<std::string> cookieHeadersFor(const nlohmann::json& requests, const std::string& path) {
  std::vector<std::string> headers;
  for (const auto& request : requests) {
    // Each recorded request is an object with a path and its headers as [name, value] pairs.
    if (request.at("path") != path)
      continue;
    std::string cookie;
    for (const auto& header : request.at("headers")) {
      // Header names compare case-insensitively; if several Cookie headers came the last wins, and
      // a request with none still adds an empty string so the list lines up with the requests.
      if (g_ascii_strcasecmp(header.at(0).get<std::string>().c_str(), "cookie") == 0)
        cookie = header.at(1).get<std::string>();
    }
    headers.push_back(cookie);
  }
  return headers;
}

// The files under `root` whose bytes hold `needle`.
std::vector<std::filesystem::path> filesHolding(const std::filesystem::path& root,
                                                const std::string& needle) {
  namespace fs = std::filesystem;
  std::vector<fs::path> found;
  std::error_code error;
  // An error while walking ends the loop silently, so an unreadable folder yields fewer matches
  // rather than a failure.
  for (fs::recursive_directory_iterator entry(root, error), end; !error && entry != end;
       entry.increment(error)) {
    std::error_code ignored;
    // is_regular_file follows links, so the is_symlink test keeps out files reached through a
    // link; directory links are not descended into by default either.
    if (!entry->is_regular_file(ignored) || entry->is_symlink(ignored))
      continue;
    std::ifstream file(entry->path(), std::ios::binary);
    // Reads the whole file and searches its raw bytes, so a value inside binary database or cache
    // files is still found.
    if (std::string{std::istreambuf_iterator<char>(file), {}}.find(needle) != std::string::npos)
      found.push_back(entry->path());
  }
  return found;
}

// The jar and the HTTP cache, which keeps a reply's Set-Cookie, go only into a runtime folder
// that is this user's alone and in memory, made there without following a link; anywhere else
// the cookies stay in memory and nothing is cached on disk.
TEST(SessionCookieEngine, CookieJarAndCacheGoOnlyIntoAPrivateRuntimeFolderInMemory) {
  namespace fs = std::filesystem;
  testing::StandinProcess standin(ORLITH_STANDIN_PATH, ORLITH_BINARY_DIR "/devcert");
  TemporaryDirectory disk;
  TemporaryDirectory memory(TemporaryDirectory::Backing::memory);
  // Creates the folder, or keeps an existing one, and sets its mode to owner-only (0700),
  // replacing any other bits.
  auto folder = [](const fs::path& path) {
    fs::create_directory(path);
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::replace);
    return path;
  };
  struct Row {
    const char* name;
    fs::path runtime;
    bool private_;
  };
  std::vector<Row> rows = {{"private, in memory", folder(memory.path() / "private"), true},
                           {"a link at orlith/", folder(memory.path() / "linked"), false}};
  const fs::path elsewhere = folder(memory.path() / "elsewhere");
  // The linked row's orlith entry points at `elsewhere`; the session must not build its folder
  // through it, which `elsewhere` staying empty shows.
  fs::create_directory_symlink(elsewhere, rows[1].runtime / "orlith");
  // The temporary folder, where it is on disk (it is in memory on some systems).
  struct statfs system {};
  // The on-disk row is added only when the temporary folder is neither tmpfs nor ramfs, so it does
  // not run where that folder lives in memory.
  if (statfs(disk.path().c_str(), &system) == 0 && system.f_type != TMPFS_MAGIC &&
      system.f_type != RAMFS_MAGIC)
    rows.push_back({"on disk", folder(disk.path() / "runtime"), false});
  // Another user's folder, where this user may give one away (as root).
  const fs::path foreign = folder(memory.path() / "foreign");
  // Giving the folder to the next user id needs privilege; when chown fails the row is simply not
  // added.
  if (chown(foreign.c_str(), geteuid() + 1, static_cast<gid_t>(-1)) == 0)
    rows.push_back({"another owner", foreign, false});

  for (std::size_t index = 0; index < rows.size(); ++index) {
    const Row& row = rows[index];
    SCOPED_TRACE(row.name);
    // Fresh data and cache folders for each row, which must never receive the cookie value.
    TemporaryDirectory lasting;
    WorkspaceNetworkSession::Configuration configuration;
    configuration.dataDirectory = lasting.path() / "data";
    configuration.cacheDirectory = lasting.path() / "cache";
    configuration.runtimeDirectory = row.runtime;
    configuration.pinnedCertificate = ORLITH_BINARY_DIR "/devcert/server.pem";
    configuration.pinnedHosts = {"127.0.0.1"};
    WorkspaceNetworkSession session(configuration);
    auto store = std::make_shared<WebKitCookieStore>(session.get());

    // A page's reply renews the session cookie, as a sliding session does.
    WorkspaceView view(session.get());
    ASSERT_TRUE(view.load(standin.origin() + "/app"));
    // Unique per row, e.g. "renewed-in-row-1" for the linked row, so a file left by an earlier row
    // cannot satisfy this row's search.
    const std::string value = "renewed-in-row-" + std::to_string(index);
    // A reply rule for the server: answer GET on the bootstrap path with 200, body {} and a
    // Set-Cookie renewing orlith_session for 7200 seconds.
    const std::string renewal =
        nlohmann::json{{"method", "GET"},
                       {"path", wire::kBootstrapPath},
                       {"status", 200},
                       {"body", "{}"},
                       {"setCookies",
                        {"orlith_session=" + value + "; Path=/; Secure; HttpOnly; Max-Age=7200"}}}
            .dump();
    // Posted from the page so it travels over the pinned session; renewal is JSON text, and
    // dumping it again as a JSON string makes it a quoted JavaScript string literal.
    ASSERT_EQ(view.run("const r = await fetch('/__standin/replies', {method: 'POST', body: " +
                       nlohmann::json(renewal).dump() + "}); return String(r.status);"),
              "204");
    // This load gets the configured reply, so the engine stores the renewed cookie before it is
    // read back.
    ASSERT_TRUE(view.load(standin.origin() + std::string(wire::kBootstrapPath)));
    const std::vector<HttpCookie> cookies = awaitOnLoop(store->allCookies());
    const HttpCookie* renewed = find(cookies, "orlith_session");
    ASSERT_TRUE(renewed);
    ASSERT_EQ(renewed->value, value);

    const fs::path jar = row.runtime / "orlith" / "web" / WebStorageLayout::kCookieJarName;
    if (row.private_) {
      // The jar is written in the background, so the test waits up to 10 s for a file beside the
      // jar to hold the value.
      EXPECT_TRUE(
          testing::spinUntil([&] { return !filesHolding(jar.parent_path(), value).empty(); }, 10s));
      EXPECT_TRUE(fs::exists(jar));
      // The cache keeps the reply with its Set-Cookie: what the other rows must not put on disk.
      EXPECT_TRUE(testing::spinUntil(
          [&] {
            return !filesHolding(jar.parent_path() / WebStorageLayout::kCacheFolderName, value)
                        .empty();
          },
          10s));
    } else {
      // Absence cannot be awaited, so the test lets 2 s of loop pass for any late write before
      // checking.
      testing::spinUntil([] { return false; }, 2s);
      EXPECT_FALSE(fs::exists(jar));
      EXPECT_THAT(filesHolding(row.runtime, value), ::testing::IsEmpty());
    }
    EXPECT_THAT(filesHolding(lasting.path(), value), ::testing::IsEmpty());
    EXPECT_THAT(filesHolding(elsewhere, value), ::testing::IsEmpty());
    // The folder behind the link stays untouched, not merely free of the value.
    EXPECT_TRUE(fs::is_empty(elsewhere));
  }
}

TEST(SessionCookieEngine, InstalledSecureCookieReachesTheServerAndItsRenewalIsNoticed) {
  testing::StandinProcess standin(ORLITH_STANDIN_PATH, ORLITH_BINARY_DIR "/devcert");
  TemporaryDirectory folder;
  WorkspaceNetworkSession::Configuration configuration;
  configuration.dataDirectory = folder.path() / "data";
  configuration.cacheDirectory = folder.path() / "cache";
  configuration.pinnedCertificate = ORLITH_BINARY_DIR "/devcert/server.pem";
  configuration.pinnedHosts = {"127.0.0.1"};
  WorkspaceNetworkSession session(configuration);
  auto store = std::make_shared<WebKitCookieStore>(session.get());
  const ServiceHosts hosts{standin.origin(), "orlith.example", "www.orlith.example"};
  SessionCookieCoordinator coordinator(hosts, std::make_shared<SystemClock>());

  // A stale session cookie and an unrelated theme cookie go in first, so the install must replace
  // the one and keep the other.
  awaitOnLoop(store->add(secureCookie("orlith_session", "stale", "127.0.0.1")));
  HttpCookie theme = secureCookie("orlith_theme", "dark", "127.0.0.1");
  theme.httpOnly = false;
  awaitOnLoop(store->add(theme));

  HttpCookie fresh = secureCookie("orlith_session", "fresh", "127.0.0.1");
  fresh.expires = std::chrono::system_clock::now() + 1h;
  // Given the session names and the store; the checks below show orlith_session now holds "fresh"
  // while orlith_theme is still there.
  awaitOnLoop(coordinator.installSessionCookie(fresh, kNames, store));
  const auto installed = awaitOnLoop(store->allCookies());
  ASSERT_TRUE(find(installed, "orlith_session"));
  EXPECT_EQ(find(installed, "orlith_session")->value, "fresh");
  EXPECT_TRUE(find(installed, "orlith_theme")) << "other cookies stay";

  std::vector<std::vector<HttpCookie>> reports;
  SessionCookieWatcher watcher(store, [&](const auto& cookies) { reports.push_back(cookies); });

  WorkspaceView view(session.get());
  const std::string bootstrap = standin.origin() + std::string(wire::kBootstrapPath);
  ASSERT_TRUE(view.load(bootstrap));
  // The page asks the server for the requests it recorded, and run() hands back that JSON text.
  auto requests = nlohmann::json::parse(
      view.run("const r = await fetch('/__standin/requests'); return await r.text();"));
  auto sent = cookieHeadersFor(requests, std::string(wire::kBootstrapPath));
  // Exactly one request reached the bootstrap path so far: the load above.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_THAT(sent.front(), ::testing::HasSubstr("orlith_session=fresh"));
  // Only the fresh value went out; the stale one was replaced, not kept beside it.
  EXPECT_THAT(sent.front(), ::testing::Not(::testing::HasSubstr("stale")));

  // The service renews the session cookie in its reply to the page.
  const std::string renewal =
      nlohmann::json{
          {"method", "GET"},
          {"path", wire::kBootstrapPath},
          {"status", 200},
          {"body", "{}"},
          {"setCookies", {"orlith_session=renewed; Path=/; Secure; HttpOnly; Max-Age=7200"}}}
          .dump();
  EXPECT_EQ(view.run("const r = await fetch('/__standin/replies', {method: 'POST', body: " +
                     nlohmann::json(renewal).dump() + "}); return String(r.status);"),
            "204");
  // Loading again gets the configured reply, whose Set-Cookie the engine stores and the watcher
  // then reports.
  ASSERT_TRUE(view.load(bootstrap));
  ASSERT_TRUE(testing::spinUntil(
      [&] {
        const HttpCookie* seen = reports.empty() ? nullptr : find(reports.back(), "orlith_session");
        return seen && seen->value == "renewed";
      },
      30s))
      << "the watcher reports the cookie the page's reply set";

  StoredCookie stored = StoredCookie::fromHttpCookie(fresh);
  // With the stored cookie still "fresh" and the watcher's newest list holding "renewed", the
  // expected decision is to adopt the renewed value.
  const auto decision =
      decideSessionCookieSync(stored, reports.back(), hosts, std::chrono::system_clock::now());
  EXPECT_EQ(decision.kind, SessionCookieSyncDecision::Kind::adopt);
  EXPECT_EQ(decision.value, "renewed");
}

}  // namespace
}  // namespace orlith
