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

}  // namespace orlith
