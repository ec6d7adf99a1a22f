// Folder claims: a shared flock per owner, an exclusive one taken without waiting by a sweep.
#include "base/files/FolderClaim.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "base/files/DescriptorFiles.h"
#include "base/files/DescriptorTree.h"
#include "base/files/SystemError.h"

namespace orlith {
namespace {

constexpr int kCreateAttempts = 8;

UniqueFd openParent(const std::filesystem::path& folder) {
  UniqueFd parent(::open(folder.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!parent) {
    throwErrno(errno);
  }
  return parent;
}

int lockRetryingSignals(int fd, int operation) {
  int result = 0;
  do {
    result = ::flock(fd, operation);
  } while (result != 0 && errno == EINTR);
  return result;
}

// Whether the open folder is still the one at `name`: a sweep may have removed it between the
// open and the lock.
bool stillLinked(int parent, const std::string& name, int fd) {
  struct stat held {};
  struct stat named {};
  return ::fstat(fd, &held) == 0 && held.st_nlink > 0 &&
         ::fstatat(parent, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

}  // namespace

FolderClaim FolderClaim::create(int parent, const std::string& name, mode_t mode,
                                const std::function<void()>& afterMaking) {
  for (int attempt = 1;; ++attempt) {
    if (::mkdirat(parent, name.c_str(), 0700) != 0) {
      throwErrno(errno);
    }
    if (afterMaking) {
      afterMaking();
    }
    FolderClaim made;
    try {
      made = claim(parent, name);
    } catch (const std::system_error& error) {
      if (error.code() == std::errc::no_such_file_or_directory && attempt < kCreateAttempts) {
        continue;
      }
      throw;
    }
    // The umask only removes bits; the exact mode comes from fchmod on the folder made.
    if (::fchmod(made.descriptor(), mode) != 0) {
      throwErrno(errno);
    }
    return made;
  }
}

FolderClaim FolderClaim::claim(int parent, const std::string& name) {
  UniqueFd fd = DescriptorFiles::openDirectory(parent, name);
  if (!fd) {
    throwErrno(errno);
  }
  // Waits only while a sweep removes the folder, which then fails the check below.
  if (lockRetryingSignals(fd.get(), LOCK_SH) != 0) {
    throwErrno(errno);
  }
  if (!stillLinked(parent, name, fd.get())) {
    throwErrno(ENOENT);
  }
  return FolderClaim(std::move(fd));
}

FolderClaim FolderClaim::claim(const std::filesystem::path& folder) {
  return claim(openParent(folder).get(), folder.filename().string());
}

void FolderClaim::remove(int parent, const std::string& name) const {
  if (!holds()) {
    return;
  }
  DescriptorTree::removeContents(fd_.get());
  if (stillLinked(parent, name, fd_.get()) && ::unlinkat(parent, name.c_str(), AT_REMOVEDIR) != 0 &&
      errno != ENOENT) {
    throwErrno(errno);
  }
}

void FolderClaim::remove(const std::filesystem::path& folder) const {
  if (holds()) {
    remove(openParent(folder).get(), folder.filename().string());
  }
}

FolderClaim::Sweep FolderClaim::removeUnclaimed(int parent, const std::string& name,
                                                const std::function<bool(int folder)>& removable) {
  const UniqueFd fd = DescriptorFiles::openDirectory(parent, name);
  if (!fd) {
    if (errno == ENOENT) {
      return Sweep::absent;
    }
    throwErrno(errno);
  }
  if (lockRetryingSignals(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) {
      return Sweep::inUse;
    }
    throwErrno(errno);
  }
  if (!stillLinked(parent, name, fd.get())) {
    return Sweep::absent;
  }
  if (removable && !removable(fd.get())) {
    return Sweep::kept;
  }
  // Held until the folder is gone, so an owner claiming it meanwhile finds it removed.
  DescriptorTree::removeContents(fd.get());
  if (::unlinkat(parent, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
    throwErrno(errno);
  }
  return Sweep::removed;
}

}  // namespace orlith
