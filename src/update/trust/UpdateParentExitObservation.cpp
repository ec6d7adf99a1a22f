// pidfd exit watch.
#include "update/trust/UpdateParentExitObservation.h"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "update/trust/UpdateFailure.h"
#include "update/trust/UpdateFailureText.h"

namespace orlith {
namespace {

constexpr int kWaitStepMilliseconds = 100;

}  // namespace

// A pid below 1 is refused before pidfd_open is tried. If the process is already gone, ESRCH marks
// it exited and no descriptor is kept, so wait never polls. Any other failure throws.
UpdateParentExitObservation::UpdateParentExitObservation(pid_t pid) {
  if (pid < 1) {
    throw UpdateFailure(update_text::kHandoffInvalid);
  }
  const long fd = ::syscall(SYS_pidfd_open, pid, 0);
  if (fd >= 0) {
    descriptor_.reset(static_cast<int>(fd));
  } else if (errno == ESRCH) {
    exited_ = true;
  } else {
    throw UpdateFailure(update_text::kHandoffInvalid);
  }
}

bool UpdateParentExitObservation::wait(Deadline deadline,
                                       const std::function<void()>& checkCancellation) {
  while (!exited_) {
    const auto now = std::chrono::steady_clock::now();
    // The deadline is tested first, so once it has passed the loop ends without calling
    // checkCancellation again inside it.
    if (now >= deadline) {
      break;
    }
    checkCancellation();
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
    // Each poll lasts at most 100 ms so that cancellation is checked often. With 250 ms left the
    // poll waits 100 ms; with 40.3 ms left it rounds up to 41.
    const int timeout = static_cast<int>(std::min<long long>(left, kWaitStepMilliseconds));
    pollfd entry{descriptor_.get(), POLLIN, 0};
    const int ready = ::poll(&entry, 1, timeout);
    if (ready < 0) {
      if (errno == EINTR) {
        continue;
      }
      throw UpdateFailure(update_text::kHandoffInvalid);
    }
    if (ready == 0) {
      continue;
    }
    // A pidfd becomes readable when its process exits. An error flag, or a wake without POLLIN, is
    // treated as an invalid handoff.
    if ((entry.revents & (POLLERR | POLLNVAL)) != 0 || (entry.revents & POLLIN) == 0) {
      throw UpdateFailure(update_text::kHandoffInvalid);
    }
    exited_ = true;
  }
  // This runs even after an exit was seen, so a pending cancellation wins over the result.
  checkCancellation();
  return exited_;
}

}  // namespace orlith
