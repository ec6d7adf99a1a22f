// The shell on a registered application: keyboard commands act on the focused window, also
// while its page has the keyboard focus; the settings window changes launch at login (the
// autostart entry appears and goes), diagnostics and the appearance for real and shows the
// version; the install offer's answer reaches the update port exactly once.
#include <gmock/gmock.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "RealInput.h"
#include "TestProcessServices.h"
#include "WorkspaceWindowFixture.h"
#include "app/GeneralSettingsView.h"
#include "app/gtk/ApplicationShell.h"
#include "app/gtk/InstallOfferAlert.h"
#include "app/gtk/SettingsWindow.h"
#include "app/gtk/XdgAutostartLoginItem.h"
#include "base/BundleInfo.h"
#include "support/RecordingUpdateClient.h"
#include "support/TemporaryDirectory.h"
#include "workspace/surface/gtk/DesktopSurfaceServices.h"

namespace orlith {
namespace {

using namespace std::chrono_literals;

using testing::RecordingUpdateClient;

// Each test calls start() to build a production context, a newly registered Gtk::Application and
// an ApplicationShell on them, and opens windows through openShellWindow so they are added to that
// application and attached to the shell. restart() drops all of these and builds them again with
// the same keychain service and autostart folder, so the new ones read what the previous run
// stored.
class ApplicationShellTest : public testing::WorkspaceWindowFixture {
 protected:
  // The settings window is hidden before the base fixture's teardown runs, and the shell and
  // application are dropped only after that teardown has finished.
  void TearDown() override {
    if (shell_ && shell_->settingsWindow())
      shell_->settingsWindow()->set_visible(false);
    WorkspaceWindowFixture::TearDown();
    shell_.reset();
    application_.reset();
  }

  // A fresh launch with the shell on a registered application of the test's own.
  void start(std::optional<std::filesystem::path> bundle = std::nullopt) {
    // The recording client is moved into the context, so updates_ is a non-owning pointer that
    // stays valid only while that context lives; every start takes it afresh.
    auto updates = std::make_unique<RecordingUpdateClient>();
    updates_ = updates.get();
    // Windows go before the context they were built on. The old context is reset before the new
    // one is made, so two contexts never exist at once.
    windows_.clear();
    context_.reset();
    context_ = makeProductionApplicationContext(environment(), testing::desktopServices(),
                                                testing::networkSession(), keychainService_,
                                                std::move(updates));
    // The stored session is restored before the shell exists, so the shell starts from whatever
    // state the store is in afterwards.
    testing::awaitOnLoop(context_->sessionStore().restoreStoredSession());
    // The id carries the process id and a start counter, so every start in every test process gets
    // a distinct id. For example, pid 4242 on its second start gives "…shelltest4242n2".
    // NON_UNIQUE keeps registration from handing off to another instance.
    application_ = Gtk::Application::create(
        "com.tolvik.orlith.shelltest" + std::to_string(getpid()) + "n" + std::to_string(++runs_),
        Gio::Application::Flags::NON_UNIQUE);
    // A start that cannot register stops here, before any shell is built; ASSERT in a void helper
    // returns from start() only.
    ASSERT_TRUE(application_->register_application());
    ApplicationShell::Options options;
    // Windows the shell asks for go through openShellWindow, so they land in windows_ and are
    // attached exactly like the test's own.
    options.openWindow = [this] { openShellWindow(); };
    options.bundlePath = std::move(bundle);
    // The desktop counts an entry only when it finds the program it starts.
    const auto program = autostart_.path() / "bin" / "Orlith";
    std::filesystem::create_directories(program.parent_path());
    { std::ofstream(program) << "#!/bin/sh\n"; }
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    // The entry is written under autostart_/autostart and named after the id, which is the
    // .desktop file the settings test checks for.
    options.loginItem = std::make_shared<XdgAutostartLoginItem>(autostart_.path() / "autostart",
                                                                "com.tolvik.orlith.mac", program);
    // Paths the shell would reveal are only recorded, so no file manager opens during the test.
    options.revealInFiles = [this](const std::filesystem::path& path) {
      revealed_.push_back(path);
    };
    shell_ = std::make_unique<ApplicationShell>(*application_.get(), *context_, std::move(options));
    shell_->startup();
  }

  // The app quits and starts again: windows, shell and context go, and new ones read the
  // stored files.
  void restart() {
    // This is TearDown's order followed by a new start(): settings hidden, windows cleared, then
    // the shell dropped before the application is released and let go.
    if (shell_ && shell_->settingsWindow())
      shell_->settingsWindow()->set_visible(false);
    windows_.clear();
    shell_.reset();
    if (application_)
      application_->release();
    application_.reset();
    start();
  }

  MainWindow& openShellWindow() {
    // Adding the window to the application makes it count among get_windows(); attaching it gives
    // it the shell's actions, menu and shortcuts.
    MainWindow& window = openWindow();
    application_->add_window(window);
    shell_->attachWindow(window);
    return window;
  }

  // The keys of the window's shortcuts that run `action`.
  static std::vector<std::string> shortcutKeys(Gtk::Window& window, const std::string& action) {
    // The result follows controller order and then shortcut order, and holds only triggers whose
    // action is a NamedAction with exactly this name, as GTK trigger strings such as
    // "<Control>plus".
    std::vector<std::string> keys;
    auto controllers = window.observe_controllers();
    for (guint i = 0; i < controllers->get_n_items(); ++i) {
      auto shortcuts =
          std::dynamic_pointer_cast<Gtk::ShortcutController>(controllers->get_object(i));
      // Controllers other than shortcut controllers, such as key or focus controllers, are
      // skipped.
      if (!shortcuts)
        continue;
      for (guint j = 0; j < shortcuts->get_n_items(); ++j) {
        auto shortcut = std::dynamic_pointer_cast<Gtk::Shortcut>(shortcuts->get_object(j));
        auto named = std::dynamic_pointer_cast<Gtk::NamedAction>(shortcut->get_action());
        if (named && named->get_action_name().raw() == action)
          keys.push_back(shortcut->get_trigger()->to_string().raw());
      }
    }
    return keys;
  }

  // Each menu of the bar by its title, with its items as "label (first key)" in order and a
  // "|" between sections.
  static std::vector<std::pair<std::string, std::vector<std::string>>> menuLayout(
      const Glib::RefPtr<Gio::MenuModel>& bar) {
    // A missing attribute, or one that is not a string, gives "", which is why items without a key
    // show as "Sign Out ()". The returned variant is a new reference and is released here.
    auto text = [](const Glib::RefPtr<Gio::MenuModel>& model, int index, const char* name) {
      GVariant* value =
          g_menu_model_get_item_attribute_value(model->gobj(), index, name, G_VARIANT_TYPE_STRING);
      std::string result = value ? g_variant_get_string(value, nullptr) : "";
      if (value)
        g_variant_unref(value);
      return result;
    };
    std::vector<std::pair<std::string, std::vector<std::string>>> layout;
    // Each top-level item of the bar is a menu whose label is its title and whose submenu link
    // holds its items.
    for (int menu = 0; menu < bar->get_n_items(); ++menu) {
      auto submenu = bar->get_item_link(menu, Gio::MenuModel::Link::SUBMENU);
      std::vector<std::string> items;
      for (int i = 0; i < submenu->get_n_items(); ++i) {
        auto section = submenu->get_item_link(i, Gio::MenuModel::Link::SECTION);
        // An item without a section link is listed directly. Otherwise the section's items follow
        // a "|", except for the first content of the menu. For example, File's sections of three
        // items, one item and one item give the three labels, "|", "Sign Out ()", "|", "Quit
        // (<Control>q)".
        if (!section) {
          items.push_back(text(submenu, i, "label") + " (" + text(submenu, i, "accel") + ")");
          continue;
        }
        if (!items.empty())
          items.push_back("|");
        for (int j = 0; j < section->get_n_items(); ++j)
          items.push_back(text(section, j, "label") + " (" + text(section, j, "accel") + ")");
      }
      layout.emplace_back(text(bar, menu, "label"), items);
    }
    return layout;
  }

  // Tab ids in order are used as a snapshot, so later selections are compared against ids captured
  // before the tabs change.
  static std::vector<std::string> ids(const WorkspaceTabsModel& tabs) {
    std::vector<std::string> result;
    for (const auto& tab : tabs.tabs())
      result.push_back(tab->id());
    return result;
  }

  // Whether the toolkit still keeps the window among its windows, where a screen reader's index
  // into the application's windows can reach it.
  static bool isToplevel(Gtk::Window& window) {
    // The toplevels list is not owned here. Each item comes back with a new reference, which is
    // dropped at once because only its pointer is compared.
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
      GObject* item = G_OBJECT(g_list_model_get_item(toplevels, i));
      g_object_unref(item);
      if (item == G_OBJECT(window.gobj()))
        return true;
    }
    return false;
  }

  // Empty when no zoom has been stored yet.
  std::optional<double> storedZoom() {
    return context_->preferences().number(WorkspaceCommands::kPageZoomKey);
  }

  Glib::RefPtr<Gtk::Application> application_;
  std::unique_ptr<ApplicationShell> shell_;
  RecordingUpdateClient* updates_ = nullptr;
  // The autostart folder lives as long as the fixture, so it outlasts restarts within a test.
  TemporaryDirectory autostart_;
  std::vector<std::filesystem::path> revealed_;
  // Counts starts within this fixture so each registered application id differs.
  int runs_ = 0;
};

TEST_F(ApplicationShellTest, KeyboardCommandsActOnTheFocusedWindowAlsoWhileThePageHasFocus) {
  start();
  signIn(testing::kDemoAccount);
  MainWindow& window = openShellWindow();
  auto tabs = window.tabs();
  // UI tests share the display: the window is made active again and its selected page given
  // the keyboard focus before every key, and the key goes to the page.
  auto pressOnPage = [&](testing::KeySymbol key,
                         std::initializer_list<testing::KeySymbol> modifiers = {XK_Control_L}) {
    // Before every key the tab must be ready, the window active and the page focused, because the
    // synthesised key goes to whatever widget has focus on the shared display.
    ASSERT_TRUE(waitReady(window, tabs->selectedTab(), 60s));
    ASSERT_TRUE(testing::activate(GTK_WINDOW(window.gobj()), 20s));
    auto* page = GTK_WIDGET(webViewOf(window, tabs->selectedTab()));
    gtk_widget_grab_focus(page);
    ASSERT_TRUE(testing::spinUntil([&] { return gtk_widget_has_focus(page); }, 5s));
    testing::pressKeys(modifiers, key);
  };

  // Ctrl+T adds a second tab and selects it.
  pressOnPage(XK_t);
  ASSERT_TRUE(testing::spinUntil([&] { return tabs->tabs().size() == 2; }, 5s));
  const auto two = ids(*tabs);
  EXPECT_EQ(tabs->selectedID(), two[1]);
  // Ctrl+1 selects the first tab. Ctrl+9 selects the last one, here the second of two.
  pressOnPage(XK_1);
  ASSERT_TRUE(testing::spinUntil([&] { return tabs->selectedID() == two[0]; }, 5s));
  pressOnPage(XK_9);
  ASSERT_TRUE(testing::spinUntil([&] { return tabs->selectedID() == two[1]; }, 5s));

  // Every desktop browser's tab keys, over three tabs from the first; X11 sends Shift+Tab as
  // ISO_Left_Tab.
  pressOnPage(XK_t);
  ASSERT_TRUE(testing::spinUntil([&] { return tabs->tabs().size() == 3; }, 5s));
  const auto three = ids(*tabs);
  pressOnPage(XK_1);
  ASSERT_TRUE(testing::spinUntil([&] { return tabs->selectedID() == three[0]; }, 5s));
  struct TabKey {
    const char* name;
    std::initializer_list<testing::KeySymbol> modifiers;
    testing::KeySymbol key;
    std::size_t selected;
  };
  // The steps run from the first of three tabs and each depends on the one before: 0→1 (Ctrl+Tab),
  // →2 (Page Down), →1 (Shift+Tab), →0 (Page Up), →1 (]), →0 (ISO_Left_Tab), and [ at the first
  // wraps round to 2.
  const TabKey tabKeys[] = {
      {"Ctrl+Tab", {XK_Control_L}, XK_Tab, 1},
      {"Ctrl+Page Down", {XK_Control_L}, XK_Page_Down, 2},
      {"Ctrl+Shift+Tab", {XK_Control_L, XK_Shift_L}, XK_Tab, 1},
      {"Ctrl+Page Up", {XK_Control_L}, XK_Page_Up, 0},
      {"Shift+Ctrl+]", {XK_Control_L, XK_Shift_L}, XK_bracketright, 1},
      {"Ctrl+Shift+ISO_Left_Tab", {XK_Control_L, XK_Shift_L}, XK_ISO_Left_Tab, 0},
      {"Shift+Ctrl+[ at the first", {XK_Control_L, XK_Shift_L}, XK_bracketleft, 2},
  };
  // EXPECT rather than ASSERT, so every step is reported, each tagged with its name.
  for (const TabKey& step : tabKeys) {
    pressOnPage(step.key, step.modifiers);
    EXPECT_TRUE(testing::spinUntil([&] { return tabs->selectedID() == three[step.selected]; }, 5s))
        << step.name;
  }
  // Closing the selected third tab leaves the first two, so Ctrl+2 selects the original second.
  pressOnPage(XK_w);
  ASSERT_TRUE(testing::spinUntil([&] { return tabs->tabs().size() == 2; }, 5s));
  pressOnPage(XK_2);
  ASSERT_TRUE(testing::spinUntil([&] { return tabs->selectedID() == two[1]; }, 5s));

  // Closing that one leaves only the original first, which becomes selected.
  pressOnPage(XK_w);
  ASSERT_TRUE(testing::spinUntil([&] { return tabs->tabs().size() == 1; }, 5s));
  EXPECT_EQ(tabs->selectedID(), two[0]);

  // The last tab stays put, so its view is taken once. Each zoom key is checked in the stored
  // preference and, at its ends, in the view: = takes 1.0 to 1.1, − goes back to 1.0, and 0 resets
  // from 1.1 to 1.0.
  WebKitWebView* page = webViewOf(window, tabs->selectedTab());
  pressOnPage(XK_equal);
  ASSERT_TRUE(testing::spinUntil([&] { return storedZoom() == 1.1; }, 5s));
  EXPECT_DOUBLE_EQ(webkit_web_view_get_zoom_level(page), 1.1);
  pressOnPage(XK_minus);
  ASSERT_TRUE(testing::spinUntil([&] { return storedZoom() == 1.0; }, 5s));
  pressOnPage(XK_equal);
  ASSERT_TRUE(testing::spinUntil([&] { return storedZoom() == 1.1; }, 5s));
  pressOnPage(XK_0);
  ASSERT_TRUE(testing::spinUntil([&] { return storedZoom() == 1.0; }, 5s));
  EXPECT_DOUBLE_EQ(webkit_web_view_get_zoom_level(page), 1.0);

  // Reload: a mark the page keeps in memory is gone after it.
  ASSERT_EQ(testing::evaluate(page, "window.__shellMark = 7; window.__shellMark"), 7);
  // Ctrl+R reloads, which discards the page's script state, so the mark reads as undefined again.
  pressOnPage(XK_r);
  EXPECT_TRUE(testing::waitFor(page, "window.__shellMark === undefined", 20s));
}

TEST_F(ApplicationShellTest, KeysActOnTheWindowThatHasFocusAndNotOnAnother) {
  start();
  signIn(testing::kDemoAccount);
  MainWindow& first = openShellWindow();
  MainWindow& second = openShellWindow();
  ASSERT_TRUE(testing::activate(GTK_WINDOW(first.gobj()), 20s));
  // Keys go to the active window only: the first gains a tab and the second keeps its one.
  testing::pressControl(XK_t);
  ASSERT_TRUE(testing::spinUntil([&] { return first.tabs()->tabs().size() == 2; }, 5s));
  EXPECT_EQ(second.tabs()->tabs().size(), 1u);
  ASSERT_TRUE(testing::activate(GTK_WINDOW(second.gobj()), 20s));
  testing::pressControl(XK_t);
  ASSERT_TRUE(testing::spinUntil([&] { return second.tabs()->tabs().size() == 2; }, 5s));
  EXPECT_EQ(first.tabs()->tabs().size(), 2u);

  // The settings window takes the app's keys too, and none of a main window's; Escape closes
  // it.
  testing::pressControl(XK_comma);
  // Ctrl+comma opens the settings window above the window that was active, here the second.
  ASSERT_TRUE(testing::spinUntil(
      [&] { return shell_->settingsWindow() && shell_->settingsWindow()->get_visible(); }, 5s));
  // Placed over the window it was asked for from.
  EXPECT_EQ(shell_->settingsWindow()->get_transient_for(), &second);
  ASSERT_TRUE(testing::activate(GTK_WINDOW(shell_->settingsWindow()->gobj()), 20s));
  // Escape closes the settings window and the shell forgets it, so settingsWindow() turns null.
  testing::pressKeys({}, XK_Escape);
  ASSERT_TRUE(testing::spinUntil([&] { return !shell_->settingsWindow(); }, 5s));
  ASSERT_TRUE(testing::activate(GTK_WINDOW(first.gobj()), 20s));
  // Opened again while the first window is active, it is placed over the first.
  shell_->showSettings(SettingsWindow::Page::general);
  EXPECT_EQ(shell_->settingsWindow()->get_transient_for(), &first);
  ASSERT_TRUE(testing::activate(GTK_WINDOW(shell_->settingsWindow()->gobj()), 20s));
  // With settings active, Ctrl+T adds no tab to either window, while the application's Ctrl+N
  // still opens a third window.
  testing::pressControl(XK_t);
  testing::pressControl(XK_n);
  ASSERT_TRUE(testing::spinUntil([&] { return windows_.size() == 3; }, 5s));
  EXPECT_EQ(first.tabs()->tabs().size(), 2u);
  EXPECT_EQ(second.tabs()->tabs().size(), 2u);
}

TEST_F(ApplicationShellTest, MenuAndAcceleratorsAreInstalledAndFollowTheSession) {
  start();
  MainWindow& window = openShellWindow();
  // Nothing where the session bus publishes it: no application action, no application menu.
  EXPECT_TRUE(application_->list_actions().empty());
  EXPECT_FALSE(application_->get_menubar());
  EXPECT_EQ(window.menuBar().get_menu_model(), shell_->menuBar());
  // Triggers are compared in order, so the order of installation is part of what is checked.
  EXPECT_THAT(shortcutKeys(window, "win.zoom-in"),
              ::testing::ElementsAre("<Control>plus", "<Control>equal", "<Control>KP_Add"));
  EXPECT_THAT(shortcutKeys(window, "win.next-tab"),
              ::testing::ElementsAre("<Shift><Control>bracketright", "<Control>braceright",
                                     "<Control>Tab", "<Control>Page_Down"));
  EXPECT_THAT(shortcutKeys(window, "win.previous-tab"),
              ::testing::ElementsAre("<Shift><Control>bracketleft", "<Control>braceleft",
                                     "<Shift><Control>Tab", "<Control>Page_Up"));
  // The desktop's menus: File ends with Sign Out and Quit, Edit holds Settings, Help the update
  // check and About; the tab keys show their first key.
  const auto layout = menuLayout(shell_->menuBar());
  using Menu = std::pair<std::string, std::vector<std::string>>;
  // Five menus in order: File, Edit, Workspace, View, Help. Only parts of Workspace and View are
  // checked.
  ASSERT_EQ(layout.size(), 5u);
  EXPECT_EQ(layout[0],
            (Menu{"File",
                  {"New Window (<Control>n)", "New Tab (<Control>t)", "Close Tab (<Control>w)", "|",
                   "Sign Out ()", "|", "Quit (<Control>q)"}}));
  EXPECT_EQ(layout[1], (Menu{"Edit", {"Settings… (<Control>comma)"}}));
  EXPECT_EQ(layout[2].first, "Workspace");
  EXPECT_THAT(layout[2].second,
              ::testing::Contains("Show Next Tab (<Control><Shift>bracketright)"));
  EXPECT_THAT(layout[2].second,
              ::testing::Contains("Show Previous Tab (<Control><Shift>bracketleft)"));
  EXPECT_EQ(layout[3].first, "View");
  EXPECT_EQ(
      layout[4],
      (Menu{"Help", {"Orlith Help ()", "|", "Check for Updates… ()", "|", "About Orlith ()"}}));
  EXPECT_THAT(shortcutKeys(window, "app.preferences"), ::testing::ElementsAre("<Control>comma"));
  // Sign-out sits in the application group and new-tab in the window's group. Both are off while
  // signed out; new-tab is waited for after sign-in, then sign-out is checked.
  auto signOut = std::dynamic_pointer_cast<Gio::SimpleAction>(
      shell_->applicationActions()->lookup_action("sign-out"));
  auto newTab = std::dynamic_pointer_cast<Gio::SimpleAction>(
      shell_->windowActions(window)->lookup_action("new-tab"));
  ASSERT_TRUE(signOut && newTab);
  EXPECT_FALSE(signOut->get_enabled());
  EXPECT_FALSE(newTab->get_enabled());
  signIn(testing::kDemoAccount);
  ASSERT_TRUE(testing::spinUntil([&] { return newTab->get_enabled(); }, 5s));
  EXPECT_TRUE(signOut->get_enabled());

  // The menu's items reach the groups through the window.
  EXPECT_TRUE(window.activate_action("win.new-tab"));
  EXPECT_EQ(window.tabs()->tabs().size(), 2u);

  // The appearance choice is one radio action that follows the stored choice.
  window.activate_action("app.appearance", Glib::Variant<Glib::ustring>::create("dark"));
  EXPECT_EQ(context_->preferences().string("orlith.appearance"), "dark");
  context_->appearance().setPreference(OrlithAppearancePreference::light);
  auto state = Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(
      shell_->applicationActions()->lookup_action("appearance")->get_state_variant());
  EXPECT_EQ(state.get().raw(), "light");
  // Ends on the system choice, so tests that share these preferences start from it.
  context_->appearance().setPreference(OrlithAppearancePreference::system);
}

TEST_F(ApplicationShellTest, SettingsChangeLaunchAtLoginDiagnosticsAndAppearanceForReal) {
  start();
  signIn(testing::kDemoAccount);
  shell_->applicationActions()->activate_action("preferences");
  SettingsWindow* settings = shell_->settingsWindow();
  ASSERT_NE(settings, nullptr);
  testing::presentAndWait(GTK_WINDOW(settings->gobj()));
  int width = 0, height = 0;
  settings->get_default_size(width, height);
  // The settings window opens at 480×340 under the title "Settings".
  EXPECT_EQ(std::make_pair(width, height), std::make_pair(480, 340));
  EXPECT_EQ(settings->get_title(), "Settings");

  const auto entry = autostart_.path() / "autostart/com.tolvik.orlith.mac.desktop";
  Gtk::Switch& login = settings->loginItemSwitch();
  // Login item work is done in the background, so each check waits until the view is no longer
  // busy.
  auto idle = [&] { return !settings->view().loginItemBusy(); };
  ASSERT_TRUE(testing::spinUntil(idle, 5s));
  EXPECT_FALSE(login.get_state());
  // By keyboard: Space turns it on, and the focus stays for a second Space to turn it off.
  ASSERT_TRUE(testing::activate(GTK_WINDOW(settings->gobj()), 20s));
  login.grab_focus();
  testing::pressKeys({}, XK_space);
  ASSERT_TRUE(testing::spinUntil([&] { return idle() && login.get_state(); }, 5s));
  EXPECT_TRUE(std::filesystem::exists(entry));
  EXPECT_FALSE(settings->loginItemErrorLabel().get_visible());
  EXPECT_TRUE(login.has_focus()) << "the switch keeps the keyboard focus through the work";
  testing::pressKeys({}, XK_space);
  ASSERT_TRUE(testing::spinUntil([&] { return idle() && !login.get_state(); }, 5s));
  EXPECT_FALSE(std::filesystem::exists(entry));
  EXPECT_TRUE(login.has_focus());

  // A folder that cannot take the entry: the switch stays off and says so.
  std::filesystem::create_directories(autostart_.path());
  std::filesystem::remove_all(autostart_.path() / "autostart");
  { std::ofstream(autostart_.path() / "autostart") << ""; }
  login.set_active(true);
  ASSERT_TRUE(testing::spinUntil([&] { return idle() && !login.get_active(); }, 5s));
  EXPECT_FALSE(login.get_state());
  EXPECT_TRUE(settings->loginItemErrorLabel().get_visible());
  EXPECT_EQ(settings->loginItemErrorLabel().get_text().raw(),
            "Couldn't change launch at login. Check your autostart settings.");
  // The file is removed again so a later start can create the folder.
  std::filesystem::remove(autostart_.path() / "autostart");

  Gtk::Switch& diagnostics = settings->diagnosticsSwitch();
  // The diagnostics switch writes its preference at once; the check does not wait.
  diagnostics.set_active(true);
  EXPECT_EQ(context_->preferences().boolean(GeneralSettingsView::kDiagnosticsKey), true);
  diagnostics.set_active(false);
  EXPECT_EQ(context_->preferences().boolean(GeneralSettingsView::kDiagnosticsKey), false);

  settings->appearanceButton(OrlithAppearancePreference::dark).set_active(true);
  EXPECT_EQ(context_->preferences().string("orlith.appearance"), "dark");
  EXPECT_TRUE(context_->appearance().resolvedIsDark());
  settings->appearanceButton(OrlithAppearancePreference::system).set_active(true);
  // Going back to the system choice resolves to light in this test's environment.
  EXPECT_FALSE(context_->appearance().resolvedIsDark());
  // A choice made elsewhere shows here.
  context_->appearance().setPreference(OrlithAppearancePreference::light);
  EXPECT_TRUE(settings->appearanceButton(OrlithAppearancePreference::light).get_active());
  context_->appearance().setPreference(OrlithAppearancePreference::system);

  EXPECT_TRUE(settings->accountSection().get_visible());
  EXPECT_EQ(settings->accountEmail().get_text().raw(), testing::kDemoAccount);
  // The loop spins for 300 ms before the snapshot, so the rendered widget has settled.
  testing::spinUntil([] { return false; }, 300ms);
  testing::renderWidget(GTK_WIDGET(settings->get_child()->gobj())).save("settings-general");
  // The about action switches a page of the same window; the title stays "Settings".
  shell_->applicationActions()->activate_action("about");
  EXPECT_EQ(settings->page(), SettingsWindow::Page::about);
  EXPECT_EQ(settings->get_title(), "Settings") << "its pages are its tabs";
  // The label reads "Version <app version> (<build version>)".
  EXPECT_EQ(settings->versionLabel().get_text().raw(), "Version " +
                                                           BundleInfo::main().appVersion() + " (" +
                                                           BundleInfo::main().buildVersion() + ")");
  testing::spinUntil([] { return false; }, 300ms);
  testing::renderWidget(GTK_WIDGET(settings->get_child()->gobj())).save("settings-about");

  // Signing out hides the account section while the window stays open.
  context_->sessionStore().signOut();
  ASSERT_TRUE(testing::spinUntil([&] { return !settings->accountSection().get_visible(); }, 5s));
}

TEST_F(ApplicationShellTest, AnAppearanceChosenInTheAppReachesItsPagesAndOutlivesLoadsAndRestarts) {
  start();
  signIn(testing::kDemoAccount);
  MainWindow& window = openShellWindow();
  ASSERT_TRUE(waitReady(window, window.tabs()->selectedTab(), 60s));
  // A page counts as dark only when both its stored theme and its root class say so.
  const std::string pageIsDark =
      "localStorage.getItem('orlith:app-theme') === 'dark' && "
      "document.documentElement.classList.contains('dark')";
  // Before any choice is made, the page's first load stored "light".
  EXPECT_EQ(testing::evaluate(webViewOf(window, window.tabs()->selectedTab()),
                              "localStorage.getItem('orlith:app-theme')"),
            "light")
      << "the page stored the theme of its first load";
  shell_->applicationActions()->activate_action("preferences");
  SettingsWindow* settings = shell_->settingsWindow();
  ASSERT_NE(settings, nullptr);
  settings->appearanceButton(OrlithAppearancePreference::dark).set_active(true);
  ASSERT_TRUE(testing::waitFor(webViewOf(window, window.tabs()->selectedTab()), pageIsDark))
      << "the open page takes the choice";

  // Whatever the page reports after its next load or in a new tab, the choice stays.
  auto darkEverywhere = [&](MainWindow& shown, const char* step) {
    SCOPED_TRACE(step);
    auto tab = shown.tabs()->selectedTab();
    ASSERT_TRUE(waitReady(shown, tab, 60s));
    EXPECT_TRUE(testing::waitFor(webViewOf(shown, tab), pageIsDark));
    // Time for a stale report to come back.
    testing::spinUntil([] { return false; }, 1000ms);
    EXPECT_EQ(context_->preferences().string("orlith.appearance"), "dark");
    EXPECT_TRUE(context_->appearance().resolvedIsDark());
    if (SettingsWindow* shownSettings = shell_->settingsWindow()) {
      EXPECT_TRUE(shownSettings->appearanceButton(OrlithAppearancePreference::dark).get_active());
    }
  };
  // A reload, then a new tab, each followed by the same checks.
  webkit_web_view_reload(webViewOf(window, window.tabs()->selectedTab()));
  testing::spinUntil([] { return false; }, 300ms);
  darkEverywhere(window, "reloaded");
  window.tabs()->newTab();
  darkEverywhere(window, "new tab");

  // After a restart the choice comes from the stored preferences. Settings are opened so
  // darkEverywhere also checks its button.
  restart();
  MainWindow& next = openShellWindow();
  shell_->applicationActions()->activate_action("preferences");
  darkEverywhere(next, "restarted");

  // A change the page makes itself is still the app's too.
  testing::evaluate(webViewOf(next, next.tabs()->selectedTab()),
                    "localStorage.setItem('orlith:app-theme', 'light'); "
                    "document.documentElement.classList.remove('dark'); true");
  EXPECT_TRUE(testing::spinUntil(
      [&] { return context_->preferences().string("orlith.appearance") == "light"; }, 10s));
  EXPECT_TRUE(
      shell_->settingsWindow()->appearanceButton(OrlithAppearancePreference::light).get_active());

  // The origin's storage and the stored choice outlive this test.
  testing::evaluate(webViewOf(next, next.tabs()->selectedTab()),
                    "localStorage.removeItem('orlith:app-theme'); true");
  context_->appearance().setPreference(OrlithAppearancePreference::system);
}

TEST_F(ApplicationShellTest, ReturnOnTheInstallOfferContinuesAndTheDecisionArrivesOnce) {
  TemporaryDirectory downloads;
  // A bundle path in a fresh temporary folder, outside any Applications folder, makes the shell
  // offer to install.
  const auto bundle = downloads.path() / "Orlith.app";
  std::filesystem::create_directories(bundle);
  start(bundle);
  // The recording client is already pending as soon as the shell has started.
  EXPECT_TRUE(updates_->pending);
  MainWindow& window = openShellWindow();
  // The offer appears after a window opens, modal and placed over that window.
  ASSERT_TRUE(testing::spinUntil([&] { return shell_->installOfferAlert() != nullptr; }, 5s));
  InstallOfferAlert& alert = *shell_->installOfferAlert();
  EXPECT_EQ(alert.get_transient_for(), &window);
  EXPECT_TRUE(alert.get_modal());
  ASSERT_NE(alert.suppressionBox(), nullptr);
  EXPECT_EQ(alert.firstButton().get_label(), "Install & Open");
  EXPECT_EQ(alert.get_title(), "") << "the heading is not repeated as the window's title";
  testing::presentAndWait(GTK_WINDOW(alert.gobj()));
  ASSERT_TRUE(testing::activate(GTK_WINDOW(alert.gobj()), 20s));
  EXPECT_TRUE(updates_->decisions.empty());
  // Return answers the offer. After 300 ms more for a second answer to show, exactly one decision,
  // false, has arrived, nothing is pending, the offer is gone and the reminder key is not set.
  testing::pressKeys({}, XK_Return);
  ASSERT_TRUE(testing::spinUntil([&] { return !updates_->decisions.empty(); }, 5s));
  testing::spinUntil([] { return false; }, 300ms);
  EXPECT_EQ(updates_->decisions, std::vector<bool>{false});
  EXPECT_FALSE(updates_->pending);
  EXPECT_EQ(shell_->installOfferAlert(), nullptr);
  EXPECT_FALSE(context_->preferences().boolean(AppDelegate::kDismissedReminderKey).value_or(false));
}

TEST_F(ApplicationShellTest, TickedInstallIsDeliveredOnceAndRemembered) {
  TemporaryDirectory downloads;
  const auto bundle = downloads.path() / "Orlith.app";
  std::filesystem::create_directories(bundle);
  // The shared preferences lose the dismissed-reminder key, so this start shows the offer again.
  context_.reset();
  testing::desktopServices().preferences().remove(AppDelegate::kDismissedReminderKey);
  start(bundle);
  openShellWindow();
  ASSERT_TRUE(testing::spinUntil([&] { return shell_->installOfferAlert() != nullptr; }, 5s));
  InstallOfferAlert& alert = *shell_->installOfferAlert();
  alert.suppressionBox()->set_active(true);
  // The click is emitted directly on the first button, with the box ticked.
  g_signal_emit_by_name(alert.firstButton().gobj(), "clicked");
  // Looked at in the turn that answered, before any later one could end it.
  EXPECT_FALSE(isToplevel(alert)) << "the offer is still among the application's windows";
  // A close the window manager had already sent runs the window's handler once more; it
  // changes nothing.
  gboolean handled = FALSE;
  // Emitting close-request after the answer still leaves one decision, true, and stores the
  // reminder key.
  g_signal_emit_by_name(alert.gobj(), "close-request", &handled);
  ASSERT_TRUE(testing::spinUntil([&] { return !updates_->decisions.empty(); }, 5s));
  testing::spinUntil([] { return false; }, 300ms);
  EXPECT_EQ(updates_->decisions, std::vector<bool>{true});
  EXPECT_EQ(context_->preferences().boolean(AppDelegate::kDismissedReminderKey), true);

  // The next launch from the same place asks nothing and still delivers its decision.
  start(bundle);
  openShellWindow();
  ASSERT_TRUE(testing::spinUntil([&] { return !updates_->decisions.empty(); }, 5s));
  EXPECT_EQ(shell_->installOfferAlert(), nullptr);
  EXPECT_EQ(updates_->decisions, std::vector<bool>{false});
  context_->preferences().remove(AppDelegate::kDismissedReminderKey);
}

// Each row starts afresh and counts activations of the shell's quit action.
TEST_F(ApplicationShellTest, ClosingTheLastMainWindowRunsQuitWhateverElseIsOpen) {
  TemporaryDirectory downloads;
  const auto bundle = downloads.path() / "Orlith.app";
  std::filesystem::create_directories(bundle);
  struct Row {
    const char* name;
    // Outside an Applications folder the install offer opens beside the window.
    bool fromDownloads;
    bool settingsOpen;
    int mainWindows;
  };
  for (const Row& row :
       {Row{"alone", false, false, 1}, Row{"settings open", false, true, 1},
        Row{"install offer open", true, false, 1}, Row{"two windows", false, true, 2}}) {
    SCOPED_TRACE(row.name);
    // The reminder key is cleared on every row, so the offer shows where the row asks for it.
    testing::desktopServices().preferences().remove(AppDelegate::kDismissedReminderKey);
    start(row.fromDownloads ? std::optional(bundle) : std::nullopt);
    int quits = 0;
    std::dynamic_pointer_cast<Gio::SimpleAction>(
        shell_->applicationActions()->lookup_action("quit"))
        ->signal_activate()
        .connect([&](const Glib::VariantBase&) { ++quits; });
    std::vector<MainWindow*> mains;
    for (int i = 0; i < row.mainWindows; ++i) {
      mains.push_back(&openShellWindow());
      // As the app's own: a closed main window hides, and goes then.
      mains.back()->set_hide_on_close(true);
      testing::presentAndWait(GTK_WINDOW(mains.back()->gobj()));
    }
    if (row.settingsOpen)
      shell_->showSettings(SettingsWindow::Page::general);
    if (row.fromDownloads) {
      ASSERT_TRUE(testing::spinUntil([&] { return shell_->installOfferAlert() != nullptr; }, 5s));
    }

    // Closing all but the last main window hides each one and quits nothing.
    for (std::size_t i = 0; i + 1 < mains.size(); ++i) {
      mains[i]->close();
      EXPECT_FALSE(mains[i]->get_visible());
      EXPECT_EQ(quits, 0) << "another main window is open";
    }
    // Closing the last main window quits exactly once, whether settings or the offer is still
    // open.
    mains.back()->close();
    EXPECT_EQ(quits, 1);
    // Windows left open are hidden before the next row's start.
    if (shell_->installOfferAlert())
      shell_->installOfferAlert()->set_visible(false);
    if (shell_->settingsWindow())
      shell_->settingsWindow()->set_visible(false);
    // The shell's start-up turn runs before the next start replaces its context.
    testing::spinUntil([] { return false; }, 300ms);
  }
  testing::desktopServices().preferences().remove(AppDelegate::kDismissedReminderKey);
}

TEST_F(ApplicationShellTest, ReopenPresentsOpenWindowsOrOpensOne) {
  start();
  // Starting opens no window of the application's.
  EXPECT_EQ(application_->get_windows().size(), 0u);
  // With no window open, reopen opens one through openShellWindow.
  shell_->reopen();
  ASSERT_EQ(windows_.size(), 1u);
  shell_->reopen();
  EXPECT_EQ(windows_.size(), 1u) << "an open window is brought forward, not another opened";
  // A closed settings window stays closed.
  shell_->applicationActions()->activate_action("preferences");
  // A settings window that was closed is not brought back by reopen, and no second main window
  // opens.
  shell_->settingsWindow()->close();
  shell_->reopen();
  EXPECT_EQ(shell_->settingsWindow(), nullptr);
  EXPECT_EQ(windows_.size(), 1u);
}

}  // namespace
}  // namespace orlith
