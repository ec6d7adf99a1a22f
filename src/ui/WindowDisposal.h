// Ending a window from inside its own handlers.
#pragma once

#include <glibmm/main.h>

#include <memory>

namespace orlith {

// Takes the window off the screen and out of the application's windows at once, and deletes it
// on a later turn, after the handler that ended it has returned. A window only hidden stays
// listed with no address on the accessibility bus: GTK 4.8 answers a screen reader's stale
// index into the application's windows with it, a malformed answer that makes the reader drop
// the whole application.
template <class Window>
void destroyWindowSoon(std::unique_ptr<Window> window) {
  if (!window)
    return;
  window->destroy();
  Glib::signal_idle().connect_once([raw = window.release()] { delete raw; });
}

}  // namespace orlith
