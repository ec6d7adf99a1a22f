// The built app program itself, as a user starts it: keyboard commands reach its focused
// window (their effect read back from its preferences file), a second launch brings its window
// forward, and closing its last main window or Quit ends it; other processes on the
// session bus find no action or menu of it to call, yet still reach it to activate it and hand
// it links. The test session's
// private folders keep it away from the account's own data; the install decision goes to the
// no-op update port, so no Applications folder is touched.
#include <X11/Xatom.h>
#include <glib.h>
#include <gmock/gmock.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <httplib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <variant>

#include "OrlithBuildConfig.h"
#include "RealInput.h"
#include "RecordingBrowser.h"
#include "TestProcessServices.h"
#include "WorkspaceWindowFixture.h"
#include "XErrorTrap.h"
#include "app/AppDelegate.h"
#include "app/OrlithMacApp.h"
#include "app/WorkspaceCommands.h"
#include "base/BundleInfo.h"
#include "base/JsonFilePreferences.h"
#include "platform/secret/LibsecretSecretStore.h"
#include "session/SessionKeychain.h"
#include "signin/gtk/SignInAlert.h"
#include "support/TemporaryDirectory.h"
#include "workspace/surface/DownloadDestination.h"
#include "workspace/surface/WebStorageLayout.h"
#include "workspace/surface/gtk/DesktopSurfaceServices.h"
#include "workspace/surface/gtk/WorkspaceNetworkSession.h"
#include "workspace/surface/gtk/WorkspaceWebView.h"

// X last: its macros clash with the toolkit's C++ headers.
#include <X11/Xlib.h>
#include <gdk/x11/gdkx.h>

namespace orlith {
namespace {

using namespace std::chrono_literals;

constexpr const char* kProgram = ORLITH_BUNDLE_DIR "/Contents/MacOS/Orlith";

Display* xDisplay() {
  return gdk_x11_display_get_xdisplay(gdk_display_get_default());
}

// The program's mapped top-level windows. A window may go between the listing and the questions
// about it: its errors are trapped and it is left out.
std::vector<Window> windowsOf(GPid pid) {
  Display* display = xDisplay();
  testing::XErrorTrap trap;
  const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  std::vector<Window> result;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
    return result;
  for (unsigned int i = 0; i < count; ++i) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                           &items, &after, &data) == Success &&
        data && items == 1) {
      const auto owner = static_cast<GPid>(*reinterpret_cast<unsigned long*>(data));
      XWindowAttributes attributes;
      if (owner == pid && XGetWindowAttributes(display, children[i], &attributes) &&
          attributes.map_state == IsViewable)
        result.push_back(children[i]);
    }
    if (data)
      XFree(data);
  }
  if (children)
    XFree(children);
  return result;
}

std::string titleOf(Window window) {
  Display* display = xDisplay();
  testing::XErrorTrap trap;
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  std::string title;
  if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), 0, 1024,
                         False, XInternAtom(display, "UTF8_STRING", False), &type, &format, &items,
                         &after, &data) == Success &&
      data)
    title.assign(reinterpret_cast<const char*>(data), items);
  if (data)
    XFree(data);
  return title;
}

// Gives the window the keyboard focus; false when it is gone or does not take it. The program
// sees the focus change before any key sent after it.
bool focus(Window window) {
  Display* display = xDisplay();
  testing::XErrorTrap trap;
  XRaiseWindow(display, window);
  XSetInputFocus(display, window, RevertToParent, CurrentTime);
  return trap.end() == 0 && testing::spinUntil(
                                [&] {
                                  Window focused = 0;
                                  int revert = 0;
                                  XGetInputFocus(display, &focused, &revert);
                                  return focused == window;
                                },
                                5s);
}

void requestClose(Window window) {
  Display* display = xDisplay();
  testing::XErrorTrap trap;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
}

// The files under the home folder and the XDG data, config and cache folders (the keyring's own
// files aside) whose bytes contain `needle`.
std::set<std::filesystem::path> lastingFilesHolding(const std::string& needle) {
  namespace fs = std::filesystem;
  const fs::path keyrings = fs::path(g_get_user_data_dir()) / "keyrings";
  // A set: the XDG folders may lie under the home folder.
  std::set<fs::path> found;
  for (const char* variable : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
    const char* root = std::getenv(variable);
    std::error_code error;
    if (root == nullptr || !fs::is_directory(root, error))
      continue;
    for (fs::recursive_directory_iterator
             entry(root, fs::directory_options::skip_permission_denied, error),
         end;
         !error && entry != end; entry.increment(error)) {
      if (entry->path() == keyrings) {
        entry.disable_recursion_pending();
        continue;
      }
      // Files come and go while the web processes work: one that is gone holds nothing.
      std::error_code ignored;
      if (!entry->is_regular_file(ignored) || entry->is_symlink(ignored))
        continue;
      std::ifstream file(entry->path(), std::ios::binary);
      const std::string bytes{std::istreambuf_iterator<char>(file), {}};
      if (bytes.find(needle) != std::string::npos)
        found.insert(entry->path());
    }
  }
  return found;
}

// The program's objects on the session bus, by path, each with its interfaces' names.
std::map<std::string, std::vector<std::string>> busObjects(GDBusConnection* bus,
                                                           const std::string& name,
                                                           const std::string& path) {
  std::map<std::string, std::vector<std::string>> objects;
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, name.c_str(), path.c_str(), "org.freedesktop.DBus.Introspectable", "Introspect", nullptr,
      G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  if (!reply) {
    ADD_FAILURE() << path << ": " << error->message;
    g_error_free(error);
    return objects;
  }
  const gchar* xml = nullptr;
  g_variant_get(reply, "(&s)", &xml);
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(xml, nullptr);
  g_variant_unref(reply);
  if (!node)
    return objects;
  auto& interfaces = objects[path];
  for (GDBusInterfaceInfo** i = node->interfaces; i && *i; ++i)
    interfaces.push_back((*i)->name);
  for (GDBusNodeInfo** child = node->nodes; child && *child; ++child) {
    const std::string below = (path == "/" ? "" : path) + "/" + (*child)->path;
    objects.merge(busObjects(bus, name, below));
  }
  g_dbus_node_info_unref(node);
  return objects;
}

// Calls `method` of `interface` at `path`; the reply, or the error's text.
std::variant<GVariant*, std::string> busCall(GDBusConnection* bus, const std::string& path,
                                             const char* interface, const char* method,
                                             GVariant* parameters) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, OrlithMacApp::kApplicationId.data(), path.c_str(), interface, method, parameters,
      nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  if (reply)
    return reply;
  std::string message = error->message;
  g_error_free(error);
  return message;
}

// What the program stored, read from its file as it is now.
std::optional<PreferenceValue> stored(const std::string& key) {
  JsonFilePreferences file(JsonFilePreferences::defaultPath());
  return file.value(key);
}

// The program's accessible root as a screen reader reaches it: on the session's accessibility
// bus, under the name the program registered there, asked with the calls a reader makes.
class AccessibleRoot {
 public:
  AccessibleRoot() = default;
  AccessibleRoot(const AccessibleRoot&) = delete;
  AccessibleRoot& operator=(const AccessibleRoot&) = delete;
  ~AccessibleRoot() {
    if (bus_)
      g_object_unref(bus_);
  }

  // Waits until the program has registered its root; false when it has not within `timeout`.
  bool find(GPid pid, std::chrono::milliseconds timeout) {
    return testing::spinUntil([&] { return connect() && lookUp(pid); }, timeout);
  }

  // The count of windows it gives; nothing when it does not answer.
  std::optional<int> childCount() const {
    GVariant* reply = call(name_, kRootPath, "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", kAccessible, "ChildCount"), "(v)");
    if (!reply)
      return std::nullopt;
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    std::optional<int> count;
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_INT32))
      count = g_variant_get_int32(value);
    g_variant_unref(value);
    g_variant_unref(reply);
    return count;
  }

  // Whether it answers the question for the window at `index` with an object on the bus.
  bool answersChildAt(int index) const {
    GVariant* reply = call(name_, kRootPath, kAccessible, "GetChildAtIndex",
                           g_variant_new("(i)", index), "((so))");
    if (reply)
      g_variant_unref(reply);
    return reply != nullptr;
  }

 private:
  static constexpr const char* kRootPath = "/org/a11y/atspi/accessible/root";
  static constexpr const char* kAccessible = "org.a11y.atspi.Accessible";

  bool connect() {
    if (bus_)
      return true;
    GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!session)
      return false;
    GVariant* reply = g_dbus_connection_call_sync(
        session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr,
        G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr);
    g_object_unref(session);
    if (!reply)
      return false;
    const gchar* address = nullptr;
    g_variant_get(reply, "(&s)", &address);
    bus_ = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    g_variant_unref(reply);
    return bus_ != nullptr;
  }

  // The name among the registry's applications that belongs to `pid`.
  bool lookUp(GPid pid) {
    GVariant* children =
        call("org.a11y.atspi.Registry", kRootPath, kAccessible, "GetChildren", nullptr, "(a(so))");
    if (!children)
      return false;
    GVariantIter* iterator = nullptr;
    g_variant_get(children, "(a(so))", &iterator);
    const gchar* name = nullptr;
    const gchar* path = nullptr;
    while (name_.empty() && g_variant_iter_next(iterator, "(&s&o)", &name, &path)) {
      GVariant* owner =
          call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
               "GetConnectionUnixProcessID", g_variant_new("(s)", name), "(u)");
      if (!owner)
        continue;
      guint32 found = 0;
      g_variant_get(owner, "(u)", &found);
      g_variant_unref(owner);
      if (static_cast<GPid>(found) == pid)
        name_ = name;
    }
    g_variant_iter_free(iterator);
    g_variant_unref(children);
    return !name_.empty();
  }

  GVariant* call(const std::string& destination, const char* path, const char* interface,
                 const char* method, GVariant* parameters, const char* replyType) const {
    // A reader waits less; this bound only tells a late answer from none on a loaded machine.
    return g_dbus_connection_call_sync(bus_, destination.c_str(), path, interface, method,
                                       parameters, G_VARIANT_TYPE(replyType),
                                       G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr);
  }

  GDBusConnection* bus_ = nullptr;
  std::string name_;
};

// Types `text` on the keyboard, key by key.
void typeText(const std::string& text) {
  for (char character : text) {
    if (character == '@') {
      testing::pressKeys({XK_Shift_L}, XK_at);
      continue;
    }
    const char name[] = {character, 0};
    testing::pressKeys({}, character == '.'   ? XK_period
                           : character == '-' ? XK_minus
                                              : XStringToKeysym(name));
  }
}

class RealProgram : public testing::WorkspaceWindowFixture {
 protected:
  void TearDown() override {
    for (GPid pid : pids_) {
      if (!exited(pid)) {
        kill(pid, SIGTERM);
        if (!waitExit(pid, 5s)) {
          kill(pid, SIGKILL);
          waitExit(pid, 5s);
        }
      }
    }
    // A context again, with the program gone, so the fixture removes the session it kept.
    if (contextReleased_)
      launch();
    WorkspaceWindowFixture::TearDown();
  }

  // The output of the program and its web processes goes nowhere: a web process that outlives
  // the program must not hold the test's own output open.
  // `environment` null: the test's own.
  GPid run(char** environment = nullptr) {
    const char* argv[] = {kProgram, nullptr};
    GPid pid = 0;
    GError* error = nullptr;
    if (!g_spawn_async(
            nullptr, const_cast<char**>(argv), environment,
            static_cast<GSpawnFlags>(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDOUT_TO_DEV_NULL |
                                     G_SPAWN_STDERR_TO_DEV_NULL),
            nullptr, nullptr, &pid, &error)) {
      ADD_FAILURE() << error->message;
      g_error_free(error);
      return 0;
    }
    pids_.push_back(pid);
    return pid;
  }

  // While the program runs it is the only writer of its preferences file: this process's context
  // would write its own older copy of the whole file over the program's (when it saves a renewed
  // session, say), and the program's tab record would be gone.
  void releaseContext() {
    windows_.clear();
    context_.reset();
    contextReleased_ = true;
  }

  bool exited(GPid pid) {
    if (exitStatus_.count(pid))
      return true;
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      exitStatus_[pid] = status;
      return true;
    }
    return false;
  }

  bool waitExit(GPid pid, std::chrono::milliseconds timeout) {
    return testing::spinUntil([&] { return exited(pid); }, timeout);
  }

  std::optional<Window> waitWindow(GPid pid, std::chrono::milliseconds timeout = 60s) {
    std::optional<Window> found;
    testing::spinUntil(
        [&] {
          auto windows = windowsOf(pid);
          if (!windows.empty())
            found = windows.front();
          return found.has_value();
        },
        timeout);
    return found;
  }

  // The program loads its compiled-in origin: a stand-in listens there, its home page reporting
  // each first paint (and the names of the cookies it sent) into files of the test's own. The
  // stored session is the demo account's, under the program's own keyring service, and the tab
  // record starts empty.
  void startStandinAndSignIn() {
    const std::string origin = build::kServiceOrigin;
    setenv("ORLITH_STANDIN_PAINT_LOG", paintLog_.c_str(), 1);
    setenv("ORLITH_STANDIN_COOKIE_LOG", cookieLog_.c_str(), 1);
    appStandin_.emplace(ORLITH_STANDIN_PATH, ORLITH_BINARY_DIR "/devcert", 15s,
                        std::vector<std::string>{"--port", origin.substr(origin.rfind(':') + 1)});
    unsetenv("ORLITH_STANDIN_PAINT_LOG");
    unsetenv("ORLITH_STANDIN_COOKIE_LOG");
    keychainService_ = SessionKeychain::serviceFor(std::nullopt);
    launch(OrlithEnvironment(*Url::parse(origin)));
    signIn(testing::kDemoAccount);
    // This build is not in an Applications folder: the offer is answered before, as a user did.
    testing::desktopServices().preferences().setBoolean(AppDelegate::kDismissedReminderKey, true);
    testing::desktopServices().preferences().remove(WorkspaceCommands::kPageZoomKey);
    testing::desktopServices().preferences().remove(
        *WorkspaceTabRecoveryStore::recoveryKey(testing::kDemoAccount));
  }

  static std::vector<std::string> lines(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::vector<std::string> result;
    for (std::string line; std::getline(file, line);)
      result.push_back(line);
    return result;
  }
  std::size_t paints() const { return lines(paintLog_).size(); }
  // The cookie names each first paint's request carried, one entry a paint.
  std::vector<std::string> paintCookies() const { return lines(cookieLog_); }

  TemporaryDirectory scratch_;
  std::filesystem::path paintLog_ = scratch_.path() / "paint.log";
  std::filesystem::path cookieLog_ = scratch_.path() / "cookies.log";
  std::optional<testing::StandinProcess> appStandin_;

  std::vector<GPid> pids_;
  std::map<GPid, int> exitStatus_;
  bool contextReleased_ = false;
};

// The built program signing in through a provider, with the stand-in at its compiled-in origin,
// a recording browser, the real keyring and links sent as another program sends them, through
// the desktop's scheme handler.
class RealProgramSignIn : public RealProgram {
 protected:
  void SetUp() override {
    RealProgram::SetUp();
    const std::string origin = build::kServiceOrigin;
    setenv("ORLITH_STANDIN_PAINT_LOG", paintLog_.c_str(), 1);
    appStandin_.emplace(ORLITH_STANDIN_PATH, ORLITH_BINARY_DIR "/devcert", 15s,
                        std::vector<std::string>{"--port", origin.substr(origin.rfind(':') + 1)});
    unsetenv("ORLITH_STANDIN_PAINT_LOG");
    // The program starts signed out: what an earlier test left in the keyring goes.
    keychainService_ = SessionKeychain::serviceFor(std::nullopt);
    launch(OrlithEnvironment(*Url::parse(origin)));
    context_->sessionStore().signOut();
    ASSERT_TRUE(testing::spinUntil([&] { return !keyringSessionEmail(); }, 10s));
    testing::desktopServices().preferences().setBoolean(AppDelegate::kDismissedReminderKey, true);
    signInPoints();
  }
  void TearDown() override {
    RealProgram::TearDown();
    testing::desktopServices().preferences().remove(AppDelegate::kDismissedReminderKey);
  }

  // Where the program's window shows "Continue with Google", "Continue with email" and, on the
  // e-mail form, the password field: the same window made here, signed out, lays its sign-in view
  // out alike.
  void signInPoints() {
    MainWindow& window = openWindow();
    EXPECT_TRUE(testing::spinUntil(
        [&] { return window.signInView() && window.signInView()->get_mapped(); }, 10s));
    SignInView& view = *window.signInView();
    googleButton_ = pointOf(view.googleButton());
    emailButton_ = pointOf(view.emailButton());
    g_signal_emit_by_name(view.emailButton().gobj(), "clicked");
    EXPECT_TRUE(testing::spinUntil([&] { return view.passwordEntry().get_mapped(); }, 10s));
    testing::spinUntil([] { return false; }, 300ms);
    passwordField_ = pointOf(view.passwordEntry());
    windows_.clear();
  }

  // The centre of `widget` in its window.
  static std::pair<int, int> pointOf(Gtk::Widget& widget) {
    GtkNative* native = gtk_widget_get_native(widget.gobj());
    graphene_point_t centre =
        GRAPHENE_POINT_INIT(widget.get_width() / 2.0f, widget.get_height() / 2.0f);
    graphene_point_t inNative{};
    EXPECT_TRUE(gtk_widget_compute_point(widget.gobj(), GTK_WIDGET(native), &centre, &inNative));
    double offsetX = 0, offsetY = 0;
    gtk_native_get_surface_transform(native, &offsetX, &offsetY);
    return {static_cast<int>(inNative.x + offsetX), static_cast<int>(inNative.y + offsetY)};
  }

  std::optional<std::string> keyringSessionEmail() const {
    auto secrets = std::make_shared<LibsecretSecretStore>(
        AppIdentity::fromBundle(BundleInfo::main()).bundleIdentifier);
    SessionKeychain keychain(secrets, keychainService_);
    SecretReadResult result = secrets->read(keychain.key());
    if (result.kind != SecretReadResult::Kind::data)
      return std::nullopt;
    return StoredSession::decode(result.data).email;
  }

  std::unique_ptr<httplib::SSLClient> appStandinClient() const {
    auto client = std::make_unique<httplib::SSLClient>("127.0.0.1", appStandin_->port());
    client->enable_server_certificate_verification(false);
    client->set_read_timeout(10, 0);
    return client;
  }
  // A hand-off for the account, minted at the service as any of its users can.
  std::string handoffToken(const std::string& email) const {
    auto reply = appStandinClient()->Post(
        "/__standin/handoff", nlohmann::json{{"email", email}}.dump(), "application/json");
    return reply ? nlohmann::json::parse(reply->body).value("token", "") : "";
  }
  int requestsTo(const std::string& path) const {
    auto reply = appStandinClient()->Get("/__standin/requests");
    int count = 0;
    if (reply)
      for (const auto& request : nlohmann::json::parse(reply->body))
        count += request.value("path", "") == path;
    return count;
  }

  // Sends the link as any program can: through the desktop's handler of the app's scheme.
  void openLink(const std::string& link) {
    const char* argv[] = {"gio", "open", link.c_str(), nullptr};
    GPid pid = 0;
    GError* error = nullptr;
    ASSERT_TRUE(
        g_spawn_async(nullptr, const_cast<char**>(argv), nullptr,
                      static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                                               G_SPAWN_STDOUT_TO_DEV_NULL),
                      nullptr, nullptr, &pid, &error))
        << error->message;
    pids_.push_back(pid);
    ASSERT_TRUE(waitExit(pid, 20s));
    EXPECT_TRUE(WIFEXITED(exitStatus_[pid]) && WEXITSTATUS(exitStatus_[pid]) == 0);
  }
  std::string callback(const std::string& token) { return "orlith://auth/callback?token=" + token; }

  std::optional<Window> windowTitled(GPid pid, const std::string& title,
                                     std::chrono::milliseconds timeout = 30s) {
    std::optional<Window> found;
    testing::spinUntil(
        [&] {
          for (Window window : windowsOf(pid)) {
            if (titleOf(window) == title)
              found = window;
          }
          return found.has_value();
        },
        timeout);
    return found;
  }

  void pressGoogle(Window window) {
    // Laid out and drawn before the click.
    testing::spinUntil([] { return false; }, 1500ms);
    testing::clickInWindow(window, googleButton_.first, googleButton_.second);
  }

  std::pair<int, int> googleButton_;
  std::pair<int, int> emailButton_;
  std::pair<int, int> passwordField_;
  testing::RecordingBrowser browser_;
};

TEST_F(RealProgram, KeysReachTheWindowALaunchHandsOverAndTheLastWindowsCloseQuits) {
  startStandinAndSignIn();
  // The first-paint reports, each the monotonic clock's nanoseconds when it came.
  auto paintTimes = [&] {
    std::ifstream file(paintLog_);
    std::vector<long long> times;
    for (std::string line; std::getline(file, line);)
      times.push_back(std::stoll(line));
    return times;
  };
  auto paints = [&] { return paintTimes().size(); };
  const std::string recovery = *WorkspaceTabRecoveryStore::recoveryKey(testing::kDemoAccount);
  // The tabs of the program's window, from the recovery record it keeps in its file.
  auto tabCount = [&]() -> std::size_t {
    auto value = stored(recovery);
    auto* data = value ? std::get_if<PreferenceData>(&*value) : nullptr;
    if (!data)
      return 0;
    auto json = nlohmann::json::parse(data->begin(), data->end(), nullptr, false);
    if (!json.is_object() || !json["windows"].is_array() || json["windows"].empty())
      return 0;
    return json["windows"][0]["urls"].size();
  };
  auto zoomIs = [](double zoom) {
    return [zoom] { return stored(WorkspaceCommands::kPageZoomKey) == PreferenceValue(zoom); };
  };

  releaseContext();
  const GPid app = run();
  auto window = waitWindow(app);
  ASSERT_TRUE(window);
  // The stored session is restored and the window's tabs are saved once prepared.
  ASSERT_TRUE(testing::spinUntil([&] { return tabCount() == 1; }, 60s));
  // Its page is shown; the selected tab's page has the keyboard focus.
  ASSERT_TRUE(testing::spinUntil([&] { return paints() == 1; }, 60s));

  // Each key's effect, read back from the program's file. Other tests' windows share the
  // display: the program's window takes the focus before each key.
  struct KeyStep {
    const char* name;
    testing::KeySymbol key;
    std::function<bool()> done;
  };
  const KeyStep keySteps[] = {
      {"Ctrl+T opens a tab", XK_t, [&] { return tabCount() == 2; }},
      {"Ctrl+W closes it", XK_w, [&] { return tabCount() == 1; }},
      {"Ctrl+= zooms in", XK_equal, zoomIs(1.1)},
      {"Ctrl+0 resets the zoom", XK_0, zoomIs(1.0)},
  };
  for (const KeyStep& step : keySteps) {
    ASSERT_TRUE(focus(*window)) << step.name;
    testing::pressControl(step.key);
    ASSERT_TRUE(testing::spinUntil(step.done, 10s)) << step.name;
  }

  // The reload paints once more, after the key; the closed tab's page may have reported before.
  ASSERT_TRUE(focus(*window));
  const long long reloadPressed = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                      std::chrono::steady_clock::now().time_since_epoch())
                                      .count();
  testing::pressControl(XK_r);
  auto paintsAfterReload = [&] {
    const auto times = paintTimes();
    return std::count_if(times.begin(), times.end(),
                         [&](long long time) { return time > reloadPressed; });
  };
  ASSERT_TRUE(testing::spinUntil([&] { return paintsAfterReload() >= 1; }, 20s)) << "reloaded";
  EXPECT_EQ(paintsAfterReload(), 1);

  // A further launch hands over to the running one, brings its window forward and opens no
  // other.
  const GPid second = run();
  ASSERT_TRUE(waitExit(second, 20s));
  EXPECT_TRUE(WIFEXITED(exitStatus_[second]) && WEXITSTATUS(exitStatus_[second]) == 0);
  // The handover ends once the running one has taken it; a window it made would be mapped by
  // now or within this grace, which only lets a wrong window show (load cannot make it fail).
  EXPECT_FALSE(testing::spinUntil([&] { return windowsOf(app).size() > 1; }, 1s));
  EXPECT_EQ(windowsOf(app).size(), 1u);

  // Closing the last main window quits, though Settings is open.
  ASSERT_TRUE(focus(*window));
  testing::pressControl(XK_comma);
  ASSERT_TRUE(testing::spinUntil([&] { return windowsOf(app).size() == 2; }, 10s))
      << "Settings opens";
  requestClose(*window);
  ASSERT_TRUE(waitExit(app, 20s)) << "the program outlives its last main window";
  EXPECT_TRUE(WIFEXITED(exitStatus_[app]) && WEXITSTATUS(exitStatus_[app]) == 0);

  // Quit ends it too.
  const GPid again = run();
  window = waitWindow(again);
  ASSERT_TRUE(window);
  ASSERT_TRUE(focus(*window));
  testing::pressControl(XK_q);
  ASSERT_TRUE(waitExit(again, 20s));
  EXPECT_TRUE(WIFEXITED(exitStatus_[again]) && WEXITSTATUS(exitStatus_[again]) == 0);
  testing::desktopServices().preferences().remove(AppDelegate::kDismissedReminderKey);
}

TEST_F(RealProgramSignIn, ALinkFromAnotherProgramKeepsNothingUntilThePersonAgrees) {
  const GPid app = run();
  auto window = waitWindow(app);
  ASSERT_TRUE(window);
  pressGoogle(*window);
  ASSERT_TRUE(testing::spinUntil([&] { return !browser_.firstOpened().empty(); }, 30s));
  ASSERT_TRUE(windowTitled(app, "accounts.google.com"));

  // While the person is in the browser, another program sends a link for its own account.
  openLink(callback(handoffToken("stranger@orlith.test")));
  auto question = windowTitled(app, "Sign in as stranger@orlith.test?");
  ASSERT_TRUE(question) << "the account is not asked about";
  EXPECT_FALSE(keyringSessionEmail());
  EXPECT_EQ(paints(), 0u) << "a workspace was shown";

  // A key already on its way, here Enter within the first second, answers Cancel: that session
  // ends at the service, nothing is kept, the attempt waits on.
  focus(*question);
  testing::pressKeys({}, XK_Return);
  ASSERT_TRUE(testing::spinUntil([&] { return requestsTo("/api/auth/logout") == 1; }, 20s));
  EXPECT_TRUE(windowTitled(app, "accounts.google.com", 10s)) << "the waiting sheet is back";
  EXPECT_FALSE(keyringSessionEmail());
  EXPECT_EQ(paints(), 0u);

  // The person's own callback still completes, once they press Continue on purpose: after the
  // guard time, the focus moved to it and Space.
  openLink(callback(handoffToken(testing::kDemoAccount)));
  question = windowTitled(app, std::string("Sign in as ") + testing::kDemoAccount + "?");
  ASSERT_TRUE(question);
  focus(*question);
  testing::spinUntil([] { return false; }, SignInAlert::kGuardTime + 500ms);
  testing::pressKeys({}, XK_Tab);
  testing::pressKeys({}, XK_space);
  EXPECT_TRUE(testing::spinUntil(
      [&] { return keyringSessionEmail() == std::optional<std::string>(testing::kDemoAccount); },
      30s));
  EXPECT_TRUE(testing::spinUntil([&] { return paints() >= 1; }, 30s));
}

// Each window the program opens, opened and closed as a person does; then a screen reader asks
// the program's accessible root for every window it counted while that one was open, as it does
// while it still holds an index it read then. GTK 4.8 answers an index past the shown windows
// with the last window it keeps: one only hidden has no address on the bus, and answering with
// it crashes the program.
TEST_F(RealProgramSignIn, AScreenReaderAsksForEveryWindowItCountedAfterEachClosesAndIsAnswered) {
  // The install offer comes at the start; the program is on the accessibility bus.
  testing::desktopServices().preferences().remove(AppDelegate::kDismissedReminderKey);
  std::unique_ptr<gchar*, decltype(&g_strfreev)> environment(
      g_environ_unsetenv(g_get_environ(), "GTK_A11Y"), &g_strfreev);
  const GPid app = run(environment.get());
  auto window = windowTitled(app, "Orlith", 60s);
  ASSERT_TRUE(window);
  AccessibleRoot root;
  ASSERT_TRUE(root.find(app, 60s)) << "the program is not on the accessibility bus";

  const auto isOpen = [&](Window shown) {
    const auto windows = windowsOf(app);
    return std::find(windows.begin(), windows.end(), shown) != windows.end();
  };
  // `open` shows a window and gives it; `close` closes it.
  const auto askAfterClosing = [&](const char* name,
                                   const std::function<std::optional<Window>()>& open,
                                   const std::function<void(Window)>& close) {
    // Each step starts where the one before left the program.
    if (HasFatalFailure())
      return;
    SCOPED_TRACE(name);
    const std::optional<Window> shown = open();
    ASSERT_TRUE(shown) << "it did not open";
    int counted = 0;
    ASSERT_TRUE(testing::spinUntil(
        [&] {
          counted = root.childCount().value_or(0);
          return counted >= 2;
        },
        10s))
        << "the root does not count it";
    close(*shown);
    ASSERT_TRUE(testing::spinUntil([&] { return !isOpen(*shown); }, 10s)) << "it did not close";
    for (int index = 0; index < counted; ++index)
      EXPECT_TRUE(root.answersChildAt(index)) << "no answer for window " << index;
    // Still there and answering after them.
    ASSERT_TRUE(root.childCount()) << "the program no longer answers";
    ASSERT_FALSE(exited(app)) << "the program ended";
  };
  const auto escape = [](Window shown) {
    ASSERT_TRUE(focus(shown));
    testing::pressKeys({}, XK_Escape);
  };
  const auto closeButton = [](Window shown) { requestClose(shown); };

  askAfterClosing(
      "the install offer",
      [&]() -> std::optional<Window> {
        std::optional<Window> offer;
        testing::spinUntil(
            [&] {
              for (Window other : windowsOf(app))
                if (other != *window)
                  offer = other;
              return offer.has_value();
            },
            30s);
        return offer;
      },
      escape);
  askAfterClosing(
      "Settings",
      [&] {
        EXPECT_TRUE(focus(*window));
        testing::pressControl(XK_comma);
        return windowTitled(app, "Settings");
      },
      escape);
  // Help ▸ About Orlith, from the hidden menu bar: Help is the last menu, left of the first, and
  // About its third item.
  askAfterClosing(
      "About",
      [&] {
        EXPECT_TRUE(focus(*window));
        for (testing::KeySymbol key : {XK_F10, XK_Left, XK_Down, XK_Down, XK_Return}) {
          testing::pressKeys({}, key);
          // Each menu opens before the next key moves on from it.
          testing::spinUntil([] { return false; }, 500ms);
        }
        return windowTitled(app, "Settings");
      },
      closeButton);

  // While a provider sign-in waits, another program's link brings the account question over the
  // waiting sheet.
  ASSERT_FALSE(HasFatalFailure());
  pressGoogle(*window);
  ASSERT_TRUE(windowTitled(app, "accounts.google.com"));
  askAfterClosing(
      "the account question",
      [&] {
        openLink(callback(handoffToken("stranger@orlith.test")));
        return windowTitled(app, "Sign in as stranger@orlith.test?");
      },
      closeButton);
  // The sheet is shown again once the question is answered.
  askAfterClosing(
      "the provider's waiting sheet", [&] { return windowTitled(app, "accounts.google.com"); },
      closeButton);

  // A wrong password brings the alert; the right one the two-factor sheet.
  askAfterClosing(
      "the alert",
      [&] {
        EXPECT_TRUE(focus(*window));
        testing::clickInWindow(*window, emailButton_.first, emailButton_.second);
        testing::spinUntil([] { return false; }, 1000ms);
        typeText("two-factor@orlith.test");
        testing::pressKeys({}, XK_Tab);
        typeText("wrong-password");
        testing::pressKeys({}, XK_Return);
        return windowTitled(app, "Something went wrong");
      },
      closeButton);
  askAfterClosing(
      "the two-factor sheet",
      [&] {
        EXPECT_TRUE(focus(*window));
        testing::clickInWindow(*window, passwordField_.first, passwordField_.second);
        testing::pressControl(XK_a);
        typeText("orlith-demo");
        testing::pressKeys({}, XK_Return);
        return windowTitled(app, "Two-factor authentication");
      },
      closeButton);
}

TEST_F(RealProgramSignIn, ClosingTheWindowWhileAProviderSignInStartsEndsIt) {
  // The service answers the start slowly, so the window is gone before the answer comes.
  appStandinClient()->Post(
      "/__standin/replies",
      nlohmann::json{
          {"path", "/api/auth/provider"},
          {"body", nlohmann::json{{"ok", true},
                                  {"redirectTo", "https://accounts.google.com/o/oauth2/v2/auth"}}
                       .dump()},
          {"delayMs", 3000}}
          .dump(),
      "application/json");
  const GPid app = run();
  auto window = waitWindow(app);
  ASSERT_TRUE(window);
  // A second window keeps the program running when the first closes.
  ASSERT_TRUE(focus(*window));
  testing::pressControl(XK_n);
  ASSERT_TRUE(testing::spinUntil([&] { return windowsOf(app).size() == 2; }, 20s));
  pressGoogle(*window);
  requestClose(*window);
  ASSERT_TRUE(testing::spinUntil([&] { return windowsOf(app).size() == 1; }, 10s));
  ASSERT_TRUE(testing::spinUntil([&] { return requestsTo("/api/auth/provider") == 1; }, 10s))
      << "the start was not sent";

  // The answer comes: nothing opens, no sheet stands alone.
  testing::spinUntil([] { return false; }, 5s);
  EXPECT_EQ(browser_.firstOpened(), "");
  EXPECT_EQ(windowsOf(app).size(), 1u);
  EXPECT_FALSE(windowTitled(app, "accounts.google.com", 1s));

  // A later callback signs nothing in.
  openLink(callback(handoffToken(testing::kDemoAccount)));
  testing::spinUntil([] { return false; }, 3s);
  EXPECT_FALSE(keyringSessionEmail());
  EXPECT_EQ(requestsTo("/api/auth/native/consume"), 0);
  EXPECT_EQ(paints(), 0u);
  EXPECT_FALSE(exited(app));
}

TEST_F(RealProgram, AStagingFolderAKilledRunLeftIsGoneOnceTheNextStartsWindowIsUp) {
  const std::filesystem::path downloads = WorkspaceWebView::userDownloadsFolder();
  ASSERT_TRUE(downloads.string().starts_with(std::string(g_get_home_dir()) + "/"))
      << downloads << ": the test names no Downloads folder of its own";
  // What a run killed mid-download leaves: its folder, the mark and part of the payload.
  const auto left = downloads / (std::string(DownloadDestination::kStagingPrefix) +
                                 "0E6C2C1A-6F0B-4C55-9E57-2E0A3D5B7C10");
  std::filesystem::create_directories(left);
  std::ofstream(left / DownloadDestination::kInProgressMarker).flush();
  std::ofstream(left / DownloadDestination::kPayloadName) << "part of a download";
  releaseContext();
  const GPid app = run();
  ASSERT_TRUE(waitWindow(app));
  EXPECT_TRUE(testing::spinUntil([&] { return !std::filesystem::exists(left); }, 30s));
}

// A FIFO where the preferences file should be is read as a damaged file, without waiting for a
// writer: the window comes up as at any start.
TEST_F(RealProgram, AFifoInThePreferencesFilesPlaceStillGivesAWindow) {
  namespace fs = std::filesystem;
  const fs::path file = JsonFilePreferences::defaultPath();
  const fs::path kept = file.parent_path() / "kept-by-the-test.json";
  releaseContext();
  const bool hadFile = fs::exists(file);
  if (hadFile)
    fs::rename(file, kept);
  fs::create_directories(file.parent_path());
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  const GPid app = run();
  EXPECT_TRUE(waitWindow(app));
  kill(app, SIGTERM);
  EXPECT_TRUE(waitExit(app, 10s));
  // The test's own context writes to the file again once the program is gone.
  fs::remove(file);
  fs::remove(file.parent_path() / "preferences.json.corrupt");
  if (hadFile)
    fs::rename(kept, file);
}

TEST_F(RealProgram, SessionCookieStaysOffDiskAndTheSessionOutlivesRestartsAndANewRuntimeFolder) {
  startStandinAndSignIn();
  const std::string value = context_->sessionStore().currentSession()->cookie.value;
  // The jar where earlier versions kept cookies, session cookie included.
  const auto legacyJar = std::filesystem::path(g_get_user_data_dir()) / "orlith" / "web" /
                         WebStorageLayout::kCookieJarName;
  std::filesystem::create_directories(legacyJar.parent_path());
  const std::vector<std::string> legacyFiles = {legacyJar.string(), legacyJar.string() + "-journal",
                                                legacyJar.string() + "-wal"};
  for (const auto& file : legacyFiles)
    std::ofstream(file) << "orlith_session=" << value;
  // The disk cache where earlier versions kept replies, their Set-Cookie headers included.
  const auto legacyCache = std::filesystem::path(g_get_user_cache_dir()) / "orlith" / "web" /
                           WebStorageLayout::kEngineCacheName;
  std::filesystem::create_directories(legacyCache / "Records");
  std::ofstream(legacyCache / "Records" / "reply") << "Set-Cookie: orlith_session=" << value;
  // The program's runtime folder, private as a login session's is; then a new one, as after
  // logging out or a restart of the machine.
  TemporaryDirectory firstRuntime(TemporaryDirectory::Backing::memory);
  TemporaryDirectory secondRuntime(TemporaryDirectory::Backing::memory);
  auto environmentWith = [](const TemporaryDirectory& runtime) {
    return std::unique_ptr<gchar*, decltype(&g_strfreev)>(
        g_environ_setenv(g_get_environ(), "XDG_RUNTIME_DIR", runtime.path().c_str(), TRUE),
        &g_strfreev);
  };
  auto firstEnvironment = environmentWith(firstRuntime);
  auto secondEnvironment = environmentWith(secondRuntime);
  const auto runtimeJar =
      std::optional(firstRuntime.path() / "orlith" / "web" / WebStorageLayout::kCookieJarName);
  auto jarHoldsValue = [&] {
    std::ifstream file(*runtimeJar, std::ios::binary);
    return std::string{std::istreambuf_iterator<char>(file), {}}.find(value) != std::string::npos;
  };
  auto hasCookie = [](const std::string& names, const std::string& name) {
    return (" " + names).find(" " + name + " ") != std::string::npos;
  };

  // Signed in: the page is shown with the keyring's session, whose cookie lives in the jar under
  // the runtime folder and in no lasting file; the old jar and the old cache are gone.
  GPid app = run(firstEnvironment.get());
  ASSERT_TRUE(waitWindow(app));
  ASSERT_TRUE(testing::spinUntil([&] { return paintCookies().size() == 1; }, 30s));
  EXPECT_TRUE(hasCookie(paintCookies()[0], "orlith_session")) << paintCookies()[0];
  EXPECT_FALSE(hasCookie(paintCookies()[0], "standin_visit"));
  for (const auto& file : legacyFiles)
    EXPECT_FALSE(std::filesystem::exists(file)) << file;
  EXPECT_FALSE(std::filesystem::exists(legacyCache));
  EXPECT_TRUE(testing::spinUntil(jarHoldsValue, 10s)) << *runtimeJar;
  EXPECT_THAT(lastingFilesHolding(value), ::testing::IsEmpty());

  // Killed outright: still in no lasting file.
  kill(app, SIGKILL);
  ASSERT_TRUE(waitExit(app, 10s));
  EXPECT_THAT(lastingFilesHolding(value), ::testing::IsEmpty());

  // Started again: signed in without a sign-in, and the page's own cookie from the first run is
  // still there.
  app = run(firstEnvironment.get());
  ASSERT_TRUE(waitWindow(app));
  ASSERT_TRUE(testing::spinUntil([&] { return paintCookies().size() == 2; }, 30s));
  EXPECT_TRUE(hasCookie(paintCookies()[1], "orlith_session")) << paintCookies()[1];
  EXPECT_TRUE(hasCookie(paintCookies()[1], "standin_visit")) << paintCookies()[1];
  kill(app, SIGTERM);
  ASSERT_TRUE(waitExit(app, 20s));

  // With a new runtime folder the keyring still signs the workspace in, and the page's other
  // cookies are gone.
  app = run(secondEnvironment.get());
  ASSERT_TRUE(waitWindow(app));
  ASSERT_TRUE(testing::spinUntil([&] { return paintCookies().size() == 3; }, 30s));
  EXPECT_TRUE(hasCookie(paintCookies()[2], "orlith_session")) << paintCookies()[2];
  EXPECT_FALSE(hasCookie(paintCookies()[2], "standin_visit")) << paintCookies()[2];
  EXPECT_THAT(lastingFilesHolding(value), ::testing::IsEmpty());
  kill(app, SIGTERM);
  ASSERT_TRUE(waitExit(app, 20s));
  testing::desktopServices().preferences().remove(AppDelegate::kDismissedReminderKey);
}

// The workspace page's reply renews the session cookie, as a sliding session does: the engine's
// cache keeps that reply's headers, so it lives with the jar in the runtime folder, in memory.
TEST_F(RealProgram, ARenewingPageReplyLeavesTheSessionCookieInNoLastingFileAfterAKill) {
  startStandinAndSignIn();
  const std::string value = context_->sessionStore().currentSession()->cookie.value;
  httplib::SSLClient standin("127.0.0.1", appStandin_->port());
  standin.enable_server_certificate_verification(false);
  standin.set_read_timeout(10, 0);
  auto renewal = standin.Post("/__standin/page-renewal", R"({"renew": true})", "application/json");
  ASSERT_TRUE(renewal && renewal->status == 204);

  releaseContext();
  const GPid app = run();
  auto window = waitWindow(app);
  ASSERT_TRUE(window);
  ASSERT_TRUE(testing::spinUntil([&] { return paints() == 1; }, 60s));
  // Browsing: a new tab and a reload, each page reply renewing the cookie again.
  ASSERT_TRUE(focus(*window));
  testing::pressControl(XK_t);
  ASSERT_TRUE(testing::spinUntil([&] { return paints() == 2; }, 30s));
  ASSERT_TRUE(focus(*window));
  testing::pressControl(XK_r);
  ASSERT_TRUE(testing::spinUntil([&] { return paints() == 3; }, 30s));
  // The cache writes its entries a moment after the replies.
  testing::spinUntil([] { return false; }, 3s);

  kill(app, SIGKILL);
  ASSERT_TRUE(waitExit(app, 10s));
  EXPECT_THAT(lastingFilesHolding(value), ::testing::IsEmpty());
  const auto runtimeWeb = std::filesystem::path(std::getenv("XDG_RUNTIME_DIR")) / "orlith" / "web";
  // The renewing replies were cached, with their Set-Cookie, in the runtime folder.
  bool cached = false;
  std::error_code error;
  for (std::filesystem::recursive_directory_iterator
           entry(runtimeWeb / WebStorageLayout::kCacheFolderName, error),
       end;
       !error && entry != end && !cached; entry.increment(error)) {
    std::error_code ignored;
    if (!entry->is_regular_file(ignored))
      continue;
    std::ifstream file(entry->path(), std::ios::binary);
    cached = std::string{std::istreambuf_iterator<char>(file), {}}.find(value) != std::string::npos;
  }
  EXPECT_TRUE(cached);
  testing::desktopServices().preferences().remove(AppDelegate::kDismissedReminderKey);
}

TEST_F(RealProgram, OtherProcessesFindNoActionOrMenuOnTheBusYetActivateAndOpenReachIt) {
  const std::string origin = build::kServiceOrigin;
  testing::StandinProcess appStandin(ORLITH_STANDIN_PATH, ORLITH_BINARY_DIR "/devcert", 15s,
                                     {"--port", origin.substr(origin.rfind(':') + 1)});
  keychainService_ = SessionKeychain::serviceFor(std::nullopt);
  launch(OrlithEnvironment(*Url::parse(origin)));
  signIn(testing::kDemoAccount);
  testing::desktopServices().preferences().setBoolean(AppDelegate::kDismissedReminderKey, true);
  const std::string recovery = *WorkspaceTabRecoveryStore::recoveryKey(testing::kDemoAccount);
  testing::desktopServices().preferences().remove(recovery);
  auto tabsSaved = [&] { return stored(recovery).has_value(); };

  const GPid app = run();
  ASSERT_TRUE(waitWindow(app));
  // Signed in, its window's tabs saved: every command of the menu would act now.
  ASSERT_TRUE(testing::spinUntil(tabsSaved, 30s));

  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  ASSERT_NE(bus, nullptr);
  std::string root = "/" + std::string(OrlithMacApp::kApplicationId);
  std::replace(root.begin(), root.end(), '.', '/');
  const auto objects = busObjects(bus, OrlithMacApp::kApplicationId.data(), root);
  ASSERT_TRUE(objects.count(root)) << "the application is on the bus";
  for (const auto& [path, interfaces] : objects) {
    EXPECT_THAT(interfaces, ::testing::Not(::testing::Contains("org.gtk.Menus"))) << path;
    if (std::find(interfaces.begin(), interfaces.end(), "org.gtk.Actions") == interfaces.end())
      continue;
    auto described = busCall(bus, path, "org.gtk.Actions", "DescribeAll", nullptr);
    ASSERT_TRUE(std::holds_alternative<GVariant*>(described)) << path;
    GVariant* reply = std::get<GVariant*>(described);
    GVariant* actions = g_variant_get_child_value(reply, 0);
    GCharPtr text(g_variant_print(actions, FALSE));
    EXPECT_EQ(g_variant_n_children(actions), 0u) << path << " lists " << text.get();
    g_variant_unref(actions);
    g_variant_unref(reply);
  }

  // Each command of the menu, asked for at the application and at a window's path, is refused
  // and does nothing.
  const char* commands[] = {"quit",   "sign-out",   "new-window", "preferences",
                            "about",  "help",       "new-tab",    "close-tab",
                            "reload", "fullscreen", "appearance", "check-for-updates"};
  for (const char* command : commands) {
    for (const std::string& path : {root, root + "/window/1"}) {
      auto answer = busCall(bus, path, "org.gtk.Actions", "Activate",
                            g_variant_new("(sava{sv})", command, nullptr, nullptr));
      EXPECT_TRUE(std::holds_alternative<std::string>(answer)) << path << " " << command;
      if (auto* reply = std::get_if<GVariant*>(&answer))
        g_variant_unref(*reply);
    }
  }
  testing::spinUntil([] { return false; }, 2s);
  EXPECT_FALSE(exited(app));
  EXPECT_EQ(windowsOf(app).size(), 1u);
  EXPECT_TRUE(tabsSaved()) << "still signed in";

  // Activate brings its window forward over another; a link handed over with Open does too.
  auto window = waitWindow(app, 5s);
  ASSERT_TRUE(window);
  Gtk::Window other;
  other.set_default_size(320, 240);
  testing::presentAndWait(other.gobj());
  const Window otherWindow = gdk_x11_surface_get_xid(other.get_surface()->gobj());
  // Whether the program's window lies above the other in the stacking order.
  auto programOnTop = [&] {
    testing::XErrorTrap trap;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(xDisplay(), DefaultRootWindow(xDisplay()), &root, &parent, &children, &count))
      return false;
    const std::vector<Window> stack(children, children + count);
    XFree(children);
    const auto program = std::find(stack.begin(), stack.end(), *window);
    const auto others = std::find(stack.begin(), stack.end(), otherWindow);
    return program != stack.end() && others != stack.end() && program > others;
  };
  auto raiseOther = [&] {
    XRaiseWindow(xDisplay(), otherWindow);
    XSync(xDisplay(), False);
    ASSERT_TRUE(testing::spinUntil([&] { return !programOnTop(); }, 5s));
  };
  raiseOther();
  auto activated =
      busCall(bus, root, "org.gtk.Application", "Activate", g_variant_new("(a{sv})", nullptr));
  ASSERT_TRUE(std::holds_alternative<GVariant*>(activated)) << std::get<std::string>(activated);
  g_variant_unref(std::get<GVariant*>(activated));
  EXPECT_TRUE(testing::spinUntil(programOnTop, 20s)) << "activated";
  raiseOther();
  const char* links[] = {"orlith://auth/callback?token=unasked", nullptr};
  auto opened = busCall(bus, root, "org.gtk.Application", "Open",
                        g_variant_new("(^assa{sv})", links, "", nullptr));
  ASSERT_TRUE(std::holds_alternative<GVariant*>(opened)) << std::get<std::string>(opened);
  g_variant_unref(std::get<GVariant*>(opened));
  EXPECT_TRUE(testing::spinUntil(programOnTop, 20s)) << "handed a link";
  EXPECT_EQ(windowsOf(app).size(), 1u);
  other.destroy();
  EXPECT_TRUE(tabsSaved()) << "an unasked callback signs nothing in or out";
  g_object_unref(bus);
  testing::desktopServices().preferences().remove(AppDelegate::kDismissedReminderKey);
}

}  // namespace
}  // namespace orlith
