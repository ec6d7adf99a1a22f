// The default display's launch context: a program opened with it gets the startup notification
// and the activation token, so its window may come forward.
#pragma once

#include <gio/gio.h>

#include "platform/glib/GObjectPtr.h"

namespace orlith {

// None without a display.
GObjectPtr<GAppLaunchContext> displayLaunchContext();

}  // namespace orlith
