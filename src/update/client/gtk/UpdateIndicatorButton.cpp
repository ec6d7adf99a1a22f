// The indicator, its registry and the process-wide panel operations.
#include "update/client/gtk/UpdateIndicatorButton.h"

#include <algorithm>

#include "base/LocalizedStrings.h"
#include "ui/AccessibleParts.h"
#include "update/client/UpdateIndicatorPresentation.h"
#include "update/client/gtk/NeutralUpdateChromeButton.h"

namespace orlith {
namespace {

// A function-local static list, made on first use, that holds raw pointers. The constructor
// appends and the destructor erases, so it only ever lists live indicators.
std::vector<UpdateIndicatorButton*>& buttons() {
  static std::vector<UpdateIndicatorButton*> list;
  return list;
}

// This is a plain function so that its address can be handed to indicatorStatusText.
std::string translate(std::string_view key) {
  return localizedString(key);
}

}  // namespace

UpdateIndicatorButton::UpdateIndicatorButton(UpdateIndicatorModel& model)
    : model_(model), glyph_(13), control_(presentMenuButtonOnce(*this)) {
  styleAsNeutralUpdateChromeButton(*this);
  add_css_class("orlith-update-indicator");
  set_has_frame(false);
  set_always_show_arrow(false);
  set_size_request(kSize, kSize);
  set_halign(Gtk::Align::CENTER);
  set_valign(Gtk::Align::CENTER);
  set_child(glyph_);
  const std::string label = translate(kCheckForUpdatesLabel);
  set_tooltip_text(label);
  gtk_accessible_update_property(GTK_ACCESSIBLE(control_.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 label.c_str(), -1);
  // The panel is made on the first click. Through the C call: the button outlives no handler.
  gtk_menu_button_set_create_popup_func(
      gobj(),
      [](GtkMenuButton*, gpointer self) { static_cast<UpdateIndicatorButton*>(self)->panel(); },
      this, nullptr);
  // The connection is kept so the destructor can cut it before the button goes away. The call to
  // apply just after it sets the tint and status before any change arrives.
  snapshotConnection_ = model_.changed().connect([this] { apply(model_.snapshot()); });
  apply(model_.snapshot());
  // The button registers only after it is fully set up, so showPanel and closePanels never see a
  // half-built indicator.
  buttons().push_back(this);
}

// Teardown runs in a fixed order. The button leaves the registry first, then stops following the
// model. The popup function is cleared so GTK can no longer call panel() here, and the popover is
// closed and detached before its controller is freed.
UpdateIndicatorButton::~UpdateIndicatorButton() {
  auto& list = buttons();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  snapshotConnection_.disconnect();
  gtk_menu_button_set_create_popup_func(gobj(), nullptr, nullptr, nullptr);
  if (panel_) {
    panel_->close();
    gtk_menu_button_set_popover(gobj(), nullptr);
    panel_.reset();
  }
}

// The controller is made lazily. set_popover attaches its popover to this menu button, so clicks
// then open and close it.
UpdatePopoverController& UpdateIndicatorButton::panel() {
  if (!panel_) {
    panel_ = std::make_unique<UpdatePopoverController>(model_);
    set_popover(panel_->popover());
  }
  return *panel_;
}

void UpdateIndicatorButton::apply(const UpdateSnapshot& snapshot) {
  const IndicatorPresentation presentation = indicatorPresentation(snapshot);
  // The accent class switches the glyph to the stylesheet's accent colour; any other tint removes
  // it.
  if (presentation.tint == UpdateIndicatorTint::accent)
    add_css_class("accent");
  else
    remove_css_class("accent");
  status_ = indicatorStatusText(presentation, &translate);
  set_tooltip_text(status_);
  gtk_accessible_update_property(GTK_ACCESSIBLE(control_.gobj()),
                                 GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, status_.c_str(), -1);
}

const std::vector<UpdateIndicatorButton*>& UpdateIndicatorButton::registry() {
  return buttons();
}

void UpdateIndicatorButton::showPanel() {
  // The candidates are built in registry order, so the index that indicatorForPanel returns picks
  // the button at the same position in buttons().
  std::vector<IndicatorCandidate> candidates;
  GtkWindow* main = nullptr;
  // The main window is the active window of the default application, and only when that
  // application is a GTK one; otherwise it stays null and no candidate counts as main.
  if (GApplication* application = g_application_get_default();
      application != nullptr && GTK_IS_APPLICATION(application))
    main = gtk_application_get_active_window(GTK_APPLICATION(application));
  for (UpdateIndicatorButton* button : buttons()) {
    auto* window = dynamic_cast<Gtk::Window*>(button->get_root());
    IndicatorCandidate candidate;
    candidate.shown = window != nullptr && button->is_drawable();
    candidate.inActiveWindow = window != nullptr && window->is_active();
    candidate.inMainWindow = window != nullptr && window->gobj() == main;
    candidates.push_back(candidate);
  }
  if (auto chosen = indicatorForPanel(candidates)) {
    UpdateIndicatorButton* button = buttons()[*chosen];
    // A panel that is already shown is left open rather than popped up again.
    if (!button->panel().isShown())
      button->popup();
  }
}

void UpdateIndicatorButton::closePanels() {
  for (UpdateIndicatorButton* button : buttons()) {
    // Calling panel() first makes and attaches a popover for indicators never opened, so popdown
    // always has one to act on.
    button->panel();
    button->popdown();
  }
}

}  // namespace orlith
