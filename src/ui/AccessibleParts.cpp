// Roles set through the "accessible-role" property, which GTK reads when the widget's
// accessible first comes up.
#include "ui/AccessibleParts.h"

#include <gtk/gtk.h>

namespace orlith {

void exposeAsGroup(Gtk::Widget& widget) {
  g_object_set(widget.gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_GROUP, nullptr);
}

namespace {

void nameImagesBelow(GtkWidget* widget) {
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (!GTK_IS_IMAGE(child)) {
      nameImagesBelow(child);
      continue;
    }
    const char* tooltip = gtk_widget_get_tooltip_text(child);
    if (tooltip != nullptr && *tooltip != '\0')
      gtk_accessible_update_property(GTK_ACCESSIBLE(child), GTK_ACCESSIBLE_PROPERTY_LABEL, tooltip,
                                     -1);
    else
      g_object_set(child, "accessible-role", GTK_ACCESSIBLE_ROLE_PRESENTATION, nullptr);
  }
}

}  // namespace

void nameToolkitImages(Gtk::Widget& control) {
  nameImagesBelow(control.gobj());
}

namespace {

constexpr const char* kHiddenKey = "orlith-hidden-to-assistive-technologies";

void setHidden(GtkWidget* widget, bool hidden) {
  // Set only on a change: each change tells the screen reader the parent's children changed.
  // The mark is the state last set: none yet, 1 shown or 2 hidden.
  gpointer mark = g_object_get_data(G_OBJECT(widget), kHiddenKey);
  if (mark != nullptr && (GPOINTER_TO_INT(mark) == 2) == hidden)
    return;
  g_object_set_data(G_OBJECT(widget), kHiddenKey, GINT_TO_POINTER(hidden ? 2 : 1));
  gtk_accessible_update_state(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_STATE_HIDDEN, hidden, -1);
}

void hidePagesNotShown(GtkStack* stack) {
  GtkWidget* shown = gtk_stack_get_visible_child(stack);
  for (GtkWidget* page = gtk_widget_get_first_child(GTK_WIDGET(stack)); page != nullptr;
       page = gtk_widget_get_next_sibling(page))
    setHidden(page, page != shown);
}

void hideChildNotRevealed(GtkRevealer* revealer) {
  if (GtkWidget* child = gtk_revealer_get_child(revealer))
    setHidden(child, !gtk_revealer_get_reveal_child(revealer));
}

}  // namespace

void presentOnlyTheShownPage(Gtk::Stack& stack) {
  GtkStack* raw = stack.gobj();
  g_signal_connect(
      raw, "notify::visible-child",
      G_CALLBACK(+[](GtkStack* changed, GParamSpec*, gpointer) { hidePagesNotShown(changed); }),
      nullptr);
  // A page added without being shown. The stack keeps its pages' list only while someone
  // holds it: the stack itself holds it here.
  GtkSelectionModel* pages = gtk_stack_get_pages(raw);
  g_signal_connect(pages, "items-changed",
                   G_CALLBACK(+[](GListModel*, guint, guint, guint, gpointer changed) {
                     hidePagesNotShown(GTK_STACK(changed));
                   }),
                   raw);
  g_object_set_data_full(G_OBJECT(raw), "orlith-stack-pages", pages, g_object_unref);
  hidePagesNotShown(raw);
}

void presentOnlyWhatIsRevealed(Gtk::Revealer& revealer) {
  GtkRevealer* raw = revealer.gobj();
  // Off the bus as soon as it starts to go, on it as soon as it starts to come.
  for (const char* signal : {"notify::reveal-child", "notify::child"})
    g_signal_connect(raw, signal, G_CALLBACK(+[](GtkRevealer* changed, GParamSpec*, gpointer) {
                       hideChildNotRevealed(changed);
                     }),
                     nullptr);
  hideChildNotRevealed(raw);
}

Gtk::Widget& presentMenuButtonOnce(Gtk::MenuButton& menuButton) {
  g_object_set(menuButton.gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_GROUP, nullptr);
  // The toggle button is the menu button's first child, made with it; the popover comes after.
  GtkWidget* button = gtk_widget_get_first_child(GTK_WIDGET(menuButton.gobj()));
  g_return_val_if_fail(GTK_IS_TOGGLE_BUTTON(button), menuButton);
  // The toolkit has it read by the menu button's name and description, which would add the
  // menu button's tooltip to the description it is given.
  gtk_accessible_reset_relation(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_RELATION_LABELLED_BY);
  gtk_accessible_reset_relation(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_RELATION_DESCRIBED_BY);
  return *Glib::wrap(button);
}

namespace {

void labelMenu(GtkWidget* menu, const char* title);

void nameMenuPartsBelow(GtkWidget* widget, const char* title) {
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (!GTK_IS_POPOVER_MENU(child)) {
      // The pane the items scroll in takes the focus: it reads as the menu it scrolls.
      if (GTK_IS_SCROLLED_WINDOW(child))
        gtk_accessible_update_property(GTK_ACCESSIBLE(child), GTK_ACCESSIBLE_PROPERTY_LABEL, title,
                                       -1);
      nameMenuPartsBelow(child, title);
      continue;
    }
    // A nested submenu is the child of the item that opens it, which shows its title as "text".
    gchar* submenuTitle = nullptr;
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(widget), "text") != nullptr)
      g_object_get(widget, "text", &submenuTitle, nullptr);
    labelMenu(child, submenuTitle != nullptr && *submenuTitle != '\0' ? submenuTitle : title);
    g_free(submenuTitle);
  }
}

void labelMenu(GtkWidget* menu, const char* title) {
  gtk_accessible_update_property(GTK_ACCESSIBLE(menu), GTK_ACCESSIBLE_PROPERTY_LABEL, title, -1);
  nameMenuPartsBelow(menu, title);
}

}  // namespace

void nameMenu(Gtk::Popover& menu, const Glib::ustring& title) {
  labelMenu(GTK_WIDGET(menu.gobj()), title.c_str());
}

}  // namespace orlith
