// The window's menu bar, out of sight until asked for: a lone Alt tap or F10 shows it with its
// first menu open and the keyboard there; Alt again, F10, Escape, a choice or a click elsewhere
// hides it and gives the keyboard back to where it was.
#pragma once

#include <gtkmm.h>

#include <vector>

#include "app/MenuBarKeys.h"
#include "base/Observable.h"
#include "platform/glib/GObjectPtr.h"

namespace orlith {

class HiddenMenuBar : public Gtk::PopoverMenuBar {
 public:
  HiddenMenuBar();
  ~HiddenMenuBar() override;
  HiddenMenuBar(const HiddenMenuBar&) = delete;
  HiddenMenuBar& operator=(const HiddenMenuBar&) = delete;

  // Takes the window's keys and clicks, ahead of its widgets; the bar must be inside `window`.
  // What it puts on the window goes with the bar.
  void watch(Gtk::Window& window);
  void reveal();
  void conceal();
  bool revealed() const { return get_visible(); }

 private:
  Glib::RefPtr<Gtk::EventControllerKey> keyWatcher();
  // The popover of each menu: the toolkit keeps them as private children of the bar's items.
  std::vector<Gtk::Popover*> menuPopovers();
  void nameMenus();
  void apply(MenuBarKeys::Effect effect);
  void concealWhenMenusClosed();

  MenuBarKeys keys_;
  Gtk::Window* window_ = nullptr;
  // The window's object while it lasts: it may be destroyed before this bar's destructor runs.
  GObject* windowObject_ = nullptr;
  std::vector<Glib::RefPtr<Gtk::EventController>> windowControllers_;
  GObjectPtr<GtkWidget> focusBefore_;
  // Every handler that reaches this bar, on the window, the key watchers and the menus.
  std::vector<ScopedConnection> connections_;
  std::vector<ScopedConnection> menuConnections_;
  ScopedConnection check_;
};

}  // namespace orlith
