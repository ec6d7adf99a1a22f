// A function run in a second process of the test's own: forked, killed with SIGKILL when the
// object goes (and, unless asked otherwise, when the process that forked it dies), and reaped.
// The process is held by a pidfd, so a test that reaps it itself never makes the object signal
// a stranger that got its process id.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>

namespace orlith::testing {

// Whether the child ends when the process that forked it dies.
enum class ParentDeath { endsChild, leavesChild };

class ForkedProcess {
 public:
  // `body` runs in the child; its result is the child's exit code, an exception exits with 99.
  // A body that execs another program or exits itself never returns.
  explicit ForkedProcess(const std::function<int()>& body,
                         ParentDeath parentDeath = ParentDeath::endsChild);
  ~ForkedProcess();
  ForkedProcess(const ForkedProcess&) = delete;
  ForkedProcess& operator=(const ForkedProcess&) = delete;

  pid_t pid() const { return pid_; }
  // The exit code once the child has exited, waiting at most `timeout`; none when it has not
  // (or did not exit normally, or was reaped elsewhere).
  std::optional<int> wait(std::chrono::milliseconds timeout);
  // Kills the child with SIGKILL and reaps it.
  void kill();

 private:
  // Reaps the child when it has exited; whether it has been reaped.
  bool reapIfExited();

  pid_t pid_ = -1;
  int pidfd_ = -1;
  bool reaped_ = false;
  std::optional<int> exitCode_;
};

}  // namespace orlith::testing
