// fsync over a tree by descriptors, and renameat2.
#include "update/updater/UpdateFileOperations.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "base/files/DescriptorTree.h"
#include "base/files/SystemError.h"
#include "base/files/UniqueFd.h"

namespace orlith {
namespace {

// Any fsync failure is thrown via throwErrno with its errno, so a failed sync stops the caller
// instead of passing unnoticed.
void syncDescriptor(int fd) {
  if (::fsync(fd) != 0) {
    throwErrno(errno);
  }
}

}  // namespace

// Syncs every folder and regular file the walk visits, then the starting folder itself last, so
// its entries reach the disk after what they name.
void SystemUpdateFileOperations::syncTree(int folder) {
  DescriptorTree::walk(
      folder, [](int parent, const std::string& name, const struct stat& info, int opened) {
        if (S_ISDIR(info.st_mode)) {
          syncDescriptor(opened);
        } else if (S_ISREG(info.st_mode)) {
          // Files are reopened read-only by name relative to their parent; O_NOFOLLOW makes the
          // open fail if a link took the name.
          const UniqueFd file(::openat(parent, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
          if (!file) {
            throwErrno(errno);
          }
          syncDescriptor(file.get());
        }
        // A link's target is its own inode's content, which its folder's sync carries.
      });
  syncDescriptor(folder);
}

void SystemUpdateFileOperations::syncFolder(int folder) {
  syncDescriptor(folder);
}

// Both names lie in the same folder descriptor, and flags pass straight to renameat2. Failure is
// returned as false with errno set, not thrown.
bool SystemUpdateFileOperations::renameWithin(int folder, const std::string& from,
                                              const std::string& to, unsigned flags) {
  return ::renameat2(folder, from.c_str(), folder, to.c_str(), flags) == 0;
}

}  // namespace orlith
