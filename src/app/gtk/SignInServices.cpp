#include "app/gtk/SignInServices.h"

#include "app/gtk/DisplayLaunchContext.h"
#include "base/LocalizedStrings.h"
#include "signin/gtk/GtkProviderWaitingSheet.h"

namespace orlith {

// Falls back to localizedString when no localizer is given, launches through the display launch
// context, and gives web sign-in a factory that makes a fresh GtkProviderWaitingSheet, using the
// same localizer, on each call.
SignInServices::SignInServices(Glib::RefPtr<Gtk::Application> application,
                               AuthView::Localizer localize)
    : localize_(localize ? std::move(localize)
                         : [](const std::string& key) { return localizedString(key); }),
      launcher_(&displayLaunchContext),
      windows_(std::move(application)),
      webAuth_(launcher_, route_,
               [this] { return std::make_unique<GtkProviderWaitingSheet>(localize_); }) {}

}  // namespace orlith
