// Main-loop waits for the tests.
#include "support/MainLoopWait.h"

#include <glib.h>

#include "support/TestTimeBudget.h"

namespace orlith::testing {

bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  timeout = boundedByTestTime(timeout);
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  bool timedOut = false;
  const guint timer = g_timeout_add(
      static_cast<guint>(timeout.count()),
      [](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &timedOut);
  // Conditions outside this loop (a file, another process, a lock) are looked at again this
  // often, also while nothing happens in the loop.
  const guint poll = g_timeout_add(
      20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  // `done` may change what it looks at (reaping a child, taking a message): its answer is kept,
  // never asked for again.
  bool reached = done();
  while (!reached && !timedOut && std::chrono::steady_clock::now() < deadline) {
    g_main_context_iteration(nullptr, TRUE);
    reached = done();
  }
  g_source_remove(poll);
  if (!timedOut)
    g_source_remove(timer);
  return reached;
}

void spinFor(std::chrono::milliseconds duration) {
  spinUntil([] { return false; }, duration);
}

void runReadyWork() {
  while (g_main_context_pending(nullptr))
    g_main_context_iteration(nullptr, FALSE);
}

}  // namespace orlith::testing
