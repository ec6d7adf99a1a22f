// Reading a whole file.
#include "base/FileContents.h"

#include <fcntl.h>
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
    input.reset(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  } while (!input && errno == EINTR);
  if (!input) {
    throwErrno(errno, "cannot open " + file.string());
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
