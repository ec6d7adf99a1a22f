// The chrome bar's widget.
#include "workspace/window/gtk/WorkspaceChrome.h"

#include <cmath>

#include "base/LocalizedStrings.h"
#include "ui/AccessibleParts.h"
#include "workspace/window/gtk/WorkspaceChromeStyle.h"

namespace orlith {

namespace {

// The margin on both sides of each window-controls box; applyScreenEdge() drops the end box's
// trailing margin to 0 at a screen edge and restores this value otherwise.
constexpr int kControlsMargin = 6;

void setUpSeparator(Gtk::Box& separator) {
  separator.add_css_class("orlith-chrome-separator");
  separator.set_size_request(1, 18);
  separator.set_valign(Gtk::Align::CENTER);
  separator.set_margin_start(6);
  separator.set_margin_end(6);
  WorkspaceChromeStyle::setAccessibleRole(separator, GTK_ACCESSIBLE_ROLE_SEPARATOR);
}

// Copies the action now, so a later change to the original is not seen. An empty function becomes
// a no-op, so controls can be built from an Actions with unset members.
std::function<void()> guarded(const std::function<void()>& action) {
  return [action] {
    if (action)
      action();
  };
}

}  // namespace

// nav_ and the new-tab button copy their callbacks here through guarded(). The strip's select and
// close lambdas, and the popover's show handler, read callbacks_ only when they run. That is why
// bound() can set accountMenuOpening after construction.
WorkspaceChrome::WorkspaceChrome(Actions actions, const Clock& clock,
                                 std::unique_ptr<Gtk::Widget> indicator)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 0),
      callbacks_(std::move(actions)),
      clock_(clock),
      nav_({guarded(callbacks_.back), guarded(callbacks_.forward), guarded(callbacks_.reload)}),
      indicator_(indicator ? std::move(indicator) : std::make_unique<Gtk::Box>()),
      strip_({[this](const std::string& id) {
                if (callbacks_.selectTab)
                  callbacks_.selectTab(id);
              },
              [this](const std::string& id) {
                if (callbacks_.closeTab)
                  callbacks_.closeTab(id);
              },
              guarded(callbacks_.newTab)},
             clock),
      search_("system-search-symbolic", localizedString("Search Orlith"),
              guarded(callbacks_.search)),
      actions_(Gio::SimpleActionGroup::create()),
      menu_(Gio::Menu::create()) {
  WorkspaceChromeStyle::install();
  add_css_class("orlith-chrome");
  // Only the height is fixed; -1 leaves the width to the children.
  set_size_request(-1, kHeight);
  set_valign(Gtk::Align::START);
  set_hexpand(true);

  // The slot is as wide as the buttons it holds need, and never narrower than the inset.
  leading_.set_size_request(static_cast<int>(kFullScreenLeadingWidth), -1);
  // A group, as a presentation's children stay off the bus with it: buttons at the start are read
  // as those at the end are.
  exposeAsGroup(leading_);
  startControls_.set_valign(Gtk::Align::CENTER);
  startControls_.set_margin_start(kControlsMargin);
  startControls_.set_margin_end(kControlsMargin);
  leading_.append(startControls_);
  endControls_.set_valign(Gtk::Align::CENTER);
  endControls_.set_margin_start(kControlsMargin);
  endControls_.set_margin_end(kControlsMargin);
  // Visibility is recomputed whenever either box becomes empty or non-empty, because its contents
  // can change after construction. The call right after sets the starting state.
  for (auto* controls : {&startControls_, &endControls_})
    controls->property_empty().signal_changed().connect([this] { applyControlsVisibility(); });
  applyControlsVisibility();

  // A default empty box still takes a 26×26 slot, so the layout is the same with or without an
  // indicator.
  indicator_->set_size_request(26, 26);
  indicator_->set_valign(Gtk::Align::CENTER);
  indicator_->set_halign(Gtk::Align::START);
  indicator_->set_margin_start(4);

  setUpSeparator(separatorBefore_);
  setUpSeparator(separatorAfter_);
  strip_.set_hexpand(true);
  strip_.set_valign(Gtk::Align::CENTER);
  search_.set_margin_end(2);

  accountImage_.set_from_icon_name("avatar-default-symbolic");
  // At a bitmap size of the theme, so no SVG decoder is loaded for it.
  accountImage_.set_pixel_size(16);
  WorkspaceChromeStyle::setAccessibleRole(accountImage_, GTK_ACCESSIBLE_ROLE_PRESENTATION);
  account_.set_child(accountImage_);
  account_.set_has_frame(false);
  account_.set_always_show_arrow(false);
  account_.add_css_class("orlith-account-menu");
  account_.set_size_request(30, 26);
  account_.set_valign(Gtk::Align::CENTER);
  account_.set_tooltip_text(localizedString("Account"));
  WorkspaceChromeStyle::setAccessibleLabel(presentMenuButtonOnce(account_),
                                           localizedString("Account"));
  account_.set_menu_model(menu_);

  // Each callback is copied when registered; one that was unset gives an action that does nothing
  // when activated.
  auto add = [this](const char* name, std::function<void()> action) {
    actions_->add_action(name, [action] {
      if (action)
        action();
    });
  };
  add("new-tab", callbacks_.newTab);
  add("reload", callbacks_.reload);
  add("home", callbacks_.home);
  add("toggle-sidebar", callbacks_.toggleSidebar);
  add("sign-out", callbacks_.signOut);
  // The menu items name their actions as kActionGroupName + "." + the names above, so the two must
  // match.
  insert_action_group(kActionGroupName, actions_);
  // Built without the email line; menuBuilt_ then lets update() rebuild only when the email
  // changes.
  rebuildMenu(std::nullopt);
  // set_menu_model() has just given the button its popover, so this normally holds.
  if (auto* popover = account_.get_popover()) {
    nameMenu(*popover, localizedString("Account"));
    // Whether the selected tab shows the workspace page can change without a model change (a
    // link followed inside the page): ask again each time the menu opens.
    popover->signal_show().connect([this] {
      if (callbacks_.accountMenuOpening)
        callbacks_.accountMenuOpening();
      // The button's tooltip would cover the menu's first item: it stays away while it is open.
      account_.set_has_tooltip(false);
      account_.trigger_tooltip_query();
    });
    popover->signal_hide().connect([this] { account_.set_has_tooltip(true); });
  }

  // Left to right: window buttons at the start, navigation, indicator, tabs between separators,
  // search, account, then window buttons at the end.
  append(leading_);
  append(nav_);
  append(*indicator_);
  append(separatorBefore_);
  append(strip_);
  append(separatorAfter_);
  append(search_);
  append(account_);
  append(endControls_);

  // The root window is known only once mapped. Unmapping drops every window signal and the
  // pointer, so no handler reads a window the chrome has left.
  signal_map().connect(sigc::mem_fun(*this, &WorkspaceChrome::watchWindow));
  signal_unmap().connect([this] {
    activeConnection_.disconnect();
    fullScreenConnection_.disconnect();
    stateConnection_.disconnect();
    window_ = nullptr;
  });
}

// The tick callback and window signals capture this; they are removed so none runs after
// destruction.
WorkspaceChrome::~WorkspaceChrome() {
  if (tickId_ != 0)
    remove_tick_callback(tickId_);
  activeConnection_.disconnect();
  fullScreenConnection_.disconnect();
  stateConnection_.disconnect();
}

std::unique_ptr<WorkspaceChrome> WorkspaceChrome::bound(
    std::shared_ptr<WorkspaceChromeController> controller, AppearanceSettings& appearance,
    const Clock& clock, std::unique_ptr<Gtk::Widget> indicator) {
  // The chrome owns the controller, so the controls may hold it plainly.
  WorkspaceChromeController* c = controller.get();
  Actions actions;
  actions.back = [c] { c->back(); };
  actions.forward = [c] { c->forward(); };
  actions.reload = [c] { c->reload(); };
  actions.selectTab = [c](const std::string& id) { c->selectTab(id); };
  actions.closeTab = [c](const std::string& id) { c->closeTab(id); };
  actions.newTab = [c] { c->newTab(); };
  actions.search = [c] { c->search(); };
  actions.home = [c] { c->home(); };
  actions.toggleSidebar = [c] { c->toggleSidebar(); };
  actions.signOut = [c] { c->signOut(); };
  auto chrome = std::make_unique<WorkspaceChrome>(std::move(actions), clock, std::move(indicator));
  WorkspaceChrome* raw = chrome.get();
  // Not a model handler: the menu is opening, so the fresh state is shown at once.
  raw->callbacks_.accountMenuOpening = [raw] { raw->update(raw->controller_->snapshot()); };
  // Set before refresh_ and the first update(), which both dereference it. A burst of changed()
  // signals is folded into one update by the coalesced callback.
  raw->controller_ = std::move(controller);
  raw->refresh_ =
      std::make_unique<CoalescedCallback>([raw] { raw->update(raw->controller_->snapshot()); });
  raw->controllerChanged_ =
      raw->controller_->changed().connect([raw] { raw->refresh_->schedule(); });
  raw->appearanceChanged_ = appearance.resolvedAppearanceChanged().connect(
      [raw, &appearance] { raw->setDark(appearance.resolvedIsDark()); });
  // Runs before the first update() so the strip is first filled with the right dark flag.
  raw->setDark(appearance.resolvedIsDark());
  raw->update(raw->controller_->snapshot());
  return chrome;
}

void WorkspaceChrome::update(const WorkspaceChromeSnapshot& snapshot) {
  const WorkspaceChromeState& state = snapshot.state;
  nav_.set_visible(state.showsNavigation);
  nav_.update(state);
  strip_.update(snapshot.tabs, snapshot.selectedID, dark_);
  auto enable = [this](const char* name, bool enabled) {
    // lookup_action() returns the base action type; the cast gives access to set_enabled(), and an
    // unknown name is skipped.
    auto action = std::dynamic_pointer_cast<Gio::SimpleAction>(actions_->lookup_action(name));
    if (action)
      action->set_enabled(enabled);
  };
  enable("new-tab", state.newTabEnabled);
  enable("reload", state.reloadItemEnabled);
  enable("home", state.homeItemEnabled);
  enable("toggle-sidebar", state.toggleSidebarEnabled);
  enable("sign-out", state.signOutEnabled);
  // Rebuilding only on a changed email keeps the menu model stable across the many updates that
  // change only enabled states.
  if (!menuBuilt_ || state.emailItem != menuEmail_)
    rebuildMenu(state.emailItem);
}

void WorkspaceChrome::rebuildMenu(const std::optional<std::string>& email) {
  menu_->remove_all();
  if (email) {
    // A plain line: no action, so it cannot be chosen.
    auto account = Gio::Menu::create();
    // An empty detailed action leaves the item with no action, which is what keeps the email line
    // unselectable.
    account->append_item(Gio::MenuItem::create(*email, Glib::ustring()));
    menu_->append_section(account);
  }
  auto tabs = Gio::Menu::create();
  tabs->append(localizedString("New Tab"), std::string(kActionGroupName) + ".new-tab");
  tabs->append(localizedString("Reload"), std::string(kActionGroupName) + ".reload");
  tabs->append(localizedString("Home"), std::string(kActionGroupName) + ".home");
  tabs->append(localizedString("Toggle Sidebar"),
               std::string(kActionGroupName) + ".toggle-sidebar");
  menu_->append_section(tabs);
  // The toolkit's menus have no destructive role: "Sign Out" is a plain item.
  auto session = Gio::Menu::create();
  session->append(localizedString("Sign Out"), std::string(kActionGroupName) + ".sign-out");
  menu_->append_section(session);
  menuEmail_ = email;
  menuBuilt_ = true;
}

void WorkspaceChrome::setDark(bool dark) {
  // Kept for later strip updates, which update() passes dark_ to.
  dark_ = dark;
  strip_.setDark(dark);
  if (dark)
    add_css_class("dark");
  else
    remove_css_class("dark");
}

void WorkspaceChrome::setFullScreen(bool fullScreen) {
  // Repeated signals with the same state return here and so do not restart the animation.
  if (fullScreen == fullScreen_)
    return;
  fullScreen_ = fullScreen;
  // Entering, the slot narrows from the width the buttons at the start took; leaving, they take
  // their room again at once.
  if (fullScreen && leading_.get_width() > kFullScreenLeadingWidth) {
    leadingWidth_ = leading_.get_width();
    leading_.set_size_request(leading_.get_width(), -1);
  }
  applyControlsVisibility();
  animateLeadingTo(kFullScreenLeadingWidth);
}

void WorkspaceChrome::applyControlsVisibility() {
  // Full screen has no window buttons.
  startControls_.set_visible(!fullScreen_ && !startControls_.get_empty());
  endControls_.set_visible(!fullScreen_ && !endControls_.get_empty());
}

void WorkspaceChrome::watchWindow() {
  activeConnection_.disconnect();
  fullScreenConnection_.disconnect();
  stateConnection_.disconnect();
  // A root that is not a Gtk::Window leaves window_ null, and nothing is watched.
  window_ = dynamic_cast<Gtk::Window*>(get_root());
  if (!window_)
    return;
  if (auto toplevel = std::dynamic_pointer_cast<Gdk::Toplevel>(window_->get_surface())) {
    stateConnection_ = toplevel->property_state().signal_changed().connect(
        sigc::mem_fun(*this, &WorkspaceChrome::applyScreenEdge));
  }
  applyScreenEdge();
  activeConnection_ = window_->property_is_active().signal_changed().connect(
      sigc::mem_fun(*this, &WorkspaceChrome::applyActivity));
  fullScreenConnection_ = window_->property_fullscreened().signal_changed().connect(
      [this] { setFullScreen(window_->is_fullscreen()); });
  applyActivity();
  // Only a window that is already full screen at map time needs this; later changes arrive through
  // the fullscreened signal.
  if (window_->is_fullscreen())
    setFullScreen(true);
}

void WorkspaceChrome::applyScreenEdge() {
  auto toplevel =
      window_ ? std::dynamic_pointer_cast<Gdk::Toplevel>(window_->get_surface()) : nullptr;
  const auto state = toplevel ? toplevel->get_state() : Gdk::Toplevel::State{};
  using State = Gdk::Toplevel::State;
  // The state is a bit set: maximized or fully tiled, or tiled at both top and right (the
  // top-right corner).
  const bool atEdge = (state & State::MAXIMIZED) == State::MAXIMIZED ||
                      (state & State::TILED) == State::TILED ||
                      ((state & State::TOP_TILED) == State::TOP_TILED &&
                       (state & State::RIGHT_TILED) == State::RIGHT_TILED);
  // The last button's target then takes the bar's full height up to the right edge: a pointer
  // thrown into the corner closes the window.
  if (atEdge) {
    add_css_class("orlith-screen-edge");
    endControls_.set_valign(Gtk::Align::FILL);
    endControls_.set_margin_end(0);
  } else {
    remove_css_class("orlith-screen-edge");
    endControls_.set_valign(Gtk::Align::CENTER);
    endControls_.set_margin_end(kControlsMargin);
  }
}

void WorkspaceChrome::applyActivity() {
  // With no window the chrome is drawn as active.
  if (window_ && !window_->is_active())
    add_css_class("inactive");
  else
    remove_css_class("inactive");
}

void WorkspaceChrome::animateLeadingTo(double width) {
  // Disabled or unmapped, the width jumps. The zero-length animation gives the target width for
  // any reading, so a tick still pending sets that same width.
  if (!WorkspaceChromeStyle::animationsEnabled() || !get_mapped()) {
    leadingWidth_ = width;
    leadingAnimation_ = ChromeAnimation(width, width, 0, 0);
    leading_.set_size_request(static_cast<int>(std::lround(width)), -1);
    return;
  }
  // Starts from the width last shown, so a change of direction mid-way continues from where the
  // slot stands, over 200 ms.
  leadingAnimation_ =
      ChromeAnimation(leadingWidth_, width, animationMicrosNow(clock_), kFullScreenAnimationMicros);
  // One tick callback serves every animation; a new target reuses the running one.
  if (tickId_ == 0)
    tickId_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) { return onTick(); });
}

// Time comes from clock_ rather than the frame clock, so the width depends only on the animation's
// start and the clock.
bool WorkspaceChrome::onTick() {
  const std::int64_t now = animationMicrosNow(clock_);
  leadingWidth_ = leadingAnimation_.valueAt(now);
  leading_.set_size_request(static_cast<int>(std::lround(leadingWidth_)), -1);
  if (leadingAnimation_.isFinishedAt(now)) {
    // Returning false ends the callback; clearing tickId_ lets the next animation add a new one.
    tickId_ = 0;
    return false;
  }
  return true;
}

}  // namespace orlith
