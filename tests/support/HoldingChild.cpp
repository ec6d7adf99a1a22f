// A forked child that reports one line and holds what it made.
#include "support/HoldingChild.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <exception>
#include <stdexcept>

namespace orlith::testing {

HoldingChild::HoldingChild(const std::function<std::string()>& work) {
  int ends[2];
  // O_CLOEXEC keeps the pipe's ends out of any program the work execs.
  if (::pipe2(ends, O_CLOEXEC) != 0)
    throw std::runtime_error("no pipe for the child");
  process_.emplace([&] {
    ::close(ends[0]);
    std::string line;
    try {
      line = work();
    } catch (const std::exception& error) {
      // Other throws leave the body, and ForkedProcess then exits with 99.
      line = std::string("error: ") + error.what();
    }
    line += '\n';
    if (::write(ends[1], line.data(), line.size()) < 0)
      ::_exit(1);
    // Waits for SIGKILL, so the return below is never reached.
    for (;;)
      ::pause();
    return 0;
  });
  ::close(ends[1]);
  pollfd wait{ends[0], POLLIN, 0};
  char buffer[4096];
  // Stops at a newline, after 10 s of silence, or at end of file when the child dies without
  // writing.
  while (report_.find('\n') == std::string::npos && ::poll(&wait, 1, 10'000) == 1) {
    const ssize_t got = ::read(ends[0], buffer, sizeof buffer);
    if (got <= 0)
      break;
    report_.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(ends[0]);
  if (!report_.empty() && report_.back() == '\n')
    report_.pop_back();
}

}  // namespace orlith::testing
