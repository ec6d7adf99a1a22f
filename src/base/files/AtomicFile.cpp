// Atomic, descriptor-relative file replacement.
#include "base/files/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/Uuid.h"
#include "base/files/DescriptorFiles.h"
#include "base/files/SystemError.h"
#include "base/files/UniqueFd.h"

namespace orlith {

namespace {

constexpr int kNameAttempts = 16;

}  // namespace

std::string temporaryFilePrefix(const std::filesystem::path& file) {
  return "." + file.filename().string() + ".tmp-";
}

void writeFileAtomically(const std::filesystem::path& file, std::string_view bytes, mode_t mode,
                         FolderLink link) {
  std::filesystem::path folder = file.parent_path();
  if (folder.empty()) {
    folder = ".";
  }
  const int flags =
      O_RDONLY | O_DIRECTORY | O_CLOEXEC | (link == FolderLink::refuse ? O_NOFOLLOW : 0);
  const UniqueFd directory(::open(folder.c_str(), flags));
  if (!directory) {
    throwErrno(errno);
  }
  writeFileAtomicallyAt(directory.get(), file.filename().string(), bytes, mode);
}

void writeFileAtomicallyAt(int folder, const std::string& name, std::string_view bytes,
                           mode_t mode) {
  std::string temporary;
  UniqueFd output;
  for (int attempt = 0; !output && attempt < kNameAttempts; ++attempt) {
    temporary = temporaryFilePrefix(name) + makeRandomUuid().substr(0, 8);
    // O_EXCL also refuses a link planted under the name, dangling or not.
    output.reset(::openat(folder, temporary.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!output && errno != EEXIST && errno != EINTR) {
      throwErrno(errno);
    }
  }
  if (!output) {
    throwErrno(EEXIST);
  }
  try {
    DescriptorFiles::writeAll(output.get(), bytes);
    // Through the descriptor, and before the file takes its name, so it never shows another mode.
    if (::fchmod(output.get(), mode) != 0) {
      throwErrno(errno);
    }
    if (::fsync(output.get()) != 0) {
      throwErrno(errno);
    }
    if (output.close() != 0) {
      throwErrno(errno);
    }
    if (::renameat(folder, temporary.c_str(), folder, name.c_str()) != 0) {
      throwErrno(errno);
    }
  } catch (...) {
    ::unlinkat(folder, temporary.c_str(), 0);
    throw;
  }
  // Once renamed the new content has its name and there is nothing to undo: a folder that
  // cannot be synced (some file systems cannot at all) leaves the name's durability to the file
  // system's own writeback, and is no failed write to report.
  ::fsync(folder);
}

}  // namespace orlith
