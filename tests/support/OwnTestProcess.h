// One test of the running test program, run in a process of its own: for what must start
// afresh (a library's process-wide state) or in another environment.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace orlith::testing {

// Runs the tests matching `filter` (disabled ones included) with `environment` (NAME=value)
// added to this process's own. Their exit status; -1 when they did not exit normally or did not
// end within `timeout`, and are killed then.
int runOwnTest(const std::string& filter, const std::vector<std::string>& environment,
               std::chrono::milliseconds timeout);

}  // namespace orlith::testing
