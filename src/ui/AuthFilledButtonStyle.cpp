// The filled style: the kit sheet's class, and the pointing hand while enabled.
#include "ui/AuthFilledButtonStyle.h"

#include "ui/BrandKitStyleSheet.h"
#include "ui/PointingHandCursor.h"

namespace orlith {

void AuthFilledButtonStyle::apply(Gtk::Button& button) {
  addButtonStyleClass(button, kFilledButtonClass);
  button.set_hexpand(true);
}

}  // namespace orlith
