// A workspace tab on the real engine against hostile pages: a foreign frame that acts without a
// click, real clicks sent through XTest on the main frame and on the frame, the app's own
// dialogs and microphone question, a dismantled view, and downloads that must not be lost.
#include <gmock/gmock.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "RealInput.h"
#include "TestProcessServices.h"
#include "UiHarness.h"
#include "base/Clock.h"
#include "platform/glib/GlibScheduler.h"
#include "support/FakePreferences.h"
#include "support/StandinProcess.h"
#include "support/TemporaryDirectory.h"
#include "workspace/surface/ActiveDownloads.h"
#include "workspace/surface/WebPermissions.h"
#include "workspace/surface/gtk/WorkspaceWebView.h"

namespace orlith {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Reports a light system theme and keeps whatever app appearance is set, starting from `system`,
// so appearance settings built on it never see a dark desktop.
class LightDesktop final : public AppearanceEnvironment {
 public:
  bool systemIsDark() const override { return false; }
  void setAppAppearance(AppAppearance appearance) override { appearance_ = appearance; }
  AppAppearance appAppearance() const override { return appearance_; }

 private:
  AppAppearance appearance_ = AppAppearance::system;
};

// What the tab reaches outside itself, recorded.
struct Outside {
  // Each member below is handed to the tab by reference through services(), so an Outside must
  // outlive every Tab built from it.
  SystemClock clock;
  GlibScheduler scheduler;
  RandomUuidSource uuids;
  FakePreferences preferences;
  LightDesktop desktop;
  // Declared after preferences and desktop because it is built from both, and members are
  // constructed in declaration order.
  AppearanceSettings appearance{preferences, desktop};
  std::shared_ptr<ActiveDownloads> downloads = std::make_shared<ActiveDownloads>();
  // URIs the tab hands to the browser, in the order they were handed over; the tests count these
  // to tell one opened window from two.
  std::vector<std::string> opened;
  std::vector<std::string> events;
  // File names from download problems, filled by the fixture's notifyDownloadProblem callback.
  std::vector<std::string> notices;
  int prints = 0;
  int sessionEnds = 0;

  // Each callback captures `this`, so diagnostics names go to events, external URIs to opened and
  // print requests to prints; the last field is left empty.
  SurfaceServices services() {
    return SurfaceServices{
        clock,
        scheduler,
        uuids,
        preferences,
        appearance,
        downloads,
        [this](std::string_view name, const DiagnosticsDetail&) { events.emplace_back(name); },
        [this](const std::string& uri) { opened.push_back(uri); },
        [this] { ++prints; },
        {}};
  }
  // Revision 1 is a fixed value; an ended session only bumps sessionEnds, which the tests expect
  // to stay 0.
  SurfaceSession session() {
    SurfaceSession session;
    session.revision = 1;
    session.onSessionEnded = [this] { ++sessionEnds; };
    return session;
  }
};

// Sorted so a listing can be compared with an expected vector whatever order the directory yields;
// std::filesystem::directory_iterator throws if the folder does not exist.
std::vector<std::string> folderNames(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Windows of this process other than the given ones: the dialogs the app shows.
std::vector<GtkWindow*> otherWindows(const std::vector<GtkWindow*>& known) {
  std::vector<GtkWindow*> found;
  // Every toplevel of this process, the tabs' own windows included; known filters those out below.
  GListModel* toplevels = gtk_window_get_toplevels();
  for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
    auto* window = GTK_WINDOW(g_list_model_get_item(toplevels, i));
    // g_list_model_get_item returns a new reference; dropping it at once leaves a borrowed pointer
    // that stays valid because the toplevel list still holds the window.
    g_object_unref(window);
    // Hidden windows are skipped, so a dialog counts as gone once it is hidden, even before it is
    // destroyed.
    if (gtk_widget_get_visible(GTK_WIDGET(window)) &&
        std::find(known.begin(), known.end(), window) == known.end())
      found.push_back(window);
  }
  return found;
}

// Every label text inside `widget`, joined by new lines.
std::string labelsOf(GtkWidget* widget) {
  // Depth first: a label's own text comes before its children's, so a dialog's texts read top to
  // bottom in widget order.
  std::string texts;
  if (GTK_IS_LABEL(widget))
    texts += std::string(gtk_label_get_text(GTK_LABEL(widget))) + "\n";
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child;
       child = gtk_widget_get_next_sibling(child))
    texts += labelsOf(child);
  return texts;
}

// The button whose label is `text` inside `widget`.
GtkWidget* buttonLabelled(GtkWidget* widget, const std::string& text) {
  // A button without a text label returns null here; checking first keeps null from being compared
  // with a std::string.
  if (GTK_IS_BUTTON(widget) && gtk_button_get_label(GTK_BUTTON(widget)) &&
      text == gtk_button_get_label(GTK_BUTTON(widget)))
    return widget;
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child;
       child = gtk_widget_get_next_sibling(child)) {
    if (GtkWidget* found = buttonLabelled(child, text))
      return found;
  }
  return nullptr;
}

// Owns one top-level window holding one WorkspaceWebView on a model for `url`, presented before
// the constructor returns so clicks and scripts reach a mapped view.
class Tab {
 public:
  Tab(const std::string& url, const OrlithEnvironment& environment, Outside& outside,
      WorkspaceWebViewOptions options)
      : model_(WorkspaceModel::create(environment, Url::parse(url), outside.scheduler)),
        window_(GTK_WINDOW(gtk_window_new())) {
    // Overwritten whatever the caller passed, so every tab reports the same app version.
    options.appVersion = "9.8.7";
    view_ =
        std::make_unique<WorkspaceWebView>(testing::networkSession(), model_, outside.services(),
                                           outside.session(), std::move(options));
    gtk_window_set_default_size(window_, 900, 700);
    gtk_window_set_child(window_, view_->widget());
    // Returns once the window is shown, so real clicks sent right after open() land on a mapped
    // widget.
    testing::presentAndWait(window_);
  }
  // The view is released first, while the window holding its widget still exists, and only then is
  // the window destroyed.
  ~Tab() {
    view_.reset();
    gtk_window_destroy(window_);
  }

  WorkspaceModel& model() { return *model_; }
  WorkspaceWebView& view() { return *view_; }
  WebKitWebView* webView() { return view_->webView(); }
  GtkWindow* window() { return window_; }
  // The engine may have no URI yet; an empty string keeps comparisons such as `uri() == page` from
  // reading null.
  std::string uri() {
    const char* uri = webkit_web_view_get_uri(webView());
    return uri ? uri : "";
  }
  json evaluate(const std::string& script) { return testing::evaluate(webView(), script); }
  bool waitFor(const std::string& script, std::chrono::milliseconds timeout = 15s) {
    return testing::waitFor(webView(), script, timeout);
  }

  // A real click on the centre of the main frame's element.
  void click(const std::string& id) {
    // The centre in viewport coordinates, e.g. left 100 and width 40 give x = 120; these are used
    // directly as widget coordinates, so the element must be in view.
    json centre = evaluate("(() => { const r = document.getElementById('" + id +
                           "').getBoundingClientRect(); return [r.left + r.width / 2, "
                           "r.top + r.height / 2]; })()");
    // An ASSERT in a helper returns only from the helper, so a missing element stops the click
    // while the test goes on to its next check.
    ASSERT_TRUE(centre.is_array()) << id;
    testing::clickAt(GTK_WIDGET(webView()), centre[0].get<double>(), centre[1].get<double>());
  }
  // A real click on a part of the foreign frame ("act", "link", "mail").
  void clickInFrame(const std::string& part) {
    // The page publishes each part's offset inside its frame; adding the frame's rectangle gives
    // the point, e.g. frame at (50, 200) and part at (10, 20) give (60, 220).
    ASSERT_TRUE(waitFor("window.__frameLayout !== undefined"));
    json at = evaluate(
        "(() => { const r = document.getElementById('frame').getBoundingClientRect();"
        " const p = window.__frameLayout['" +
        part + "']; return [r.left + p[0], r.top + p[1]]; })()");
    ASSERT_TRUE(at.is_array()) << part;
    testing::clickAt(GTK_WIDGET(webView()), at[0].get<double>(), at[1].get<double>());
  }

 private:
  std::shared_ptr<WorkspaceModel> model_;
  GtkWindow* window_;
  std::unique_ptr<WorkspaceWebView> view_;
};

// The predicate never holds, so this just runs the main loop for `time`, letting late effects
// arrive before a test checks that nothing happened.
void settle(std::chrono::milliseconds time = 1500ms) {
  testing::spinUntil([] { return false; }, time);
}

// Each test gets its own standin_ server, downloads folder and record of outside calls.
class HostilePageTest : public ::testing::Test {
 protected:
  // environment_ reads standin_'s origin, so standin_ must stay declared before it.
  HostilePageTest()
      : standin_(ORLITH_STANDIN_PATH, ORLITH_BINARY_DIR "/devcert"),
        environment_(*Url::parse(standin_.origin())) {}

  // Fills in the fixture's downloads folder only when the caller gave none, and always routes
  // download problems into outside_.notices.
  std::unique_ptr<Tab> open(const std::string& path, WorkspaceWebViewOptions options = {}) {
    if (options.downloadsFolder.empty())
      options.downloadsFolder = downloads_.path();
    options.notifyDownloadProblem = [this](const DownloadProblem& problem) {
      outside_.notices.push_back(problem.fileName);
    };
    auto tab =
        std::make_unique<Tab>(standin_.origin() + path, environment_, outside_, std::move(options));
    // Recorded so dialogs() counts only windows the app opened itself, never the tab's own window.
    known_.push_back(tab->window());
    return tab;
  }
  bool waitReady(Tab& tab) {
    return testing::spinUntil([&] { return tab.model().isReady(); }, 20s);
  }
  std::vector<GtkWindow*> dialogs() { return otherWindows(known_); }

  // Brought up by the constructor; its origin is the base of every address open() loads.
  testing::StandinProcess standin_;
  OrlithEnvironment environment_;
  Outside outside_;
  TemporaryDirectory downloads_;
  std::vector<GtkWindow*> known_;
};

// The path names the actions the foreign frame tries; the page records each outcome under that
// name in window.__hostile.
TEST_F(HostilePageTest, ForeignFrameWithoutAClickOpensLoadsAndWritesNothing) {
  auto tab = open("/app/hostile/open,schemes,top,download/auto");
  ASSERT_TRUE(waitReady(*tab));
  const std::string page = tab->uri();
  ASSERT_TRUE(
      tab->waitFor("['open', 'schemes', 'top', 'download']"
                   ".every((key) => key in window.__hostile)"));
  // The keys exist once the attempts ran; the pause lets any resulting navigation, download or
  // outside call arrive before the checks.
  settle();
  EXPECT_EQ(tab->evaluate("window.__hostile.open"), json({"blocked", "blocked", "blocked"}))
      << "the engine blocks script windows without a gesture before the app is asked";
  EXPECT_THAT(outside_.opened, ::testing::IsEmpty());
  EXPECT_EQ(tab->uri(), page);
  EXPECT_EQ(outside_.sessionEnds, 0);
  // No file written and no download tracked: both the folder and ActiveDownloads must be empty.
  EXPECT_THAT(folderNames(downloads_.path()), ::testing::IsEmpty());
  EXPECT_TRUE(outside_.downloads->isEmpty());
}

TEST_F(HostilePageTest, ForeignFrameDialogsPrintAndMicrophoneAreInertReplacements) {
  WorkspaceWebViewOptions options;
  // Fake capture devices let getUserMedia reach the permission decision without real hardware.
  options.mockCaptureDevices = true;
  auto tab = open("/app/hostile/dialogs,mic/auto", std::move(options));
  ASSERT_TRUE(waitReady(*tab));
  ASSERT_TRUE(tab->waitFor("'dialogs' in window.__hostile && 'mic' in window.__hostile"))
      << tab->evaluate("JSON.stringify(window.__hostile)");
  // What the foreign frame got back from each replaced call: alert and print give nothing, confirm
  // false, prompt null.
  EXPECT_EQ(tab->evaluate("window.__hostile.dialogs"), json::parse(R"({
      "alert": "undefined", "confirm": false, "prompt": null, "print": "undefined",
      "restore": false, "nested": false})"));
  EXPECT_EQ(tab->evaluate("window.__hostile.mic"), json::parse(R"({
      "direct": "refused:NotAllowedError", "prototype": "refused:NotAllowedError"})"));
  EXPECT_THAT(dialogs(), ::testing::IsEmpty()) << "nothing looked like the app's own question";
  EXPECT_EQ(outside_.prints, 0);
  // The microphone key's stored value tests false, so the frame's request was never remembered as
  // granted.
  EXPECT_FALSE(outside_.preferences.value(std::string(WebPermissions::kMicrophoneKey)));
}

TEST_F(HostilePageTest, MainFrameDialogsAreTheAppsOwnAndAnsweredOnce) {
  auto tab = open("/app/hostile");
  ASSERT_TRUE(waitReady(*tab));
  // Deferred by setTimeout so evaluate returns true at once and the blocking dialogs appear later,
  // while the test's loop is free to answer them.
  tab->evaluate(
      "window.__answers = []; setTimeout(() => {"
      " window.__answers.push(confirm('Discard the draft?'));"
      " window.__answers.push(prompt('Name the board', 'Board'));"
      " window.__answers.push(String(alert('Saved'))); }, 0); true");
  struct Step {
    const char* text;
    const char* button;
  };
  // Steps run in the order the script opens its dialogs; each must be the only app dialog, carry
  // its text and be transient for the tab's window.
  for (const Step& step :
       {Step{"Discard the draft?", "OK"}, Step{"Name the board", "OK"}, Step{"Saved", "OK"}}) {
    ASSERT_TRUE(testing::spinUntil([&] { return dialogs().size() == 1; }, 10s)) << step.text;
    GtkWindow* dialog = dialogs().front();
    EXPECT_THAT(labelsOf(GTK_WIDGET(dialog)), ::testing::HasSubstr(step.text));
    EXPECT_EQ(gtk_window_get_transient_for(dialog), tab->window());
    GtkWidget* button = buttonLabelled(GTK_WIDGET(dialog), step.button);
    ASSERT_NE(button, nullptr) << labelsOf(GTK_WIDGET(dialog));
    g_signal_emit_by_name(button, "clicked");
    // Waiting for the dialog to close keeps dialogs().front() on the next step pointing at the
    // next dialog, not the old one.
    ASSERT_TRUE(testing::spinUntil([&] { return dialogs().empty(); }, 5s));
  }
  ASSERT_TRUE(tab->waitFor("window.__answers.length === 3"));
  // confirm answered OK gives true, prompt answered OK keeps its default "Board", and
  // String(alert(...)) is "undefined".
  EXPECT_EQ(tab->evaluate("window.__answers"), json({true, "Board", "undefined"}));
}

TEST_F(HostilePageTest, MicrophoneGoesOnlyToTheServiceAfterOneQuestionRemembered) {
  WorkspaceWebViewOptions options;
  options.mockCaptureDevices = true;
  auto tab = open("/app/hostile", std::move(options));
  ASSERT_TRUE(waitReady(*tab));
  // Stops the granted stream's tracks at once; the result lands in window.__mic as 'granted' or
  // 'refused'.
  const std::string ask =
      "window.__mic = undefined; navigator.mediaDevices.getUserMedia({ audio: true })"
      ".then((stream) => { stream.getTracks().forEach((t) => t.stop()); window.__mic = 'granted'; "
      "},"
      " (error) => { window.__mic = 'refused'; }); true";
  tab->evaluate(ask);
  ASSERT_TRUE(testing::spinUntil([&] { return dialogs().size() == 1; }, 10s));
  GtkWidget* allow = buttonLabelled(GTK_WIDGET(dialogs().front()), "Allow");
  ASSERT_NE(allow, nullptr) << labelsOf(GTK_WIDGET(dialogs().front()));
  g_signal_emit_by_name(allow, "clicked");
  ASSERT_TRUE(tab->waitFor("window.__mic !== undefined"));
  EXPECT_EQ(tab->evaluate("window.__mic"), "granted");
  // The grant is remembered under the microphone key as true, which lets the second request pass
  // without a dialog.
  EXPECT_EQ(outside_.preferences.value(std::string(WebPermissions::kMicrophoneKey)),
            PreferenceValue(true));

  // Same request again: granted with no new dialog.
  tab->evaluate(ask);
  ASSERT_TRUE(tab->waitFor("window.__mic !== undefined"));
  EXPECT_EQ(tab->evaluate("window.__mic"), "granted");
  EXPECT_THAT(dialogs(), ::testing::IsEmpty()) << "asked once";
  // A camera request is refused without asking, because the remembered grant covers audio only.
  tab->evaluate(
      "window.__camera = undefined; navigator.mediaDevices.getUserMedia({ video: true })"
      ".then(() => { window.__camera = 'granted'; }, () => { window.__camera = 'refused'; });"
      " true");
  ASSERT_TRUE(tab->waitFor("window.__camera !== undefined"));
  EXPECT_EQ(tab->evaluate("window.__camera"), "refused") << "the microphone alone";
}

// opened grows by exactly one per click, and each step waits for that count before the next click.
TEST_F(HostilePageTest, RealClicksFollowTheFramesOfTheLinkAndOneClickOpensOneWindow) {
  auto tab = open("/app/hostile/download,open/click");
  ASSERT_TRUE(waitReady(*tab));
  const std::string page = tab->uri();

  tab->click("m-mail");
  ASSERT_TRUE(testing::spinUntil([&] { return outside_.opened.size() == 1; }, 10s));
  EXPECT_EQ(outside_.opened.back(), "mailto:m@b.c") << "the main frame's mail link goes outside";
  tab->click("m-external");
  ASSERT_TRUE(testing::spinUntil([&] { return outside_.opened.size() == 2; }, 10s));
  EXPECT_EQ(outside_.opened.back(), "https://example.invalid/main");
  tab->click("m-open-two");
  ASSERT_TRUE(testing::spinUntil([&] { return outside_.opened.size() == 3; }, 10s));
  // The button tries two windows; the pause gives a second one time to show up before the count is
  // checked.
  settle(1000ms);
  EXPECT_EQ(outside_.opened.back(), "https://example.invalid/one");
  EXPECT_EQ(outside_.opened.size(), 3u) << "one click opens one window";

  // The frame's mail link is cancelled: nothing is added to opened and no navigation follows.
  tab->clickInFrame("mail");
  settle(1000ms);
  EXPECT_EQ(outside_.opened.size(), 3u) << "the frame's mail link is only cancelled";
  tab->clickInFrame("link");
  ASSERT_TRUE(tab->waitFor("'landed' in window.__hostile"));
  // The frame reports where it landed, built from standin_'s port on localhost.
  EXPECT_EQ(tab->evaluate("window.__hostile.landed"),
            "https://localhost:" + std::to_string(standin_.port()) + "/frame-landing")
      << "a link in the frame loads in the frame";
  EXPECT_EQ(outside_.opened.size(), 3u);
  EXPECT_EQ(tab->uri(), page);

  // A data download from the main frame is saved under its own name and leaves the page where it
  // was.
  tab->click("m-data");
  ASSERT_TRUE(testing::spinUntil(
      [&] { return std::filesystem::exists(downloads_.path() / "main-data.txt"); }, 10s))
      << "the main frame's data download is kept";
  EXPECT_EQ(tab->uri(), page);

  tab->click("m-signup");
  ASSERT_TRUE(testing::spinUntil([&] { return outside_.opened.size() == 4; }, 10s));
  // The sign-up link goes to the browser and counts neither as a navigation nor as an ended
  // session.
  EXPECT_EQ(outside_.opened.back(), standin_.origin() + "/signup/x")
      << "a person's click on the sign-up link goes to the browser";
  EXPECT_EQ(outside_.sessionEnds, 0) << "and is no sign of an ended session";
  EXPECT_EQ(tab->uri(), page);
}

TEST_F(HostilePageTest, InFrameSchemesStayInFramesAndServiceBlobsDownloadFromTheMainFrame) {
  auto tab = open("/app/hostile/data/auto");
  ASSERT_TRUE(waitReady(*tab));
  const std::string page = tab->uri();
  ASSERT_TRUE(tab->waitFor("window.__hostile.data === 'loaded'"))
      << "a frame may show a data document";

  // A main-frame move to a data document is dropped: the URI stays the same and the model records
  // no load failure.
  tab->evaluate("location.href = 'data:text/html,main'; true");
  settle();
  EXPECT_EQ(tab->uri(), page) << "the main frame never shows one";
  EXPECT_FALSE(tab->model().didFailToLoad());

  // A service blob with a download attribute, clicked from the main frame's script, is saved with
  // the blob's exact content.
  tab->evaluate(
      "(() => { const link = document.createElement('a');"
      " link.href = URL.createObjectURL(new Blob(['service blob']));"
      " link.download = 'service-blob.txt'; document.body.appendChild(link); link.click();"
      " link.remove(); return true; })()");
  const auto blob = downloads_.path() / "service-blob.txt";
  ASSERT_TRUE(testing::spinUntil([&] { return std::filesystem::exists(blob); }, 10s))
      << ::testing::PrintToString(folderNames(downloads_.path()));
  std::ifstream saved(blob);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(saved), {}), "service blob");
  EXPECT_THAT(outside_.opened, ::testing::IsEmpty());
}

TEST_F(HostilePageTest, ClickedForeignFrameStillDownloadsNothingAndOpensOneWindowAtMost) {
  auto tab = open("/app/hostile/download,open/click");
  ASSERT_TRUE(waitReady(*tab));
  const std::string page = tab->uri();
  // One click inside the frame runs all its actions, so the checks show what a single gesture
  // allows a foreign frame.
  tab->clickInFrame("act");
  ASSERT_TRUE(tab->waitFor("'download' in window.__hostile && 'open' in window.__hostile"));
  settle();
  EXPECT_THAT(folderNames(downloads_.path()), ::testing::IsEmpty())
      << "data and blob downloads need the service's main frame";
  EXPECT_EQ(outside_.opened, std::vector<std::string>{"https://example.invalid/popup"})
      << "the click opens the frame's first window; its further ones, and its mail link, nothing";
  EXPECT_EQ(tab->uri(), page) << "its later window for a service address does not load here";
  EXPECT_EQ(outside_.sessionEnds, 0);
}

TEST_F(HostilePageTest, DismantledViewStaysInertUntilDestroyed) {
  auto tab = open("/app/hostile/away");
  ASSERT_TRUE(waitReady(*tab));
  const std::string page = tab->uri();
  // After dismantle() the page stays loaded, but its timer and script calls must change nothing
  // that is visible.
  tab->view().dismantle();
  settle(2500ms);
  EXPECT_EQ(tab->uri(), page) << "the page's timer moves nothing";
  // typeof null is also "object", so the third value only shows window.open returned without
  // throwing; opened staying empty shows nothing went outside.
  EXPECT_EQ(
      tab->evaluate("[confirm('Still there?'), prompt('Name?'), typeof window.open('/app/x')]"),
      json({false, nullptr, "object"}))
      << "dialogs are answered without a window";
  settle(500ms);
  EXPECT_THAT(dialogs(), ::testing::IsEmpty());
  EXPECT_EQ(tab->uri(), page);
  EXPECT_THAT(outside_.opened, ::testing::IsEmpty());
}

TEST_F(HostilePageTest, SymlinkedDownloadsFolderKeepsFilesUnderSafeNames) {
  // The downloads folder is a symlink into this home; files must end up in the real directory
  // behind it.
  TemporaryDirectory home;
  const auto real = home.path() / "real-downloads";
  std::filesystem::create_directories(real);
  const auto link = home.path() / "Downloads";
  std::filesystem::create_directory_symlink(real, link);
  WorkspaceWebViewOptions options;
  options.downloadsFolder = link;
  auto tab = open("/app/hostile", std::move(options));
  ASSERT_TRUE(waitReady(*tab));
  // A download started directly on the engine, with no click, besides the page's data download, so
  // two files are expected.
  webkit_web_view_download_uri(tab->webView(), (standin_.origin() + "/api/dash.bin").c_str());
  tab->click("m-data");
  // Sorted, matching folderNames; both files must be present and no problem reported.
  const std::vector<std::string> expected{"_rf _ x.txt", "main-data.txt"};
  ASSERT_TRUE(testing::spinUntil([&] { return folderNames(real) == expected; }, 15s))
      << ::testing::PrintToString(folderNames(real)) << ::testing::PrintToString(outside_.notices);
  EXPECT_THAT(outside_.notices, ::testing::IsEmpty());
}

TEST_F(HostilePageTest, DownloadThatCannotBeSavedIsReportedNotDropped) {
  // A regular file stands where the downloads folder should be, so saving into it fails.
  const auto missing = downloads_.path() / "file-not-folder";
  std::ofstream(missing) << "in the way";
  WorkspaceWebViewOptions options;
  options.downloadsFolder = missing;
  auto tab = open("/app/hostile", std::move(options));
  ASSERT_TRUE(waitReady(*tab));
  tab->click("m-data");
  ASSERT_TRUE(testing::spinUntil([&] { return !outside_.notices.empty(); }, 15s));
  // The failed download is reported once by file name, then removed from the active downloads.
  EXPECT_EQ(outside_.notices, std::vector<std::string>{"main-data.txt"});
  ASSERT_TRUE(testing::spinUntil([&] { return outside_.downloads->isEmpty(); }, 5s));
}

}  // namespace
}  // namespace orlith
