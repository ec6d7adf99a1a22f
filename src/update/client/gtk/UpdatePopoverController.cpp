// The panel's popover, its following of the snapshot, its closing ways and its focus.
#include "update/client/gtk/UpdatePopoverController.h"

#include "ui/AccessibleParts.h"

namespace orlith {

// Wires the content's callbacks: closing pops the panel down, and the primary button goes to the
// model's action.
UpdatePopoverController::UpdatePopoverController(UpdateIndicatorModel& model) : model_(model) {
  popover_.add_css_class("orlith-update-panel");
  popover_.set_autohide(true);
  popover_.set_position(Gtk::PositionType::BOTTOM);
  popover_.set_child(content_);
  exposeAsGroup(popover_);
  content_.closeAction = [this] { close(); };
  content_.primaryAction = [this] { model_.performPrimaryAction(); };

  // Escape closes the panel before anything inside it sees the key.
  auto keys = Gtk::EventControllerKey::create();
  // In the capture phase this runs before the focused child. Returning false for other keys, or
  // while hidden, lets those keys go on to the child.
  keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
  keys->signal_key_pressed().connect(
      [this](guint keyval, guint, Gdk::ModifierType) {
        if (keyval != GDK_KEY_Escape || !isShown())
          return false;
        close();
        return true;
      },
      false);
  popover_.add_controller(keys);

  popover_.signal_show().connect([this] { shown(); });
  popover_.signal_closed().connect([this] { closed(); });

  // The panel renders on every model change, and once now so it is correct before its first
  // showing.
  snapshotConnection_ = model_.changed().connect([this] { render(model_.snapshot()); });
  render(model_.snapshot());
}

// Both the snapshot and owner connections are cut, so no callback can reach a freed controller.
UpdatePopoverController::~UpdatePopoverController() {
  snapshotConnection_.disconnect();
  ownerConnections_.clear();
}

void UpdatePopoverController::render(const UpdateSnapshot& snapshot) {
  const PanelPresentation panel = panelPresentation(snapshot, model_.appVersion());
  headings_.apply(panel.headingKey, isShown());
  content_.apply(panel);
}

void UpdatePopoverController::show() {
  popover_.popup();
}

void UpdatePopoverController::close() {
  popover_.popdown();
}

void UpdatePopoverController::toggle() {
  if (isShown())
    close();
  else
    show();
}

// On each showing it starts watching the window it is shown in. Focus goes to Later when visible,
// else to the close button.
void UpdatePopoverController::shown() {
  if (auto* owner = dynamic_cast<Gtk::Window*>(popover_.get_root()))
    watchOwner(*owner);
  if (content_.later().get_visible())
    content_.later().grab_focus();
  else
    content_.closeButton().grab_focus();
}

// It stops watching the owner and drops any queued close. Focus returns to the indicator only when
// its window is active, so an inactive window is left as it is.
void UpdatePopoverController::closed() {
  ownerConnections_.clear();
  pendingClose_.disconnect();
  Gtk::Widget* anchor = popover_.get_parent();
  auto* owner = dynamic_cast<Gtk::Window*>(popover_.get_root());
  if (anchor != nullptr && owner != nullptr && owner->is_active())
    anchor->grab_focus();
}

// Owner events close the panel one main-loop turn later, not inside the window's own handler.
void UpdatePopoverController::closeLater() {
  // At most one close is queued at a time; further owner events while one is waiting add nothing.
  if (pendingClose_.connected())
    return;
  pendingClose_ = Glib::signal_idle().connect([this] {
    // The connection is released before close(), since closing can reach closed(), which
    // disconnects pendingClose_ while this callback is still running.
    pendingClose_.release();
    close();
    return false;
  });
}

void UpdatePopoverController::watchOwner(Gtk::Window& owner) {
  // Resizing, fullscreen changes and a close request each queue a close. The close-request handler
  // returns false, so the window still closes.
  ownerConnections_.clear();
  for (const char* property : {"default-width", "default-height", "fullscreened"})
    ownerConnections_.emplace_back(
        owner.connect_property_changed(property, [this] { closeLater(); }));
  ownerConnections_.emplace_back(owner.signal_close_request().connect(
      [this] {
        closeLater();
        return false;
      },
      false));
  ownerConnections_.emplace_back(
      owner.property_is_active().signal_changed().connect([this, &owner] {
        // Losing activity queues a check. The panel closes only if no toplevel is active by then,
        // so moving to another window of the app keeps it open. These checks pile up in
        // ownerConnections_ until the next clear.
        if (owner.is_active())
          return;
        // Focus may be moving to another window of the app: look once that has settled.
        ownerConnections_.emplace_back(Glib::signal_idle().connect([this] {
          for (Gtk::Window* window : Gtk::Window::list_toplevels())
            if (window->is_active())
              return false;
          close();
          return false;
        }));
      }));
}

}  // namespace orlith
