// How layout widgets and the toolkit's own parts read on the accessibility bus. GTK 4.8 reads a
// nameless generic widget or image by its class name, which a screen reader then speaks.
#pragma once

#include <gtkmm/menubutton.h>
#include <gtkmm/popover.h>
#include <gtkmm/revealer.h>
#include <gtkmm/stack.h>
#include <gtkmm/widget.h>

namespace orlith {

// A plain layout container: a group, which has no name of its own. Call it before the widget is
// first shown: GTK 4.8 keeps the role a widget had then.
void exposeAsGroup(Gtk::Widget& widget);

// The images a toolkit control made inside itself (an entry's indicators, a switcher's icons):
// each read by its tooltip when it has one, otherwise kept off the bus, as the control around
// it carries the name. Call it before the control is first shown.
void nameToolkitImages(Gtk::Widget& control);

// Only the page a stack shows is on the bus. GTK 4.8 presents every page, so a screen reader
// would read, and could press, the controls of pages nobody sees; and a press on a page never
// yet shown is dropped, while the toolkit still reports it done.
void presentOnlyTheShownPage(Gtk::Stack& stack);

// A revealer's child is on the bus only while the revealer reveals it. GTK 4.8 presents it
// also while it is hidden, so a screen reader would read what nobody sees.
void presentOnlyWhatIsRevealed(Gtk::Revealer& revealer);

// A menu button as one control on the bus. GTK 4.8 presents the menu button and, inside it, the
// toggle button that takes the focus and the clicks, both by the menu button's name. The menu
// button becomes a nameless group around that toggle button and its popover; the name and the
// description go on the toggle button, which this returns. Call it before the menu button is
// first shown.
Gtk::Widget& presentMenuButtonOnce(Gtk::MenuButton& menuButton);

// A menu the toolkit made from a menu model read by `title`, as is the pane its items scroll in,
// which can take the focus; each submenu in a popover of its own (a menu bar's nest them so) read
// by the item that opens it. GTK 4.8 reads a menu without a name by its class name. The submenus
// come with the model: call it again after a new model.
void nameMenu(Gtk::Popover& menu, const Glib::ustring& title);

}  // namespace orlith
