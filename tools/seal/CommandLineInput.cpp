// Reading a command-line input whole, pipes included.
#include "CommandLineInput.h"

#include <fcntl.h>

#include <cerrno>
#include <utility>

#include "base/files/DescriptorFiles.h"
#include "base/files/SystemError.h"
#include "base/files/UniqueFd.h"

namespace orlith {

std::string readCommandLineInput(const std::filesystem::path& input, std::size_t maxSize) {
  UniqueFd fd;
  do {
    // Blocking: a FIFO opens once its writer comes, and each read waits for the next piece.
    fd.reset(::open(input.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC));
  } while (!fd && errno == EINTR);
  if (!fd)
    throwErrno(errno, "cannot open " + input.string());
  auto contents = DescriptorFiles::readAtMost(fd.get(), maxSize);
  if (!contents)
    throwErrno(errno, "cannot read " + input.string());
  if (contents->size() > maxSize)
    throwErrno(EFBIG, input.string() + " is too large");
  return std::move(*contents);
}

}  // namespace orlith
