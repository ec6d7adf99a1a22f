// Menu bar, actions, accelerators, settings, the install offer and reopen.
#include "app/gtk/ApplicationShell.h"

#include <algorithm>
#include <map>
#include <utility>

#include "app/gtk/InstallOfferAlert.h"
#include "app/gtk/MainWindow.h"
#include "base/BundleInfo.h"
#include "base/LocalizedStrings.h"
#include "base/MainQueue.h"
#include "base/WorkerPool.h"
#include "session/OrlithEnvironment.h"
#include "ui/WindowDisposal.h"
#include "update/trust/UpdateLocations.h"
#include "workspace/window/WorkspaceSession.h"
#include "workspace/window/WorkspaceTabsModel.h"

namespace orlith {

namespace {

// The radio action's name, used both to create the action and, with the "app." prefix, as every
// appearance menu item's action, so the two must stay equal.
constexpr const char* kAppearanceAction = "appearance";
// The group names under which the action groups are inserted on windows; they must match the
// "app." and "win." prefixes of the accelerator table, or neither menu items nor shortcuts
// resolve.
constexpr const char* kApplicationGroup = "app";
constexpr const char* kWindowGroup = "win";

// Unprefixed name of a numbered tab action, e.g. 3 gives "show-tab-3"; the menu and the
// accelerator lookup add "win." themselves.
Glib::ustring showTabAction(int number) {
  return "show-tab-" + std::to_string(number);
}

// The menu shows the first key of the item's accelerator, as the toolkit would for
// application accelerators.
Glib::RefPtr<Gio::MenuItem> withAccelerator(Glib::RefPtr<Gio::MenuItem> item,
                                            const std::string& action) {
  // Scans the whole table: an action with no entry gets no "accel" attribute, and one with several
  // keys shows only the first, e.g. "win.zoom-in" shows "<Control>plus" and not "<Control>equal"
  // or "<Control>KP_Add".
  for (const auto& accelerator : ApplicationShell::accelerators()) {
    if (action == accelerator.action && !accelerator.keys.empty())
      item->set_attribute_value("accel",
                                Glib::Variant<Glib::ustring>::create(accelerator.keys.front()));
  }
  return item;
}

// `key` picks the localized title and `action` must be the full prefixed name, since it is both
// the item's action and the key into the accelerator table.
Glib::RefPtr<Gio::MenuItem> item(const std::string& key, const std::string& action) {
  return withAccelerator(Gio::MenuItem::create(localizedString(key), action), action);
}

// Every accelerator of the menu as the window's own shortcuts, seen before the focused widget
// (a page) as application accelerators are. An action the window lacks or that is disabled
// leaves the key to the focused widget.
Glib::RefPtr<Gtk::ShortcutController> menuShortcuts() {
  auto controller = Gtk::ShortcutController::create();
  // Capture phase runs the shortcut on the way down from the window, before a focused page sees
  // the key; each shortcut names its action by full name, resolved through the groups inserted on
  // the window.
  controller->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
  for (const auto& accelerator : ApplicationShell::accelerators()) {
    for (const auto& key : accelerator.keys)
      controller->add_shortcut(Gtk::Shortcut::create(Gtk::ShortcutTrigger::parse_string(key),
                                                     Gtk::NamedAction::create(accelerator.action)));
  }
  return controller;
}

// The stored raw choice; an unknown value checks no item.
Glib::ustring appearanceState(Preferences& preferences) {
  // No stored value checks the "system" item; a stored value that appearancePreferenceFromRaw
  // rejects gives the empty state, which matches no item's target.
  auto raw = preferences.string(std::string(AppearanceSettings::kPreferenceKey));
  if (!raw)
    return "system";
  return appearancePreferenceFromRaw(*raw) ? *raw : "";
}

// Each call submits one task to the shared worker pool; `done` is posted back only when a main
// queue is installed, otherwise it never runs.
GeneralSettingsView::RunOffMain workerRunner() {
  return [](std::function<GeneralSettingsView::LoginItemResult()> job,
            std::function<void(GeneralSettingsView::LoginItemResult)> done) {
    WorkerPool::shared().submit([job = std::move(job), done = std::move(done)] {
      // The value `done` receives when `job` throws: not ok and unavailable.
      GeneralSettingsView::LoginItemResult result{false, LoginItemState::unavailable};
      try {
        result = job();
      } catch (const std::exception&) {
        // A status that cannot be read counts as unavailable.
      }
      // The result is captured by value, so the posted call does not touch the worker's stack.
      if (MainQueue* queue = MainQueue::installed())
        queue->post([done, result] { done(result); });
    });
  };
}

}  // namespace

// One record per attached main window: its tabs model, its "win" group and the connections that
// belong to it, all dropped together when windowGone erases the record.
struct ApplicationShell::AttachedWindow {
  // Not owning; used only as an identity to compare against toolkit windows and as the weak-ref
  // target.
  GObject* window = nullptr;
  std::shared_ptr<WorkspaceTabsModel> tabs;
  Glib::RefPtr<Gio::SimpleActionGroup> group;
  // Keyed by unprefixed name; refresh looks names up with at(), so every name it sets must have
  // been added in attachWindow. "fullscreen" is not in the map and is never disabled.
  std::map<std::string, Glib::RefPtr<Gio::SimpleAction>> actions;
  ScopedConnection tabsChanged;
  ScopedConnection sessionChanged;
  ScopedConnection closeRequested;

  // Recomputes the whole menu state from the session and this window's model and enables or
  // disables each action; per menuShortcuts, a disabled action leaves its key to the focused
  // widget.
  void refresh(const WorkspaceCommands& commands) {
    const WorkspaceMenuState state = commands.menuState(tabs.get());
    auto set = [&](const char* name, bool enabled) { actions.at(name)->set_enabled(enabled); };
    set("new-tab", state.newTab);
    set("close-tab", state.closeTab);
    set("search", state.search);
    set("toggle-sidebar", state.toggleSidebar);
    set("next-tab", state.showNextTab);
    set("previous-tab", state.showPreviousTab);
    // Item number n maps to index n - 1, so 1 to 9 fill indices 0 to 8 of showTab.
    for (int number = 1; number <= 9; ++number)
      actions.at(showTabAction(number))
          ->set_enabled(state.showTab[static_cast<std::size_t>(number - 1)]);
    set("back", state.back);
    set("forward", state.forward);
    set("home", state.home);
    set("reload", state.reload);
    set("force-reload", state.forceReload);
    set("zoom-in", state.zoomIn);
    set("zoom-out", state.zoomOut);
    set("actual-size", state.actualSize);
  }
};

const std::vector<ApplicationShell::Accelerator>& ApplicationShell::accelerators() {
  // Built once on first use; each action appears once, and its first key is the one the menu
  // shows.
  static const std::vector<Accelerator> table = {
      {"app.preferences", {"<Control>comma"}},
      {"app.new-window", {"<Control>n"}},
      {"app.quit", {"<Control>q"}},
      {"win.new-tab", {"<Control>t"}},
      {"win.close-tab", {"<Control>w"}},
      {"win.search", {"<Control>k"}},
      {"win.toggle-sidebar", {"<Control>backslash"}},
      // The menu shows the first; the others are every desktop browser's (the toolkit matches
      // Shift+Tab also as X11 sends it, ISO_Left_Tab).
      {"win.next-tab",
       {"<Control><Shift>bracketright", "<Control>braceright", "<Control>Tab",
        "<Control>Page_Down"}},
      {"win.previous-tab",
       {"<Control><Shift>bracketleft", "<Control>braceleft", "<Control><Shift>Tab",
        "<Control>Page_Up"}},
      {"win.show-tab-1", {"<Control>1"}},
      {"win.show-tab-2", {"<Control>2"}},
      {"win.show-tab-3", {"<Control>3"}},
      {"win.show-tab-4", {"<Control>4"}},
      {"win.show-tab-5", {"<Control>5"}},
      {"win.show-tab-6", {"<Control>6"}},
      {"win.show-tab-7", {"<Control>7"}},
      {"win.show-tab-8", {"<Control>8"}},
      {"win.show-tab-9", {"<Control>9"}},
      {"win.back", {"<Control>bracketleft"}},
      {"win.forward", {"<Control>bracketright"}},
      {"win.home", {"<Control><Shift>h"}},
      {"win.reload", {"<Control>r"}},
      {"win.force-reload", {"<Control><Shift>r"}},
      {"win.zoom-in", {"<Control>plus", "<Control>equal", "<Control>KP_Add"}},
      {"win.zoom-out", {"<Control>minus", "<Control>KP_Subtract"}},
      {"win.actual-size", {"<Control>0"}},
      {"win.fullscreen", {"F11"}},
  };
  return table;
}

// The openWindow callback checks options_.openWindow when called, so an empty option makes the
// command do nothing. The post callback defers work through the shared main queue.
ApplicationShell::ApplicationShell(Gtk::Application& application, ApplicationContext& context,
                                   Options options)
    : application_(application),
      context_(context),
      options_(std::move(options)),
      commands_({*context.workspaceSession(), context.preferences(), context.appearance(),
                 context.updates(),
                 [&context](const std::string& uri) { context.openExternally(uri); },
                 [this] {
                   // Read at call time, not at construction, so options_ must already be
                   // initialized, which it is since the lambda only runs later.
                   if (options_.openWindow)
                     options_.openWindow();
                 },
                 [](std::function<void()> work) { MainQueue::shared().post(std::move(work)); }}),
      activityCheck_([this] { windowActivityChanged(); }) {
  // Built after the member initializers; the offer callback sends each install offer to
  // presentOffer on this shell.
  delegate_ = std::make_unique<AppDelegate>(AppDelegate::Dependencies{
      context.updates(), context.preferences(), options_.bundlePath, UpdateLocations::system(),
      [this](const InstallOffer& offer, std::function<void(InstallOfferResponse, bool)> done) {
        presentOffer(offer, std::move(done));
      },
      options_.revealInFiles});
}

// Removes each weak ref first, so that a window finalized after the shell is gone does not call
// windowGone with a dangling `this`.
ApplicationShell::~ApplicationShell() {
  for (const auto& window : windows_)
    g_object_weak_unref(window->window, &ApplicationShell::windowGone, this);
  windows_.clear();
}

// Actions are installed before the menu is built, though the menu refers to them only by name.
void ApplicationShell::startup() {
  delegate_->noteInstallLocation();
  installApplicationActions();
  buildMenuBar();
  application_.signal_window_added().connect([this](Gtk::Window* window) {
    // Every window added later, main or not, schedules a recheck of whether the application as a
    // whole is active.
    window->property_is_active().signal_changed().connect([this] { activityCheck_.schedule(); });
  });
  // One turn later: the first window exists by then, and the offer is transient for it.
  Glib::signal_idle().connect_once([this] { delegate_->deliverInstallDecision(); });
}

void ApplicationShell::installApplicationActions() {
  appActions_ = Gio::SimpleActionGroup::create();
  // Application actions run whatever window has focus, since the group is inserted on every
  // equipped window.
  appActions_->add_action("check-for-updates", [this] { commands_.checkForUpdates(); });
  // Kept so its enabled state can follow the session.
  signOut_ = appActions_->add_action("sign-out", [this] { commands_.signOut(); });
  appActions_->add_action("help", [this] { commands_.openHelp(); });
  appActions_->add_action("preferences", [this] { showSettings(SettingsWindow::Page::general); });
  appActions_->add_action("about", [this] { showSettings(SettingsWindow::Page::about); });
  appActions_->add_action("new-window", [this] {
    if (options_.openWindow)
      options_.openWindow();
  });
  appActions_->add_action("quit", [this] { application_.quit(); });
  // Stateful radio action with a string state; selecting an item with a target asks for a state
  // change rather than setting it.
  appearance_ = Gio::SimpleAction::create_radio_string(kAppearanceAction,
                                                       appearanceState(context_.preferences()));
  // The choice is stored; the state follows the stored value, so a refused write checks
  // nothing new.
  appearance_->signal_change_state().connect([this](const Glib::VariantBase& value) {
    // An unknown string is ignored, leaving the state and the stored value unchanged.
    const auto raw = Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(value).get();
    if (auto preference = appearancePreferenceFromRaw(raw.raw()))
      commands_.setAppearance(*preference);
  });
  appActions_->add_action(appearance_);
  // The state is set only here, after a write of the stored key, whoever wrote it.
  preferenceChanged_ = context_.preferences().changed().connect([this](const std::string& key) {
    if (key == AppearanceSettings::kPreferenceKey)
      appearance_->set_state(
          Glib::Variant<Glib::ustring>::create(appearanceState(context_.preferences())));
  });
  // Being signed in is an input to every window's rules, so a session change refreshes the
  // application actions and every attached window.
  sessionChanged_ = context_.workspaceSession()->changed().connect([this] {
    refreshApplicationActions();
    for (const auto& window : windows_)
      window->refresh(commands_);
  });
  // Sets the first enabled state without waiting for a session change.
  refreshApplicationActions();
}

// The desktop's habit: File ends with Sign Out and Quit, Edit holds Settings, Help holds the
// update check and About.
void ApplicationShell::buildMenuBar() {
  menuBar_ = Gio::Menu::create();

  // Each section appears as a separated group in its submenu.
  auto file = Gio::Menu::create();
  auto windows = Gio::Menu::create();
  windows->append_item(item("New Window", "app.new-window"));
  windows->append_item(item("New Tab", "win.new-tab"));
  windows->append_item(item("Close Tab", "win.close-tab"));
  file->append_section(windows);
  auto account = Gio::Menu::create();
  account->append_item(item("Sign Out", "app.sign-out"));
  file->append_section(account);
  auto quit = Gio::Menu::create();
  quit->append_item(item("Quit", "app.quit"));
  file->append_section(quit);
  menuBar_->append_submenu(localizedString("File"), file);

  auto edit = Gio::Menu::create();
  edit->append_item(item("Settings…", "app.preferences"));
  menuBar_->append_submenu(localizedString("Edit"), edit);

  auto workspace = Gio::Menu::create();
  auto search = Gio::Menu::create();
  search->append_item(item("Search Orlith", "win.search"));
  search->append_item(item("Toggle Sidebar", "win.toggle-sidebar"));
  workspace->append_section(search);
  auto switching = Gio::Menu::create();
  switching->append_item(item("Show Next Tab", "win.next-tab"));
  switching->append_item(item("Show Previous Tab", "win.previous-tab"));
  // The numbered titles are plain text, shown as they are.
  for (int number = 1; number <= 9; ++number)
    switching->append_item(
        withAccelerator(Gio::MenuItem::create(WorkspaceCommands::showTabTitle(number),
                                              "win." + showTabAction(number)),
                        "win." + showTabAction(number)));
  workspace->append_section(switching);
  auto navigation = Gio::Menu::create();
  navigation->append_item(item("Back", "win.back"));
  navigation->append_item(item("Forward", "win.forward"));
  navigation->append_item(item("Home", "win.home"));
  workspace->append_section(navigation);
  auto reload = Gio::Menu::create();
  reload->append_item(item("Reload", "win.reload"));
  reload->append_item(item("Force Reload", "win.force-reload"));
  workspace->append_section(reload);
  menuBar_->append_submenu(localizedString("Workspace"), workspace);

  auto view = Gio::Menu::create();
  auto zoom = Gio::Menu::create();
  zoom->append_item(item("Zoom In", "win.zoom-in"));
  zoom->append_item(item("Zoom Out", "win.zoom-out"));
  zoom->append_item(item("Actual Size", "win.actual-size"));
  view->append_section(zoom);
  auto appearance = Gio::Menu::create();
  auto choices = Gio::Menu::create();
  // Paired with kAllAppearancePreferences by position, so their order must match.
  const char* names[] = {"System", "Light", "Dark"};
  for (std::size_t index = 0; index < kAllAppearancePreferences.size(); ++index) {
    // Created without an action, then given the action and a string target with the preference's
    // raw value, which is the value the change-state handler parses.
    auto choice = Gio::MenuItem::create(names[index], "");
    choice->set_action_and_target(std::string("app.") + kAppearanceAction,
                                  Glib::Variant<Glib::ustring>::create(
                                      std::string(rawValue(kAllAppearancePreferences[index]))));
    choices->append_item(choice);
  }
  appearance->append_submenu(localizedString("Appearance"), choices);
  view->append_section(appearance);
  auto screen = Gio::Menu::create();
  screen->append_item(item("Full Screen", "win.fullscreen"));
  view->append_section(screen);
  menuBar_->append_submenu(localizedString("View"), view);

  auto help = Gio::Menu::create();
  auto guide = Gio::Menu::create();
  guide->append_item(item("Orlith Help", "app.help"));
  help->append_section(guide);
  auto updates = Gio::Menu::create();
  updates->append_item(item("Check for Updates…", "app.check-for-updates"));
  help->append_section(updates);
  auto about = Gio::Menu::create();
  about->append_item(item("About Orlith", "app.about"));
  help->append_section(about);
  menuBar_->append_submenu(localizedString("Help"), help);
}

void ApplicationShell::refreshApplicationActions() {
  // Passing no tabs model leaves only the fields that do not depend on a window.
  signOut_->set_enabled(commands_.menuState(nullptr).signOut);
}

// Applied to main windows, the settings window and the install offer, so application shortcuts
// work in each; "win." shortcuts in a window with no "win" group resolve nothing.
void ApplicationShell::equipWindow(Gtk::Window& window) {
  window.insert_action_group(kApplicationGroup, appActions_);
  window.add_controller(menuShortcuts());
}

// Matches by GObject identity; a window that was never attached, or is already gone, gives an
// empty pointer.
Glib::RefPtr<Gio::SimpleActionGroup> ApplicationShell::windowActions(
    const Gtk::Window& window) const {
  for (const auto& attached : windows_) {
    if (attached->window == G_OBJECT(window.gobj()))
      return attached->group;
  }
  return {};
}

void ApplicationShell::attachWindow(MainWindow& window) {
  equipWindow(window);
  window.setMenuModel(menuBar_);
  auto attached = std::make_unique<AttachedWindow>();
  attached->window = G_OBJECT(window.gobj());
  attached->tabs = window.tabs();
  // Each main window has its own group, so the same "win." name acts on that window's model.
  attached->group = Gio::SimpleActionGroup::create();
  Gio::SimpleActionGroup& group = *attached->group;
  // The actions hold the model, not the window: a key that arrives while the window goes
  // away acts on a model that still exists.
  std::weak_ptr<WorkspaceTabsModel> weak = attached->tabs;
  // Wraps each command so a model that no longer exists makes the action do nothing; the action is
  // also recorded for refresh.
  auto add = [&](const std::string& name, std::function<void(WorkspaceTabsModel*)> act) {
    auto action = group.add_action(name, [weak, act = std::move(act)] {
      if (auto tabs = weak.lock())
        act(tabs.get());
    });
    attached->actions[name] = action;
  };
  // Commands are a member of the shell, so the lambdas refer to it rather than copy it.
  WorkspaceCommands& c = commands_;
  add("new-tab", [&c](WorkspaceTabsModel* t) { c.newTab(t); });
  add("close-tab", [&c](WorkspaceTabsModel* t) { c.closeTab(t); });
  add("search", [&c](WorkspaceTabsModel* t) { c.search(t); });
  add("toggle-sidebar", [&c](WorkspaceTabsModel* t) { c.toggleSidebar(t); });
  add("next-tab", [&c](WorkspaceTabsModel* t) { c.selectAdjacentTab(t, 1); });
  add("previous-tab", [&c](WorkspaceTabsModel* t) { c.selectAdjacentTab(t, -1); });
  for (int number = 1; number <= 9; ++number)
    add(showTabAction(number), [&c, number](WorkspaceTabsModel* t) { c.showTab(t, number); });
  add("back", [&c](WorkspaceTabsModel* t) { c.goBack(t); });
  add("forward", [&c](WorkspaceTabsModel* t) { c.goForward(t); });
  add("home", [&c](WorkspaceTabsModel* t) { c.home(t); });
  add("reload", [&c](WorkspaceTabsModel* t) { c.reload(t); });
  add("force-reload", [&c](WorkspaceTabsModel* t) { c.forceReload(t); });
  add("zoom-in", [&c](WorkspaceTabsModel* t) { c.zoom(t, WorkspaceCommands::kZoomInFactor); });
  add("zoom-out", [&c](WorkspaceTabsModel* t) { c.zoom(t, WorkspaceCommands::kZoomOutFactor); });
  add("actual-size", [&c](WorkspaceTabsModel* t) { c.resetZoom(t); });
  // track_obj ties the slot to the window, so the action stops acting once the window is
  // destroyed.
  group.add_action("fullscreen", sigc::track_obj(
                                     [&window] {
                                       if (window.is_fullscreen())
                                         window.unfullscreen();
                                       else
                                         window.fullscreen();
                                     },
                                     window));
  window.insert_action_group(kWindowGroup, attached->group);
  // The desktop's habit: the app ends with its last main window, settings or offer open or not.
  attached->closeRequested = window.signal_close_request().connect(
      [this, &window] {
        std::vector<ReopenWindow> others;
        for (const auto& other : windows_) {
          if (other->window != G_OBJECT(window.gobj()))
            others.push_back({ReopenWindow::Kind::main,
                              gtk_widget_get_visible(GTK_WIDGET(other->window)) != FALSE});
        }
        if (AppDelegate::closingEndsApplication(others))
          appActions_->activate_action("quit");
        // False lets the close go ahead in every case.
        return false;
      },
      false);

  // The record lives on the heap, so this pointer stays valid after the unique_ptr moves into
  // windows_.
  AttachedWindow* raw = attached.get();
  attached->tabsChanged =
      attached->tabs->changed().connect([this, raw] { raw->refresh(commands_); });
  // Sets the window's actions before the first change of its model.
  raw->refresh(commands_);
  windows_.push_back(std::move(attached));
  // When the toolkit finalizes the window, windowGone removes its record.
  g_object_weak_ref(raw->window, &ApplicationShell::windowGone, this);
}

// `self` is the shell passed to g_object_weak_ref; erasing the record drops its connections and
// its group reference.
void ApplicationShell::windowGone(gpointer self, GObject* gone) {
  std::erase_if(static_cast<ApplicationShell*>(self)->windows_,
                [gone](const auto& window) { return window->window == gone; });
}

// Returns the first visible attached window in the toolkit's order, or nullptr when none is shown,
// as for settings opened with no main window.
Gtk::Window* ApplicationShell::focusedMainWindow() const {
  // The toolkit lists the most recently focused first.
  for (Gtk::Window* window : application_.get_windows()) {
    const bool main = std::any_of(windows_.begin(), windows_.end(), [window](const auto& w) {
      return w->window == G_OBJECT(window->gobj());
    });
    if (main && window->get_visible())
      return window;
  }
  return nullptr;
}

// Walks the same list from the end, so it returns the least recently focused visible main window.
Gtk::Window* ApplicationShell::firstMainWindow() const {
  auto all = application_.get_windows();
  // The toolkit lists the most recently focused first.
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    Gtk::Window* window = *it;
    const bool main = std::any_of(windows_.begin(), windows_.end(), [window](const auto& w) {
      return w->window == G_OBJECT(window->gobj());
    });
    if (main && window->get_visible())
      return window;
  }
  return nullptr;
}

// Describes every application window, not only main ones, and lets planReopen choose which to
// present and whether to open a new one.
void ApplicationShell::reopen() {
  auto all = application_.get_windows();
  // Least recently focused first, so the most recent one ends on top.
  std::reverse(all.begin(), all.end());
  std::vector<ReopenWindow> described;
  for (Gtk::Window* window : all) {
    ReopenWindow entry;
    const bool main = std::any_of(windows_.begin(), windows_.end(), [window](const auto& w) {
      return w->window == G_OBJECT(window->gobj());
    });
    // Attached windows count as main, the settings window as settings, and any other, such as the
    // offer, as other.
    entry.kind = main                        ? ReopenWindow::Kind::main
                 : window == settings_.get() ? ReopenWindow::Kind::settings
                                             : ReopenWindow::Kind::other;
    entry.visible = window->get_visible();
    // A window with no toplevel surface keeps the entry's default minimized value.
    if (auto toplevel = std::dynamic_pointer_cast<Gdk::Toplevel>(window->get_surface()))
      entry.minimized = (toplevel->get_state() & Gdk::Toplevel::State::MINIMIZED) ==
                        Gdk::Toplevel::State::MINIMIZED;
    described.push_back(entry);
  }
  const ReopenPlan plan = AppDelegate::planReopen(described);
  // Indices refer to `described`, which has the same order as the reversed `all`, so they index
  // `all` directly.
  for (std::size_t index : plan.present)
    all[index]->present();
  if (plan.openWindow && options_.openWindow)
    options_.openWindow();
}

void ApplicationShell::showSettings(SettingsWindow::Page page) {
  // Builds the view and the window only when no settings window exists; later calls reuse both. A
  // closed window nulls settings_, so the next call builds a new view too.
  if (!settings_) {
    settingsView_ = GeneralSettingsView::create(
        {*context_.workspaceSession(), context_.preferences(), context_.appearance(),
         options_.loginItem, workerRunner(), [this] { context_.diagnostics().cancelAll(); }});
    const BundleInfo& bundle = BundleInfo::main();
    settings_ = std::make_unique<SettingsWindow>(SettingsWindow::Dependencies{
        settingsView_, *context_.workspaceSession(), context_.preferences(),
        [this] { commands_.checkForUpdates(); },
        [this](const std::string& uri) { context_.openExternally(uri); },
        ServiceHosts::fromBuild().originText, bundle.appVersion(), bundle.buildVersion()});
    application_.add_window(*settings_);
    equipWindow(*settings_);
    // A closed window leaves the application's windows at once, and the next one is made anew
    // from the preferences and the settings' state.
    settings_->signal_close_request().connect(
        [this] {
          // Returning true stops the toolkit's own close; settings_ is empty from here on, and the
          // next showSettings builds anew.
          destroyWindowSoon(std::move(settings_));
          return true;
        },
        false);
  }
  // A window manager places it over the window it was asked for from.
  if (Gtk::Window* parent = focusedMainWindow())
    settings_->set_transient_for(*parent);
  settings_->showPage(page);
  settings_->present();
}

void ApplicationShell::presentOffer(const InstallOffer& offer,
                                    std::function<void(InstallOfferResponse, bool)> done) {
  // Replaces any current offer; the handler closes the alert before passing the answer on.
  offer_ = std::make_unique<InstallOfferAlert>(
      offer, [this, done = std::move(done)](InstallOfferResponse response, bool suppress) {
        // Out of the application's windows at once; the object goes after its own handler.
        destroyWindowSoon(std::move(offer_));
        done(response, suppress);
      });
  // Gives the alert the application shortcuts such as Quit.
  equipWindow(*offer_);
  if (Gtk::Window* parent = firstMainWindow())
    offer_->set_transient_for(*parent);
  offer_->present();
}

// Checks every application window, main or not, for the active flag.
void ApplicationShell::windowActivityChanged() {
  bool any = false;
  for (Gtk::Window* window : application_.get_windows())
    any = any || window->is_active();
  // Acts only on the change from no active window to some active window, and only after settings
  // were opened once; settingsView_ outlives a closed settings window.
  if (any && !anyWindowActive_ && settingsView_)
    settingsView_->applicationDidBecomeActive();
  anyWindowActive_ = any;
}

}  // namespace orlith
