// The whole update road on the real programs, as a person meets it: the test copy of the bundle
// (the app, the installer service and the updater, each knowing only the test tree it lies in)
// is installed in the tree's Applications folder or left in its Downloads folder, the stand-in
// at the build's origin publishes a release that the build sealed and signed, and the test
// follows the indicator and the panel over the accessibility bus, clicks where a person clicks,
// and waits for the new copy to come up. Nothing outside the tree is installed or replaced.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>

#include "AccessibleTree.h"
#include "OrlithBuildConfig.h"
#include "ReleaseBuilder.h"
#include "SealingKey.h"
#include "base/BundleInfo.h"
#include "base/Json.h"
#include "platform/secret/LibsecretSecretStore.h"
#include "session/OrlithAuthClient.h"
#include "session/SessionKeychain.h"
#include "support/ForkedProcess.h"
#include "support/PrivateSessionBus.h"
#include "support/ProcessTable.h"
#include "support/StandinProcess.h"
#include "support/TemporaryDirectory.h"

// X last: its macros clash with the C++ headers above.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

extern char** environ;

namespace orlith {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

constexpr const char* kIndicatorName = "Check for updates";

std::string versionOf(const std::filesystem::path& bundle) {
  return BundleInfo::load(bundle).string("CFBundleShortVersionString").value_or("");
}

std::string readText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The stage titles an indicator announced, each with the percentages it carried.
std::vector<std::string> stagesOf(const std::vector<std::string>& statuses) {
  static const std::regex percent(" [0-9]+%$");
  std::vector<std::string> stages;
  for (const std::string& status : statuses) {
    std::string stage = std::regex_replace(status, percent, "");
    if (stages.empty() || stages.back() != stage)
      stages.push_back(stage);
  }
  return stages;
}

// The values announced after the last `marker`, the state the road began from; all of them when
// the marker came before the test could hear it.
std::vector<std::string> after(const std::vector<std::string>& values, const std::string& marker) {
  const auto last = std::find(values.rbegin(), values.rend(), marker);
  return last == values.rend() ? values : std::vector<std::string>(last.base(), values.end());
}

std::vector<long> percentagesOf(const std::vector<std::string>& statuses) {
  static const std::regex percent("^Downloading update ([0-9]+)%$");
  std::vector<long> values;
  for (const std::string& status : statuses) {
    std::smatch match;
    if (std::regex_match(status, match, percent))
      values.push_back(std::stol(match[1]));
  }
  return values;
}

// One running copy of the app as the accessibility bus shows it.
struct RunningCopy {
  pid_t pid = 0;
  testing::Accessible application;
  // The indicator as a screen reader meets it: a button, named, with the status as its
  // description, which takes the click; and the group around it that holds its panel.
  testing::Accessible indicator;
  testing::Accessible indicatorGroup;

  bool announced(const testing::AccessibleChanges& changes, const std::string& status,
                 std::size_t from = 0) const {
    for (const std::string& value : statuses(changes, from))
      if (value == status)
        return true;
    return false;
  }
  std::vector<std::string> statuses(const testing::AccessibleChanges& changes,
                                    std::size_t from = 0) const {
    return changes.valuesOf(testing::pathOf(indicator.get()), "accessible-description", from);
  }
};

class InstalledProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::initializeAccessibility();
    // The test session's keyring is shared by its tests: a session another test left would
    // restore here, and its recovery against this stand-in would rebuild the window mid-test.
    forgetStoredSession();
    tree_ = folder_.path();
    ::chmod(tree_.c_str(), 0755);
    std::ofstream(tree_ / "orlith-update-test-tree").flush();
    for (const char* folder :
         {"tmp", "home/Downloads", "release", "xdg/config", "xdg/cache", "xdg/data"})
      std::filesystem::create_directories(tree_ / folder);
    // Root has no user Applications folder: its copies go to the system one.
    applications_ = tree_ / (::geteuid() == 0 ? "opt/Applications" : "home/Applications");
    std::filesystem::create_directories(applications_);
    const std::string origin = build::kServiceOrigin;
    standin_ = std::make_unique<testing::StandinProcess>(
        ORLITH_STANDIN_PATH, ORLITH_DEV_DIR, 15s,
        std::vector<std::string>{"--port", origin.substr(origin.rfind(':') + 1), "--release",
                                 (tree_ / "release").string()});
  }

  void TearDown() override {
    changes_.reset();
    // A script ends the copies it serves first, as on Ctrl+C.
    for (pid_t script : scripts_)
      ::kill(script, SIGTERM);
    for (pid_t script : scripts_)
      testing::spinUntil([&] { return ::waitpid(script, nullptr, WNOHANG) != 0; }, 10s);
    // Every copy the tree's programs started, and only those, by their process ids.
    const auto inTree = [&](const std::filesystem::path& program) {
      return program.string().starts_with(tree_.string() + "/");
    };
    for (pid_t pid : testing::processesRunning(inTree))
      ::kill(pid, SIGKILL);
    children_.clear();
    standin_.reset();
    forgetStoredSession();
    if (HasFailure())
      std::cerr << "The first copy's output:\n" << readText(tree_ / "app.log") << '\n';
  }

  // Removes the session the test copy keeps in the keyring.
  static void forgetStoredSession() {
    const BundleInfo bundle = BundleInfo::load(ORLITH_TREE_BUNDLE_DIR);
    auto secrets =
        std::make_shared<LibsecretSecretStore>(AppIdentity::fromBundle(bundle).bundleIdentifier);
    secrets->remove(
        SessionKeychain(secrets, SessionKeychain::serviceFor(bundle.identifier())).key());
  }

  void copyBundle(const std::filesystem::path& to) {
    std::filesystem::copy(
        ORLITH_TREE_BUNDLE_DIR, to,
        std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks);
  }

  // The build's copy as its next version, sealed and signed with the build's keys. Its package
  // is served at once; its manifest only once published.
  std::string makeRelease() {
    const SealingKey teamKey = SealingKey::readPem(ORLITH_DEV_DIR "/team-signing.pem");
    const SealingKey signingKey = SealingKey::readPem(ORLITH_DEV_DIR "/update-signing.pem");
    std::string teamId = readText(ORLITH_DEV_DIR "/team-id.txt");
    teamId.erase(teamId.find_last_not_of(" \n") + 1);
    const Release release = ReleaseBuilder::build(
        {ORLITH_TREE_BUNDLE_DIR, "", teamId, teamKey,
         parseJson(readText(ORLITH_BINARY_DIR "/seal/application-entitlements.json")), signingKey,
         std::string(build::kServiceOrigin) + "/downloads/", tree_ / "made"});
    std::filesystem::rename(release.package, tree_ / "release" / release.package.filename());
    unpublishedManifest_ = release.manifest;
    return release.version;
  }

  void publishRelease() {
    std::filesystem::rename(unpublishedManifest_, tree_ / "release/manifest.json");
  }

  // Starts the copy's program as a person would, with folders of this test's own.
  pid_t start(const std::filesystem::path& bundle) {
    return spawn({(bundle / "Contents/MacOS/Orlith").string()});
  }

  // Runs `argv` with this test's folders, its output in the tree's app.log; `overrides`
  // (NAME=value) take the place of the variables they name.
  pid_t spawn(std::vector<std::string> argv, const std::vector<std::string>& overrides = {}) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string line = *entry;
      if (!line.starts_with("XDG_CONFIG_HOME=") && !line.starts_with("XDG_CACHE_HOME=") &&
          !line.starts_with("XDG_DATA_HOME="))
        environment.push_back(line);
    }
    environment.push_back("XDG_CONFIG_HOME=" + (tree_ / "xdg/config").string());
    // A Downloads folder named, so that no copy falls back to the account's own.
    std::filesystem::create_directories(tree_ / "xdg/config");
    std::filesystem::create_directories(tree_ / "xdg/downloads");
    std::ofstream(tree_ / "xdg/config/user-dirs.dirs")
        << "XDG_DOWNLOAD_DIR=\"" << (tree_ / "xdg/downloads").string() << "\"\n";
    environment.push_back("XDG_CACHE_HOME=" + (tree_ / "xdg/cache").string());
    environment.push_back("XDG_DATA_HOME=" + (tree_ / "xdg/data").string());
    for (const std::string& line : overrides) {
      const std::string name = line.substr(0, line.find('=') + 1);
      std::erase_if(environment, [&](const std::string& kept) { return kept.starts_with(name); });
      environment.push_back(line);
    }
    std::vector<char*> envp;
    for (std::string& line : environment)
      envp.push_back(line.data());
    envp.push_back(nullptr);
    std::vector<char*> args;
    for (std::string& arg : argv)
      args.push_back(arg.data());
    args.push_back(nullptr);
    const std::string log = (tree_ / "app.log").string();
    return children_
        .emplace_back(std::make_unique<testing::ForkedProcess>([&] {
          // As from a person's terminal: Ctrl+C and SIGTERM reach the program, whatever this
          // test's runner ignores or blocks.
          sigset_t none;
          ::sigemptyset(&none);
          ::sigprocmask(SIG_SETMASK, &none, nullptr);
          ::signal(SIGINT, SIG_DFL);
          ::signal(SIGTERM, SIG_DFL);
          const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
          if (out >= 0) {
            ::dup2(out, 1);
            ::dup2(out, 2);
          }
          ::execve(args[0], args.data(), envp.data());
          return 127;
        }))
        ->pid();
  }

  // The script that serves the stand-in and runs the app for scripts/run, on this build and
  // `bundle`, publishing the tree's release.
  pid_t runScript(const std::filesystem::path& bundle) {
    const pid_t script = spawn({ORLITH_SOURCE_DIR "/scripts/lib/serve-and-run", ORLITH_BINARY_DIR,
                                bundle.string(), (tree_ / "release").string()});
    scripts_.push_back(script);
    return script;
  }

  // Whether something accepts connections at the build's origin.
  static bool serving() {
    const std::string origin = build::kServiceOrigin;
    return testing::acceptsConnections(std::stoi(origin.substr(origin.rfind(':') + 1)));
  }

  // Whether a process that is not this test's child has ended.
  static bool gone(pid_t pid) { return !testing::programOf(pid).has_value(); }

  // Waits for the copy's window and its indicator on the accessibility bus.
  RunningCopy shown(pid_t pid) {
    RunningCopy copy;
    copy.pid = pid;
    testing::spinUntil(
        [&] {
          copy.application = testing::applicationOf(pid);
          if (copy.application)
            copy.indicator =
                testing::findAccessible(copy.application.get(), testing::clickable(kIndicatorName));
          return copy.indicator != nullptr;
        },
        60s);
    if (copy.indicator)
      copy.indicatorGroup.reset(atspi_accessible_get_parent(copy.indicator.get(), nullptr));
    return copy;
  }

  // The copy that the updater started from the installed bundle.
  RunningCopy relaunched(pid_t previous, const std::filesystem::path& installed) {
    pid_t found = 0;
    testing::spinUntil(
        [&] {
          for (pid_t pid : testing::accessibleProcesses()) {
            const auto exe = testing::programOf(pid);
            if (pid != previous && exe && *exe == installed / "Contents/MacOS/Orlith")
              found = pid;
          }
          return found != 0;
        },
        90s);
    return found != 0 ? shown(found) : RunningCopy{};
  }

  bool exited(pid_t child, std::chrono::milliseconds timeout) {
    return testing::spinUntil([&] { return ::waitpid(child, nullptr, WNOHANG) == child; }, timeout);
  }

  std::vector<std::filesystem::path> applicationsEntries() const {
    std::vector<std::filesystem::path> entries;
    for (const auto& entry : std::filesystem::directory_iterator(applications_))
      entries.push_back(entry.path().filename());
    std::sort(entries.begin(), entries.end());
    return entries;
  }

  TemporaryDirectory folder_;
  std::filesystem::path tree_;
  std::filesystem::path applications_;
  std::unique_ptr<testing::StandinProcess> standin_;
  std::unique_ptr<testing::AccessibleChanges> changes_;
  std::filesystem::path unpublishedManifest_;
  std::vector<std::unique_ptr<testing::ForkedProcess>> children_;
  std::vector<pid_t> scripts_;
};

// What a screen reader could not name right below `root`, in every role: a name that is a C++ or
// toolkit type name, or a window, button, toggle, radio, check box, tab or anything that takes
// the focus without a name. The bus has no switch role of its own: GTK 4.8 shows a switch as a
// check box. Parts GTK 4.8 makes inside its own widgets, which it names by their class and
// offers no name for, keep theirs: a stack's pages without a title, a scrolled pane's scroll bars
// and their range, a check box's indicator and the popover's content box.
bool isTypeName(const std::string& name) {
  static const std::regex typeName("^(gtkmm__|Gtk|Gdk|WebKit)[A-Za-z0-9_]*$");
  static const std::set<std::string> toolkitParts = {"GtkStackPage", "GtkScrollbar", "GtkRange",
                                                     "GtkBuiltinIcon", "GtkPopoverContent"};
  return std::regex_match(name, typeName) && !toolkitParts.contains(name);
}

void collectMisnamed(AtspiAccessible* root, std::vector<std::string>& found) {
  if (root == nullptr)
    return;
  const AtspiRole role = testing::roleOf(root);
  const std::optional<std::string> answered = testing::answeredNameOf(root);
  const std::string name = answered.value_or("");
  static const AtspiRole named[] = {ATSPI_ROLE_FRAME,         ATSPI_ROLE_DIALOG,
                                    ATSPI_ROLE_WINDOW,        ATSPI_ROLE_PUSH_BUTTON,
                                    ATSPI_ROLE_TOGGLE_BUTTON, ATSPI_ROLE_RADIO_BUTTON,
                                    ATSPI_ROLE_CHECK_BOX,     ATSPI_ROLE_PAGE_TAB};
  const bool focusable = testing::hasState(root, ATSPI_STATE_FOCUSABLE);
  gchar* roleName = atspi_accessible_get_role_name(root, nullptr);
  if (!answered)
    found.push_back(std::string(roleName ? roleName : "?") + " whose name never came");
  else if (isTypeName(name) ||
           (name.empty() &&
            (focusable || std::find(std::begin(named), std::end(named), role) != std::end(named))))
    found.push_back(std::string(roleName ? roleName : "?") + " '" + name + "'");
  g_free(roleName);
  const gint count = atspi_accessible_get_child_count(root, nullptr);
  for (gint i = 0; i < count; ++i) {
    testing::Accessible child(atspi_accessible_get_child_at_index(root, i, nullptr));
    collectMisnamed(child.get(), found);
  }
}

std::vector<std::string> misnamed(AtspiAccessible* root) {
  std::vector<std::string> found;
  collectMisnamed(root, found);
  return found;
}

// What a screen reader would read below `root` that is not on screen, or twice: the parts that
// show only on demand while they do not show (the sign-in view's loading veil, a progress bar
// "Loading", on a screen where nothing loads; a tab's error view, read by its heading, over a
// page that loaded), and a control held in a control of the same name.
std::vector<std::string> misread(AtspiAccessible* root) {
  static const std::set<std::string> errorHeadings = {"Couldn't load Orlith", "You're offline"};
  std::vector<std::string> found;
  for (const testing::Accessible& part :
       testing::findAllAccessibles(root, [](AtspiAccessible* item) {
         const AtspiRole role = testing::roleOf(item);
         const std::string name = testing::nameOf(item);
         return (role == ATSPI_ROLE_PROGRESS_BAR && name == "Loading") ||
                (role == ATSPI_ROLE_LABEL && errorHeadings.contains(name));
       }))
    found.push_back("not on screen: '" + testing::nameOf(part.get()) + "'");
  for (const std::string& control : testing::controlsNamedTwice(root))
    found.push_back("twice: " + control);
  return found;
}

// The text field below `root` that has the keyboard focus, so that typed keys land in it; nothing
// after 10 s.
testing::Accessible typingFocusIn(AtspiAccessible* root) {
  return testing::waitForAccessible(
      root,
      [](AtspiAccessible* item) {
        return testing::hasState(item, ATSPI_STATE_FOCUSED) &&
               testing::hasState(item, ATSPI_STATE_EDITABLE);
      },
      10s);
}

// A window of the app by its accessible name, whatever role the toolkit gives it.
std::function<bool(AtspiAccessible*)> windowNamed(const std::string& name) {
  return [name](AtspiAccessible* item) {
    const AtspiRole role = testing::roleOf(item);
    return (role == ATSPI_ROLE_FRAME || role == ATSPI_ROLE_DIALOG || role == ATSPI_ROLE_WINDOW) &&
           testing::nameOf(item) == name;
  };
}

// Keys pressed on the display, as a person presses them: they go to the window presented last.
class Keyboard {
 public:
  Keyboard() : display_(XOpenDisplay(nullptr)) {}
  ~Keyboard() {
    if (display_)
      XCloseDisplay(display_);
  }
  Keyboard(const Keyboard&) = delete;
  Keyboard& operator=(const Keyboard&) = delete;

  explicit operator bool() const { return display_ != nullptr; }

  void press(KeySym key, std::initializer_list<KeySym> modifiers = {}) {
    const KeyCode code = XKeysymToKeycode(display_, key);
    std::vector<KeySym> held(modifiers);
    // A symbol on the key's shifted level needs Shift.
    if (XkbKeycodeToKeysym(display_, code, 0, 0) != key)
      held.push_back(XK_Shift_L);
    for (KeySym modifier : held)
      XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, modifier), True, 0);
    XTestFakeKeyEvent(display_, code, True, 0);
    XTestFakeKeyEvent(display_, code, False, 0);
    for (auto modifier = held.rbegin(); modifier != held.rend(); ++modifier)
      XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, *modifier), False, 0);
    XSync(display_, False);
  }

  // Without a window manager nobody hands the focus back when a window goes away: it falls to
  // the screen. Gives it to the process's largest shown window, as a window manager would.
  bool focusWindowOf(pid_t pid) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count))
      return false;
    long largest = 0;
    Window chosen = None;
    for (unsigned int i = 0; i < count; ++i) {
      XWindowAttributes attributes;
      if (!XGetWindowAttributes(display_, children[i], &attributes) ||
          attributes.map_state != IsViewable)
        continue;
      const long area = static_cast<long>(attributes.width) * attributes.height;
      if (belongsTo(children[i], pid) && area > largest) {
        largest = area;
        chosen = children[i];
      }
    }
    if (children)
      XFree(children);
    if (chosen == None)
      return false;
    XSetInputFocus(display_, chosen, RevertToParent, CurrentTime);
    XSync(display_, False);
    return true;
  }

  // Whether the keyboard focus is on the process's window with that title, so that the keys
  // pressed now go to it. Over the accessibility bus a text field reads as focused whenever it is
  // its window's focus, whether or not that window has the keyboard.
  bool focusIsOn(pid_t pid, const std::string& title) {
    Window focus = None;
    int revertTo = 0;
    XGetInputFocus(display_, &focus, &revertTo);
    if (focus == None || focus == PointerRoot || !belongsTo(focus, pid))
      return false;
    char* name = nullptr;
    const bool titled = XFetchName(display_, focus, &name) && name != nullptr && title == name;
    if (name)
      XFree(name);
    return titled;
  }

  // The e-mail form's two fields from the e-mail field, which has the focus, then its submit.
  void signIn(const std::string& email, const std::string& password) {
    type(email);
    press(XK_Tab);
    type(password);
    press(XK_Return);
  }

  void type(const std::string& text) {
    for (char character : text) {
      const char name[] = {character, 0};
      KeySym key = character == '@'   ? XK_at
                   : character == '.' ? XK_period
                   : character == '-' ? XK_minus
                                      : XStringToKeysym(name);
      press(key);
    }
  }

 private:
  bool belongsTo(Window window, pid_t pid) {
    const Atom pidAtom = XInternAtom(display_, "_NET_WM_PID", True);
    if (pidAtom == None)
      return false;
    Atom type = None;
    int format = 0;
    unsigned long items = 0, left = 0;
    unsigned char* value = nullptr;
    const bool ours = XGetWindowProperty(display_, window, pidAtom, 0, 1, False, XA_CARDINAL, &type,
                                         &format, &items, &left, &value) == Success &&
                      value != nullptr && items == 1 && *reinterpret_cast<long*>(value) == pid;
    if (value)
      XFree(value);
    return ours;
  }

  Display* display_;
};

// Every screen a person meets first, walked as a screen reader walks it: the install offer over
// the sign-in view, the e-mail form, the two-factor sheet, the signed-in window with its Account
// menu, its File menu and its update panel, and both pages of the settings.
TEST_F(InstalledProgram, AScreenReaderFindsEveryControlOnEachScreenByItsText) {
  const std::filesystem::path downloaded = tree_ / "home/Downloads/Orlith.app";
  copyBundle(downloaded);
  Keyboard keyboard;
  ASSERT_TRUE(keyboard) << "no display";
  const pid_t pid = start(downloaded);
  RunningCopy copy = shown(pid);
  ASSERT_TRUE(copy.indicator) << "no indicator on the accessibility bus";
  AtspiAccessible* application = copy.application.get();
  auto waitFor = [&](const std::function<bool(AtspiAccessible*)>& matches) {
    return testing::waitForAccessible(application, matches, 30s);
  };

  testing::Accessible continueAnyway = waitFor(testing::clickable("Continue Anyway"));
  ASSERT_TRUE(continueAnyway) << "no install offer";
  EXPECT_THAT(misnamed(application), ::testing::IsEmpty()) << "the install offer and sign-in";
  EXPECT_THAT(misread(application), ::testing::IsEmpty()) << "the install offer and sign-in";
  EXPECT_TRUE(waitFor(windowNamed("Install Orlith in Applications")))
      << "the offer's window is named after its heading";
  ASSERT_TRUE(testing::activate(continueAnyway.get()));

  testing::Accessible email = waitFor(testing::clickable("Continue with email"));
  ASSERT_TRUE(email);
  ASSERT_TRUE(testing::activate(email.get()));
  ASSERT_TRUE(waitFor(testing::clickable("Sign in")));
  EXPECT_THAT(misnamed(application), ::testing::IsEmpty()) << "the e-mail form";
  EXPECT_THAT(misread(application), ::testing::IsEmpty()) << "the e-mail form";
  // The mode switch says which mode is on: the chosen one of its choices is checked, so its
  // "Sign in" is told apart from the submit button's.
  const auto checkedModes = [&] {
    std::vector<std::string> checked;
    const testing::Accessible modes = testing::findAccessible(
        application,
        [](AtspiAccessible* item) { return testing::nameOf(item) == "Authentication mode"; });
    const gint count = modes ? atspi_accessible_get_child_count(modes.get(), nullptr) : 0;
    for (gint i = 0; i < count; ++i) {
      testing::Accessible mode(atspi_accessible_get_child_at_index(modes.get(), i, nullptr));
      if (mode && testing::hasState(mode.get(), ATSPI_STATE_CHECKED))
        checked.push_back(testing::nameOf(mode.get()));
    }
    return checked;
  };
  const auto modeIs = [&](const std::string& mode) {
    return testing::spinUntil([&] { return checkedModes() == std::vector<std::string>{mode}; },
                              10s);
  };
  EXPECT_TRUE(modeIs("Sign in")) << ::testing::PrintToString(checkedModes());
  // The form's button reads as the text it shows in either mode. Either "Sign in" found (the
  // mode's tab, or the link below the create-account form) leads back to the sign-in mode.
  testing::Accessible create = waitFor(testing::clickable("Create"));
  ASSERT_TRUE(create) << "no create-account mode";
  ASSERT_TRUE(testing::activate(create.get()));
  const auto submit = [](const std::string& name) {
    return testing::withRole(ATSPI_ROLE_PUSH_BUTTON, name);
  };
  EXPECT_TRUE(waitFor(submit("Send verification code"))) << "the create-account form";
  EXPECT_TRUE(modeIs("Create")) << ::testing::PrintToString(checkedModes());
  EXPECT_THAT(misread(application), ::testing::IsEmpty()) << "the create-account form";
  testing::Accessible signInMode = waitFor(testing::clickable("Sign in"));
  ASSERT_TRUE(signInMode);
  ASSERT_TRUE(testing::activate(signInMode.get()));
  EXPECT_TRUE(testing::spinUntil(
      [&] { return !testing::findAccessible(application, submit("Send verification code")); }, 10s))
      << "the sign-in form";
  EXPECT_TRUE(modeIs("Sign in")) << ::testing::PrintToString(checkedModes());

  // Signed in by keyboard, with the account that asks for a second factor: the e-mail field has
  // the focus, and then the sheet's code field.
  ASSERT_TRUE(typingFocusIn(application)) << "no field of the e-mail form has the focus";
  keyboard.signIn("two-factor@orlith.test", "orlith-demo");
  ASSERT_TRUE(waitFor(testing::clickable("Verify"))) << "no two-factor sheet";
  EXPECT_THAT(misnamed(application), ::testing::IsEmpty()) << "the two-factor sheet";
  EXPECT_THAT(misread(application), ::testing::IsEmpty()) << "the two-factor sheet";
  // Looked for in the sheet's own window: the main window's password field still reads as
  // focused after the sheet has come up. The keys reach the code field once the sheet's window
  // has the keyboard as well.
  const std::string sheetTitle = "Two-factor authentication";
  const testing::Accessible sheet = waitFor(windowNamed(sheetTitle));
  ASSERT_TRUE(sheet) << "the sheet's window is not named after its title";
  ASSERT_TRUE(typingFocusIn(sheet.get())) << "the code field has no focus";
  ASSERT_TRUE(testing::spinUntil([&] { return keyboard.focusIsOn(pid, sheetTitle); }, 10s))
      << "the sheet's window does not have the keyboard focus";
  keyboard.type("123456");
  keyboard.press(XK_Return);
  ASSERT_TRUE(waitFor(testing::clickable("Account"))) << "the workspace did not come up";
  // The rest of the window fills in after its chrome.
  testing::spinUntil([&] { return misnamed(application).empty(); }, 10s);
  EXPECT_THAT(misnamed(application), ::testing::IsEmpty()) << "the signed-in window";
  EXPECT_THAT(misread(application), ::testing::IsEmpty()) << "the signed-in window";

  // The menus the toolkit makes, each read by its title while it is open: the Account menu, and
  // the menu bar's first, which F10 opens. Escape closes each. GTK 4.8 has a menu on the bus only
  // while it is open, and leaves it marked visible after.
  ASSERT_TRUE(keyboard.focusWindowOf(pid));
  testing::spinFor(300ms);
  const auto openMenu = [&] { return waitFor(testing::withRole(ATSPI_ROLE_MENU)); };
  const auto closes = [&] {
    keyboard.press(XK_Escape);
    return testing::spinUntil(
        [&] { return !testing::findAccessible(application, testing::withRole(ATSPI_ROLE_MENU)); },
        10s);
  };
  testing::Accessible account = waitFor(testing::clickable("Account"));
  ASSERT_TRUE(account);
  ASSERT_TRUE(testing::activate(account.get()));
  testing::Accessible menu = openMenu();
  ASSERT_TRUE(menu) << "the Account menu did not open";
  EXPECT_EQ(testing::nameOf(menu.get()), "Account");
  EXPECT_THAT(misnamed(application), ::testing::IsEmpty()) << "the Account menu";
  ASSERT_TRUE(closes()) << "the Account menu stayed open";
  keyboard.press(XK_F10);
  menu = openMenu();
  ASSERT_TRUE(menu) << "F10 opened no menu";
  EXPECT_EQ(testing::nameOf(menu.get()), "File");
  EXPECT_THAT(misnamed(application), ::testing::IsEmpty()) << "the menu bar's File menu";
  ASSERT_TRUE(closes()) << "the File menu stayed open";

  // The chips are tabs in a tab list, named by their titles, the selected one selected; the
  // page's view reads by the same title.
  testing::Accessible newTab = waitFor(testing::clickable("New tab"));
  ASSERT_TRUE(newTab);
  ASSERT_TRUE(testing::activate(newTab.get()));
  testing::Accessible tabList = waitFor(testing::withRole(ATSPI_ROLE_PAGE_TAB_LIST));
  ASSERT_TRUE(tabList) << "no tab list";
  const auto tabsOf = [&] {
    std::vector<std::string> tabs;
    const gint count = atspi_accessible_get_child_count(tabList.get(), nullptr);
    for (gint i = 0; i < count; ++i) {
      testing::Accessible tab(atspi_accessible_get_child_at_index(tabList.get(), i, nullptr));
      if (tab && testing::roleOf(tab.get()) == ATSPI_ROLE_PAGE_TAB)
        tabs.push_back(testing::nameOf(tab.get()) +
                       (testing::hasState(tab.get(), ATSPI_STATE_SELECTED) ? " (selected)" : ""));
    }
    return tabs;
  };
  const std::string title = "Orlith Workspace";
  EXPECT_TRUE(testing::spinUntil(
      [&] {
        return tabsOf() == std::vector<std::string>{title, title + " (selected)"};
      },
      20s))
      << ::testing::PrintToString(tabsOf());
  EXPECT_TRUE(waitFor([&](AtspiAccessible* item) {
    const AtspiRole role = testing::roleOf(item);
    return role != ATSPI_ROLE_PAGE_TAB && role != ATSPI_ROLE_RADIO_BUTTON &&
           role != ATSPI_ROLE_LABEL && testing::nameOf(item) == title;
  })) << "the web view is named by its page";
  EXPECT_THAT(misnamed(application), ::testing::IsEmpty()) << "the window with two tabs";
  EXPECT_THAT(misread(application), ::testing::IsEmpty()) << "the window with two tabs";

  // The update panel, beside the indicator in its group, in whatever state the check left it.
  ASSERT_TRUE(testing::activate(copy.indicator.get()));
  testing::Accessible closePanel;
  testing::spinUntil(
      [&] {
        closePanel =
            testing::findAccessible(copy.indicatorGroup.get(), testing::clickable("Close updates"));
        return closePanel && testing::hasState(closePanel.get(), ATSPI_STATE_SHOWING);
      },
      30s);
  ASSERT_TRUE(closePanel) << "the update panel did not open";
  EXPECT_THAT(misnamed(copy.indicatorGroup.get()), ::testing::IsEmpty()) << "the update panel";
  ASSERT_TRUE(testing::activate(closePanel.get()));
  EXPECT_TRUE(testing::spinUntil(
      [&] { return !testing::hasState(closePanel.get(), ATSPI_STATE_SHOWING); }, 10s))
      << "the update panel stayed open";

  // The sheet is gone: the keys go back to the main window.
  ASSERT_TRUE(keyboard.focusWindowOf(pid));
  testing::spinFor(300ms);
  keyboard.press(XK_comma, {XK_Control_L});
  ASSERT_TRUE(waitFor(testing::withRole(ATSPI_ROLE_LABEL, "Launch Orlith at login")))
      << "no settings window";
  EXPECT_THAT(misnamed(application), ::testing::IsEmpty()) << "the settings' general page";
  EXPECT_THAT(misread(application), ::testing::IsEmpty()) << "the settings' general page";
  testing::Accessible loginSwitch = waitFor([](AtspiAccessible* item) {
    const AtspiRole role = testing::roleOf(item);
    return role != ATSPI_ROLE_LABEL && testing::nameOf(item) == "Launch Orlith at login";
  });
  ASSERT_TRUE(loginSwitch) << "the switch is named by its row";
  EXPECT_EQ(testing::roleOf(loginSwitch.get()), ATSPI_ROLE_CHECK_BOX)
      << "a switch is a check box on the bus, which the walk holds to a name";

  // The appearance choices are radios, and only the chosen one says it is checked.
  const auto checkedChoices = [&] {
    std::vector<std::string> checked;
    for (const char* choice : {"System", "Light", "Dark"}) {
      testing::Accessible radio = waitFor(testing::withRole(ATSPI_ROLE_RADIO_BUTTON, choice));
      if (radio && testing::hasState(radio.get(), ATSPI_STATE_CHECKED))
        checked.push_back(choice);
    }
    return checked;
  };
  EXPECT_THAT(checkedChoices(), ElementsAre("System"));
  for (const char* choice : {"Dark", "Light"}) {
    testing::Accessible radio = waitFor(testing::withRole(ATSPI_ROLE_RADIO_BUTTON, choice));
    ASSERT_TRUE(radio) << choice << " is no radio";
    ASSERT_TRUE(testing::activate(radio.get()));
    EXPECT_TRUE(testing::spinUntil(
        [&] { return checkedChoices() == std::vector<std::string>{choice}; }, 10s))
        << "after choosing " << choice << ": " << ::testing::PrintToString(checkedChoices());
  }

  testing::Accessible about = waitFor(testing::clickable("About"));
  ASSERT_TRUE(about);
  ASSERT_TRUE(testing::activate(about.get()));
  ASSERT_TRUE(waitFor(testing::withRole(ATSPI_ROLE_LABEL, "Orlith for Linux")));
  EXPECT_THAT(misnamed(application), ::testing::IsEmpty()) << "the settings' about page";
  EXPECT_THAT(misread(application), ::testing::IsEmpty()) << "the settings' about page";
}

// The panel's parts, looked up below the indicator's group, which holds the panel.
struct Panel {
  testing::Accessible heading;
  testing::Accessible version;
  testing::Accessible primary;
};

Panel panelOf(const RunningCopy& copy, const std::string& heading, const std::string& primary) {
  Panel panel;
  AtspiAccessible* root = copy.indicatorGroup.get();
  panel.heading = testing::findAccessible(root, testing::withRole(ATSPI_ROLE_LABEL, heading));
  panel.primary = testing::findAccessible(root, testing::clickable(primary));
  // The version stands in the header, after the brand.
  bool brandSeen = false;
  panel.version = testing::findAccessible(root, [&](AtspiAccessible* item) {
    if (testing::roleOf(item) != ATSPI_ROLE_LABEL)
      return false;
    if (brandSeen)
      return true;
    brandSeen = testing::nameOf(item) == "Orlith";
    return false;
  });
  return panel;
}

// The panel open on a failed check, with its button to try again; parts not found within 10 s
// are left empty.
Panel panelOfFailedCheck(const RunningCopy& copy) {
  Panel panel;
  testing::spinUntil(
      [&] {
        panel = panelOf(copy, "Couldn't update Orlith", "Try again");
        return panel.heading && panel.primary;
      },
      10s);
  return panel;
}

// The window's buttons in the signed-in chrome, at whichever side the desktop's layout puts
// them, each read by its name and clickable.
TEST_F(InstalledProgram, AScreenReaderFindsTheWindowButtonsAtEitherSideOfTheChrome) {
  const std::filesystem::path installed = applications_ / "Orlith.app";
  copyBundle(installed);
  Keyboard keyboard;
  ASSERT_TRUE(keyboard) << "no display";
  std::filesystem::create_directories(tree_ / "xdg/config/gtk-4.0");
  for (const char* layout : {"close,minimize,maximize:", ":minimize,maximize,close"}) {
    SCOPED_TRACE(layout);
    std::ofstream(tree_ / "xdg/config/gtk-4.0/settings.ini")
        << "[Settings]\ngtk-decoration-layout=" << layout << "\n";
    forgetStoredSession();
    const pid_t pid = start(installed);
    RunningCopy copy = shown(pid);
    ASSERT_TRUE(copy.application) << "no copy on the accessibility bus";
    AtspiAccessible* application = copy.application.get();
    testing::Accessible email =
        testing::waitForAccessible(application, testing::clickable("Continue with email"), 30s);
    ASSERT_TRUE(email);
    ASSERT_TRUE(testing::activate(email.get()));
    ASSERT_TRUE(typingFocusIn(application)) << "no field of the e-mail form has the focus";
    keyboard.signIn("demo@orlith.test", "orlith-demo");
    testing::Accessible search =
        testing::waitForAccessible(application, testing::clickable("Search Orlith"), 30s);
    ASSERT_TRUE(search) << "the workspace did not come up";
    const testing::Accessible chrome(atspi_accessible_get_parent(search.get(), nullptr));
    for (const char* button : {"Minimize", "Maximize", "Close"})
      EXPECT_TRUE(testing::findAccessible(chrome.get(), testing::clickable(button))) << button;
    ::kill(pid, SIGTERM);
    ASSERT_TRUE(exited(pid, 30s));
  }
}

TEST_F(InstalledProgram, FindsTheNewerReleaseFollowsItInThePanelAndRestartsIntoIt) {
  const std::filesystem::path installed = applications_ / "Orlith.app";
  copyBundle(installed);
  const std::string running = versionOf(installed);
  const std::string newer = makeRelease();
  ASSERT_NE(newer, running);

  // While the panel downloads, its progress bar (in the tree only while shown), read as each
  // percentage arrives.
  std::vector<std::optional<double>> progress;
  RunningCopy copy;
  changes_ =
      std::make_unique<testing::AccessibleChanges>([&](const testing::AccessibleChange& change) {
        if (!copy.indicator || change.path != testing::pathOf(copy.indicator.get()) ||
            !change.value.starts_with("Downloading update "))
          return;
        auto bar = testing::findAccessible(copy.indicatorGroup.get(),
                                           testing::withRole(ATSPI_ROLE_PROGRESS_BAR));
        progress.push_back(bar ? testing::currentValue(bar.get()) : std::nullopt);
      });

  const pid_t first = start(installed);
  copy = shown(first);
  ASSERT_TRUE(copy.indicator) << "no indicator on the accessibility bus";
  // Nothing is published yet: the check at launch ends in a failure the panel offers to retry.
  ASSERT_TRUE(testing::spinUntil(
      [&] { return testing::descriptionOf(copy.indicator.get()) == "Couldn't update Orlith"; },
      30s))
      << testing::descriptionOf(copy.indicator.get());

  ASSERT_TRUE(testing::activate(copy.indicator.get()));
  const Panel panel = panelOfFailedCheck(copy);
  ASSERT_TRUE(panel.heading && panel.primary) << "the panel did not open on the failed check";
  ASSERT_TRUE(panel.version);
  EXPECT_EQ(testing::nameOf(panel.version.get()), running);

  publishRelease();
  ASSERT_TRUE(testing::activate(panel.primary.get()));
  // The indicator and the panel announce each on their own: the wait is for all three.
  const std::string heading = testing::pathOf(panel.heading.get());
  const std::string primary = testing::pathOf(panel.primary.get());
  const auto lastNameIs = [&](const std::string& path, const std::string& name) {
    const auto names = changes_->valuesOf(path, "accessible-name");
    return !names.empty() && names.back() == name;
  };
  ASSERT_TRUE(testing::spinUntil(
      [&] {
        return copy.announced(*changes_, "Ready to update") &&
               lastNameIs(heading, "Ready to update") && lastNameIs(primary, "Restart & update");
      },
      120s))
      << ::testing::PrintToString(copy.statuses(*changes_));

  // Each stage in turn on the indicator, and the download's percentages rising to the end.
  const auto statuses = after(copy.statuses(*changes_), "Couldn't update Orlith");
  EXPECT_THAT(stagesOf(statuses), ElementsAre("Checking for updates", "Downloading update",
                                              "Verifying update", "Ready to update"));
  const auto percentages = percentagesOf(statuses);
  ASSERT_FALSE(percentages.empty());
  EXPECT_TRUE(std::is_sorted(percentages.begin(), percentages.end()));
  EXPECT_EQ(percentages.back(), 100);
  // The panel, open all along, followed the same stages in its heading and its button.
  EXPECT_THAT(after(changes_->valuesOf(heading, "accessible-name"), "Couldn't update Orlith"),
              ElementsAre("Checking for updates", "Downloading update", "Verifying update",
                          "Ready to update"));
  EXPECT_THAT(
      after(changes_->valuesOf(primary, "accessible-name"), "Try again"),
      ElementsAre("Checking\u2026", "Downloading\u2026", "Verifying\u2026", "Restart & update"));
  const bool barSeen = std::any_of(progress.begin(), progress.end(), [](const auto& value) {
    return value && *value >= 0.0 && *value <= 1.0;
  });
  EXPECT_TRUE(barSeen) << "the panel showed no progress bar during " << progress.size()
                       << " percentages";
  EXPECT_EQ(testing::nameOf(panel.version.get()), newer);
  EXPECT_EQ(testing::descriptionOf(panel.primary.get()), "Save your work before restarting.");
  EXPECT_TRUE(testing::findAccessible(copy.indicatorGroup.get(), testing::clickable("Later")));

  const std::size_t restarted = changes_->all().size();
  ASSERT_TRUE(testing::activate(panel.primary.get()));
  ASSERT_TRUE(exited(first, 60s)) << "the running copy did not quit for the update";
  EXPECT_TRUE(copy.announced(*changes_, "Restarting Orlith", restarted));

  RunningCopy next = relaunched(first, installed);
  ASSERT_TRUE(next.indicator) << "the installed copy did not come up";
  EXPECT_EQ(versionOf(installed), newer);
  // The new copy checks at launch and finds itself the latest.
  EXPECT_TRUE(testing::spinUntil(
      [&] { return testing::descriptionOf(next.indicator.get()) == "You're up to date"; }, 30s))
      << testing::descriptionOf(next.indicator.get());

  // The previous copy stays beside the new one; nothing else is left in the folder.
  const auto entries = applicationsEntries();
  ASSERT_EQ(entries.size(), 2u) << ::testing::PrintToString(entries);
  EXPECT_EQ(entries[1], "Orlith.app");
  EXPECT_THAT(entries[0].string(),
              ::testing::MatchesRegex("\\.Orlith-previous-[0-9A-Fa-f-]{36}\\.app"));
  EXPECT_EQ(versionOf(applications_ / entries[0]), running);
}

// The packages folder and the work-root folder as links to a folder of the person's files: the
// launch and each update attempt fail and leave every file there, even those named as the
// update's own. Each folder put right, the next attempt goes one step further, to the end.
TEST_F(InstalledProgram, FoldersThatAreLinksLoseNoFileAndPutRightTheUpdateGetsReady) {
  const std::filesystem::path installed = applications_ / "Orlith.app";
  copyBundle(installed);
  makeRelease();
  publishRelease();
  const std::filesystem::path documents = tree_ / "home/Documents";
  const std::map<std::string, std::string> files = {
      {"notes.txt", "notes"},
      {"00000000-0000-4000-8000-00000000000A/Orlith-1.0.zip", "mine"},
      {"OrlithUpdate-00000000-0000-4000-8000-00000000000B/InstallPlan.json", "mine too"}};
  for (const auto& [name, content] : files) {
    std::filesystem::create_directories((documents / name).parent_path());
    std::ofstream(documents / name) << content;
  }
  const auto filesLeft = [&] {
    std::map<std::string, std::string> found;
    for (const auto& item : std::filesystem::recursive_directory_iterator(documents))
      if (item.is_regular_file())
        found[std::filesystem::relative(item.path(), documents).string()] = readText(item.path());
    return found;
  };
  const std::filesystem::path packages = tree_ / "xdg/cache/OrlithUpdates";
  const std::filesystem::path work = tree_ / "tmp";
  std::filesystem::remove(work);
  std::filesystem::create_directory_symlink(documents, packages);
  std::filesystem::create_directory_symlink(documents, work);

  RunningCopy copy;
  changes_ = std::make_unique<testing::AccessibleChanges>([](const testing::AccessibleChange&) {});
  const pid_t first = start(installed);
  copy = shown(first);
  ASSERT_TRUE(copy.indicator) << "no indicator on the accessibility bus";
  ASSERT_TRUE(testing::spinUntil(
      [&] { return testing::descriptionOf(copy.indicator.get()) == "Couldn't update Orlith"; },
      60s))
      << testing::descriptionOf(copy.indicator.get());
  EXPECT_EQ(filesLeft(), files);

  ASSERT_TRUE(testing::activate(copy.indicator.get()));
  Panel panel = panelOfFailedCheck(copy);
  ASSERT_TRUE(panel.primary);
  // The download now lands; the installer refuses its folder of work roots.
  std::filesystem::remove(packages);
  std::size_t from = changes_->all().size();
  ASSERT_TRUE(testing::activate(panel.primary.get()));
  ASSERT_TRUE(testing::spinUntil(
      [&] {
        return copy.announced(*changes_, "Verifying update", from) &&
               testing::descriptionOf(copy.indicator.get()) == "Couldn't update Orlith";
      },
      120s))
      << ::testing::PrintToString(copy.statuses(*changes_, from));
  EXPECT_EQ(filesLeft(), files);
  EXPECT_TRUE(std::filesystem::is_directory(packages) && !std::filesystem::is_symlink(packages));

  std::filesystem::remove(work);
  std::filesystem::create_directory(work);
  panel = panelOfFailedCheck(copy);
  ASSERT_TRUE(panel.primary);
  from = changes_->all().size();
  ASSERT_TRUE(testing::activate(panel.primary.get()));
  EXPECT_TRUE(
      testing::spinUntil([&] { return copy.announced(*changes_, "Ready to update", from); }, 120s))
      << ::testing::PrintToString(copy.statuses(*changes_, from));
  EXPECT_EQ(filesLeft(), files);
}

TEST_F(InstalledProgram, InstallsTheCopyInDownloadsThroughTheOfferAndOpensTheInstalledCopy) {
  const std::filesystem::path downloaded = tree_ / "home/Downloads/Orlith.app";
  copyBundle(downloaded);
  const std::string version = versionOf(downloaded);
  // The panel opens for the installation and is made then, with the stage's texts: read as the
  // indicator announces each stage, while the copy waits on the installer service.
  RunningCopy copy;
  std::vector<std::pair<std::string, bool>> panelShown;
  changes_ =
      std::make_unique<testing::AccessibleChanges>([&](const testing::AccessibleChange& change) {
        static const std::map<std::string, std::string> primaries = {
            {"Preparing installation", "Preparing\u2026"},
            {"Installing Orlith", "Installing\u2026"}};
        const auto stage = primaries.find(change.value);
        if (!copy.indicator || change.path != testing::pathOf(copy.indicator.get()) ||
            stage == primaries.end())
          return;
        AtspiAccessible* root = copy.indicatorGroup.get();
        panelShown.emplace_back(
            stage->first,
            testing::findAccessible(root, testing::withRole(ATSPI_ROLE_LABEL, stage->first)) &&
                testing::findAccessible(root,
                                        testing::withRole(ATSPI_ROLE_PUSH_BUTTON, stage->second)));
      });

  const pid_t first = start(downloaded);
  copy = shown(first);
  ASSERT_TRUE(copy.indicator) << "no indicator on the accessibility bus";
  const testing::Accessible install =
      testing::waitForAccessible(copy.application.get(), testing::clickable("Install & Open"), 30s);
  ASSERT_TRUE(install) << "no install offer for the copy in Downloads";
  ASSERT_TRUE(testing::activate(install.get()));
  ASSERT_TRUE(exited(first, 90s)) << "the copy in Downloads did not quit for the installation";

  const std::filesystem::path installed = applications_ / "Orlith.app";
  RunningCopy next = relaunched(first, installed);
  ASSERT_TRUE(next.indicator) << "the installed copy did not come up";

  // The indicator went through the installation's stages, and the panel showed each.
  EXPECT_THAT(stagesOf(after(copy.statuses(*changes_), "Orlith updates")),
              ElementsAre("Preparing installation", "Installing Orlith"));
  EXPECT_THAT(panelShown, ElementsAre(std::pair{std::string("Preparing installation"), true},
                                      std::pair{std::string("Installing Orlith"), true}));

  // The same version now in Applications, and the downloaded copy left where it was.
  EXPECT_EQ(versionOf(installed), version);
  EXPECT_THAT(applicationsEntries(), ElementsAre("Orlith.app"));
  EXPECT_EQ(versionOf(downloaded), version);
  // The installed copy makes no offer: it runs where it belongs.
  ASSERT_TRUE(testing::spinUntil(
      [&] { return testing::descriptionOf(next.indicator.get()) == "Couldn't update Orlith"; },
      30s))
      << testing::descriptionOf(next.indicator.get());
  EXPECT_FALSE(
      testing::findAccessible(next.application.get(), testing::clickable("Install & Open")));
}

// scripts/run --update as a person goes through it, on the test copy in the tree's Downloads: the
// offer accepted, the installed copy signs in, finds the release and restarts into it, still
// signed in, and all along the script keeps its stand-in up, which the new copy reaches. The
// script ends with the last copy, and its stand-in with it.
TEST_F(InstalledProgram, TheScriptedRunServesEveryCopyThroughInstallAndUpdateAndEndsWithTheLast) {
  standin_.reset();  // the script's own takes the origin
  const std::filesystem::path downloaded = tree_ / "home/Downloads/Orlith.app";
  const std::filesystem::path installed = applications_ / "Orlith.app";
  copyBundle(downloaded);
  const std::string newer = makeRelease();
  publishRelease();
  const pid_t script = runScript(downloaded);
  auto scriptRuns = [&] { return ::waitpid(script, nullptr, WNOHANG) == 0; };

  RunningCopy first = relaunched(0, downloaded);
  ASSERT_TRUE(first.indicator) << "the build's copy did not come up";
  const testing::Accessible install = testing::waitForAccessible(
      first.application.get(), testing::clickable("Install & Open"), 30s);
  ASSERT_TRUE(install) << "no install offer";
  ASSERT_TRUE(testing::activate(install.get()));
  ASSERT_TRUE(testing::spinUntil([&] { return gone(first.pid); }, 90s));

  RunningCopy second = relaunched(first.pid, installed);
  ASSERT_TRUE(second.indicator) << "the installed copy did not come up";
  EXPECT_TRUE(scriptRuns()) << "the script ended with the copy it started";

  // The installed copy signs in against the script's stand-in, by keyboard.
  Keyboard keyboard;
  ASSERT_TRUE(keyboard) << "no display";
  const auto waitFor = [](const RunningCopy& copy, const std::string& name) {
    return testing::waitForAccessible(copy.application.get(), testing::clickable(name), 30s);
  };
  testing::Accessible email = waitFor(second, "Continue with email");
  ASSERT_TRUE(email) << "the installed copy shows no sign-in";
  ASSERT_TRUE(testing::activate(email.get()));
  ASSERT_TRUE(waitFor(second, "Sign in"));
  ASSERT_TRUE(typingFocusIn(second.application.get())) << "the e-mail field has no focus";
  keyboard.signIn("demo@orlith.test", "orlith-demo");
  ASSERT_TRUE(waitFor(second, "Account")) << "the installed copy did not sign in";
  ASSERT_TRUE(testing::spinUntil(
      [&] { return testing::descriptionOf(second.indicator.get()) == "Ready to update"; }, 120s))
      << "the installed copy did not get the release: "
      << testing::descriptionOf(second.indicator.get());
  ASSERT_TRUE(testing::activate(second.indicator.get()));
  const testing::Accessible restart = testing::waitForAccessible(
      second.indicatorGroup.get(), testing::clickable("Restart & update"), 10s);
  ASSERT_TRUE(restart);
  ASSERT_TRUE(testing::activate(restart.get()));
  ASSERT_TRUE(testing::spinUntil([&] { return gone(second.pid); }, 60s));

  RunningCopy third = relaunched(second.pid, installed);
  ASSERT_TRUE(third.indicator) << "the updated copy did not come up";
  EXPECT_EQ(versionOf(installed), newer);
  EXPECT_TRUE(waitFor(third, "Account")) << "the updated copy is not signed in";
  // Its check at launch reaches the script's stand-in.
  EXPECT_TRUE(testing::spinUntil(
      [&] { return testing::descriptionOf(third.indicator.get()) == "You're up to date"; }, 30s))
      << testing::descriptionOf(third.indicator.get());
  EXPECT_TRUE(scriptRuns());
  EXPECT_TRUE(serving());

  // The last copy quits, once the updater that started it has seen it settle and gone (a copy
  // that ends at once counts as a failed launch, and the updater starts another): the script
  // ends, and its stand-in with it.
  const auto updaters = [&] {
    return testing::processesRunning([&](const std::filesystem::path& program) {
      return program.string().starts_with(tree_.string() + "/") &&
             program.filename() == "OrlithUpdater";
    });
  };
  ASSERT_TRUE(testing::spinUntil([&] { return updaters().empty(); }, 60s))
      << "the updater outlives its launch";
  ::kill(third.pid, SIGTERM);
  int status = -1;
  ASSERT_TRUE(
      testing::spinUntil([&] { return ::waitpid(script, &status, WNOHANG) == script; }, 20s))
      << "the script outlives the last copy";
  EXPECT_TRUE(WIFEXITED(status)) << status;
  EXPECT_TRUE(testing::spinUntil([] { return !serving(); }, 10s)) << "the stand-in outlives it";
}

// Ctrl+C on the script ends the copy it runs and the stand-in.
TEST_F(InstalledProgram, InterruptingTheScriptedRunEndsEveryCopyAndItsService) {
  standin_.reset();  // the script's own takes the origin
  const std::filesystem::path installed = applications_ / "Orlith.app";
  copyBundle(installed);
  const pid_t script = runScript(installed);
  const auto copies = [&] {
    return testing::processesRunning([&](const std::filesystem::path& program) {
      return program == installed / "Contents/MacOS/Orlith";
    });
  };
  ASSERT_TRUE(testing::spinUntil([&] { return !copies().empty() && serving(); }, 60s))
      << "the copy or the stand-in did not come up";
  ::kill(script, SIGINT);
  ASSERT_TRUE(
      testing::spinUntil([&] { return ::waitpid(script, nullptr, WNOHANG) == script; }, 20s))
      << "the script did not end";
  EXPECT_TRUE(testing::spinUntil([&] { return copies().empty(); }, 10s)) << "the copy runs on";
  EXPECT_TRUE(testing::spinUntil([] { return !serving(); }, 10s)) << "the stand-in runs on";
}

// A copy in another Applications folder (another checkout's test tree, a running test) is none
// of the script's: the script ends with its own copy and leaves that one running, and so does
// Ctrl+C.
TEST_F(InstalledProgram, TheScriptedRunWaitsForAndEndsOnlyItsOwnCopies) {
  standin_.reset();  // the script's own takes the origin
  const std::filesystem::path installed = applications_ / "Orlith.app";
  copyBundle(installed);
  const std::filesystem::path otherTree = tree_ / "other";
  const std::filesystem::path otherCopy =
      otherTree / applications_.lexically_relative(tree_) / "Orlith.app";
  std::filesystem::create_directories(otherCopy.parent_path());
  std::ofstream(otherTree / "orlith-update-test-tree").flush();
  copyBundle(otherCopy);
  // On a bus of its own, as in another test session: on this one the script's copy would hand
  // over to it as the app's one instance.
  testing::PrivateSessionBus otherSession;
  const pid_t other =
      spawn({(otherCopy / "Contents/MacOS/Orlith").string()}, otherSession.environment());
  const auto runsAt = [](const std::filesystem::path& bundle) {
    return testing::processesRunning([&](const std::filesystem::path& program) {
      return program == bundle / "Contents/MacOS/Orlith";
    });
  };
  ASSERT_TRUE(testing::spinUntil([&] { return !runsAt(otherCopy).empty(); }, 30s))
      << "the other copy did not start";

  const pid_t script = runScript(installed);
  ASSERT_TRUE(testing::spinUntil([&] { return runsAt(installed).size() == 1 && serving(); }, 60s))
      << "the copy or the stand-in did not come up";
  ::kill(runsAt(installed).front(), SIGTERM);
  EXPECT_TRUE(exited(script, 10s)) << "the script waits for the other folder's copy";
  EXPECT_TRUE(testing::spinUntil([] { return !serving(); }, 10s)) << "the stand-in runs on";
  EXPECT_FALSE(gone(other)) << "the script ended the other folder's copy";

  const pid_t interrupted = runScript(installed);
  ASSERT_TRUE(testing::spinUntil([&] { return !runsAt(installed).empty() && serving(); }, 60s))
      << "the copy or the stand-in did not come up again";
  ::kill(interrupted, SIGINT);
  EXPECT_TRUE(exited(interrupted, 20s)) << "the script did not end";
  EXPECT_TRUE(testing::spinUntil([&] { return runsAt(installed).empty(); }, 10s))
      << "the copy runs on";
  EXPECT_FALSE(gone(other)) << "Ctrl+C ended the other folder's copy";
}

}  // namespace
}  // namespace orlith
