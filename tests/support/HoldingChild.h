// A child process that does one piece of work, reports one line through a pipe and then holds
// whatever it made (descriptors, locks, processes) until it is killed with SIGKILL, by the test
// or, at the latest, with the test process itself.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>

#include "support/ForkedProcess.h"

namespace orlith::testing {

class HoldingChild {
 public:
  // The work runs in the child right after the fork, so it should use no thread of the parent.
  explicit HoldingChild(const std::function<std::string()>& work);
  HoldingChild(const HoldingChild&) = delete;
  HoldingChild& operator=(const HoldingChild&) = delete;

  pid_t pid() const { return process_ ? process_->pid() : -1; }
  // What the work returned, or "error: " and what it threw; empty when nothing came in 10 s.
  const std::string& report() const { return report_; }
  // Kills the child with SIGKILL and reaps it.
  void kill() { process_.reset(); }

 private:
  std::optional<ForkedProcess> process_;
  std::string report_;
};

}  // namespace orlith::testing
