// A process that has run out of descriptors, for as long as the object lives: the limit is
// lowered so that only `spare` more can be opened. Descriptors already open stay usable.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <stdexcept>

namespace orlith::testing {

class DescriptorLimit {
 public:
  explicit DescriptorLimit(rlim_t spare) {
    if (::getrlimit(RLIMIT_NOFILE, &previous_) != 0)
      throw std::runtime_error("no descriptor limit to lower");
    // Every open takes the lowest free number, so none at or above the limit is ever handed out.
    const int lowestFree = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (lowestFree < 0)
      throw std::runtime_error("no descriptor left to find the lowest free one");
    ::close(lowestFree);
    rlimit limit = previous_;
    limit.rlim_cur = static_cast<rlim_t>(lowestFree) + spare;
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
      throw std::runtime_error("cannot lower the descriptor limit");
  }
  ~DescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &previous_); }
  DescriptorLimit(const DescriptorLimit&) = delete;
  DescriptorLimit& operator=(const DescriptorLimit&) = delete;

 private:
  rlimit previous_{};
};

}  // namespace orlith::testing
