// Reading a whole file.
#include "base/FileContents.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <optional>
#include <thread>
#include <utility>

#include "base/files/DescriptorFiles.h"
#include "base/files/SystemError.h"
#include "base/files/UniqueFd.h"

namespace orlith {
namespace {

using Clock = std::chrono::steady_clock;

// How long the kernel gives a lease holder to let go before it breaks the lease itself.
Clock::duration leaseBreakTime() {
  constexpr std::chrono::seconds kKernelDefault{45};
  const UniqueFd setting(::open("/proc/sys/fs/lease-break-time", O_RDONLY | O_CLOEXEC));
  const auto text = setting ? DescriptorFiles::readAtMost(setting.get(), 32) : std::nullopt;
  int seconds = 0;
  if (!text ||
      std::from_chars(text->data(), text->data() + text->size(), seconds).ec != std::errc{} ||
      seconds < 0) {
    return kKernelDefault;
  }
  return std::chrono::seconds(seconds);
}

// Without blocking: a FIFO in the file's place would hold the caller, often the start, for ever.
// A link is followed, as the person may have made one.
UniqueFd openWithoutBlocking(const std::filesystem::path& file) {
  // The kernel's clock runs in ticks: the lease it breaks may last a moment past its time.
  constexpr auto kTickMargin = std::chrono::milliseconds(50);
  constexpr auto kLongestPause = std::chrono::milliseconds(50);
  std::optional<Clock::time_point> deadline;
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    UniqueFd input(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (input) {
      return input;
    }
    const int error = errno;
    if (error == EINTR) {
      continue;
    }
    if (error != EWOULDBLOCK) {
      throwErrno(error, "cannot open " + file.string());
    }
    // Another process holds a lease on the file (a file server's, say), and this open started
    // its break: the file is read once the holder lets go, or the kernel breaks the lease. Only
    // a regular file takes one; anything else that would block is refused at once.
    struct stat info {};
    if (::stat(file.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
      throwErrno(EINVAL, file.string() + " is not a regular file");
    }
    const Clock::time_point now = Clock::now();
    if (!deadline) {
      deadline = now + leaseBreakTime() + kTickMargin;
    }
    if (now >= *deadline) {
      throwErrno(error, "another process keeps " + file.string() + " leased");
    }
    std::this_thread::sleep_for(std::min<Clock::duration>(pause, *deadline - now));
    pause = std::min(pause * 2, kLongestPause);
  }
}

}  // namespace

std::string readFileContents(const std::filesystem::path& file, std::size_t maxSize) {
  const UniqueFd input = openWithoutBlocking(file);
  struct stat info {};
  if (::fstat(input.get(), &info) != 0) {
    throwErrno(errno, "cannot read " + file.string());
  }
  if (!S_ISREG(info.st_mode)) {
    throwErrno(S_ISDIR(info.st_mode) ? EISDIR : EINVAL, file.string() + " is not a regular file");
  }
  auto contents = DescriptorFiles::readAtMost(input.get(), maxSize);
  if (!contents) {
    throwErrno(errno, "cannot read " + file.string());
  }
  if (contents->size() > maxSize) {
    throwErrno(EFBIG, file.string() + " is too large");
  }
  return std::move(*contents);
}

}  // namespace orlith
