// Forked test processes that never outlive the test.
#include "support/ForkedProcess.h"

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace orlith::testing {

ForkedProcess::ForkedProcess(const std::function<int()>& body, ParentDeath parentDeath) {
  const pid_t parent = ::getpid();
  pid_ = ::fork();
  if (pid_ < 0)
    throw std::system_error(errno, std::generic_category(), "fork");
  if (pid_ == 0) {
    if (parentDeath == ParentDeath::endsChild) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (::getppid() != parent)
        ::_exit(98);
    }
    int code = 99;
    try {
      code = body();
    } catch (...) {
      // Reported as the exit code.
    }
    ::_exit(code);
  }
  // Our own unreaped child cannot be gone yet, so this fails only where the kernel has no
  // pidfds; the process id is used then.
  pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
}

ForkedProcess::~ForkedProcess() {
  kill();
  if (pidfd_ >= 0)
    ::close(pidfd_);
}

void ForkedProcess::kill() {
  if (reaped_)
    return;
  if (pidfd_ >= 0) {
    // Fails harmlessly for a child that the test has reaped itself.
    ::syscall(SYS_pidfd_send_signal, pidfd_, SIGKILL, nullptr, 0);
    siginfo_t info{};
    ::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(pidfd_), &info, WEXITED);
  } else {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  reaped_ = true;
}

bool ForkedProcess::reapIfExited() {
  siginfo_t info{};
  const int got = pidfd_ >= 0 ? ::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(pidfd_),
                                         &info, WEXITED | WNOHANG)
                              : ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG);
  if (got < 0) {
    // Reaped by the test itself: its exit code is not ours to know.
    reaped_ = true;
  } else if (info.si_pid != 0) {
    reaped_ = true;
    if (info.si_code == CLD_EXITED)
      exitCode_ = info.si_status;
  }
  return reaped_;
}

std::optional<int> ForkedProcess::wait(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!reaped_ && !reapIfExited()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0)
      return std::nullopt;
    if (pidfd_ >= 0) {
      pollfd exit{pidfd_, POLLIN, 0};
      ::poll(&exit, 1, static_cast<int>(left.count()));
    } else {
      ::usleep(5000);
    }
  }
  return exitCode_;
}

}  // namespace orlith::testing
