// The launch context of the default display.
#include "app/gtk/DisplayLaunchContext.h"

#include <gdk/gdk.h>

namespace orlith {

GObjectPtr<GAppLaunchContext> displayLaunchContext() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr)
    return nullptr;
  return adoptObject(G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display)));
}

}  // namespace orlith
