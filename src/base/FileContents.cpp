// Reading a whole file.
#include "base/FileContents.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "base/files/DescriptorFiles.h"
#include "base/files/SystemError.h"
#include "base/files/UniqueFd.h"

namespace orlith {

std::string readFileContents(const std::filesystem::path& file, std::size_t maxSize) {
  UniqueFd input;
  do {
    // Without blocking: a FIFO in the file's place would hold the caller, often the start, for
    // ever. A link is followed, as the person may have made one.
    input.reset(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  } while (!input && errno == EINTR);
  if (!input) {
    throwErrno(errno, "cannot open " + file.string());
  }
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
