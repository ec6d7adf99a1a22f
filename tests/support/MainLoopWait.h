// The tests' one way of waiting on the default main context: until a condition holds, for a set
// time, or until what is ready now has run. Every wait ends by the test's time budget.
#pragma once

#include <chrono>
#include <functional>

namespace orlith::testing {

// Runs the default main context until `done` is true; false when the time-out passed first.
// `done` is looked at again at least every 20 ms, so conditions that only another process or
// thread changes are seen too.
bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

// Runs the default main context for `duration`, for work that reports nothing when it is done.
void spinFor(std::chrono::milliseconds duration);

// Runs what the default main context has ready now, without waiting for more.
void runReadyWork();

}  // namespace orlith::testing
