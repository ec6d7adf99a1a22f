// Committing and withdrawing an installation.
#include "update/trust/UpdateCancellationAuthorization.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/files/DescriptorFiles.h"
#include "update/trust/InstallationSecurity.h"
#include "update/trust/UpdateFailure.h"
#include "update/trust/UpdateWire.h"
#include "update/trust/UpdateWorkRoot.h"

namespace orlith {
namespace {

// Kept as a std::string so every openat, fstatat and unlinkat here can use the same c_str().
const std::string kCommitted(update_wire::kCommittedMarker);

// Every failure in this file reports the one cancellation text, whatever the step was.
[[noreturn]] void fail() {
  throw UpdateFailure(UpdateCancellationAuthorization::kFailureMessage);
}

// A single link means no other name reaches this inode. Group and other write bits must both be
// clear.
bool isPrivateFile(const struct stat& info, uid_t user) {
  return S_ISREG(info.st_mode) && info.st_uid == user && info.st_nlink == 1 &&
         (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The marker cannot be removed: empty it, which withdraws it just as well.
void neutralise(int folder, uid_t user) {
  // O_NOFOLLOW refuses a symlink at the marker's name. O_NONBLOCK keeps the open from waiting on a
  // FIFO, which the fstat check then rejects as not regular.
  const UniqueFd file(
      ::openat(folder, kCommitted.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat info {};
  // Privacy is checked before anything is truncated. The fsync makes the emptied content durable
  // before the marker counts as withdrawn.
  if (!file || ::fstat(file.get(), &info) != 0 || !isPrivateFile(info, user) ||
      ::ftruncate(file.get(), 0) != 0 || ::fsync(file.get()) != 0) {
    fail();
  }
  struct stat after {};
  // The marker's name is looked up again. If it is gone now, that withdraws it too.
  if (::fstatat(folder, kCommitted.c_str(), &after, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) {
      fail();
    }
    return;
  }
  // Whatever now carries the name must be the same inode that was emptied, and still empty.
  // Anything swapped in counts as a failure.
  if (after.st_dev != info.st_dev || after.st_ino != info.st_ino || !S_ISREG(after.st_mode) ||
      after.st_size != 0) {
    fail();
  }
}

}  // namespace

void UpdateCancellationAuthorization::revokeCommitted(const std::filesystem::path& root,
                                                      const UpdateLocations& locations,
                                                      UnlinkAt unlinkAt) {
  // lstat identifies the root without following a symlink. A missing root returns quietly, since
  // there is nothing to withdraw.
  struct stat info {};
  if (::lstat(root.c_str(), &info) != 0) {
    if (errno == ENOENT) {
      return;
    }
    fail();
  }
  InstallationSecurity::validatePrivateRoot(root, locations);
  // The opened directory must be the same device and inode that lstat saw. The unlink and stat
  // calls below are relative to this descriptor, not to the path.
  const UniqueFd folder = DescriptorFiles::openDirectory(root.string());
  struct stat opened {};
  if (!folder || ::fstat(folder.get(), &opened) != 0 || opened.st_dev != info.st_dev ||
      opened.st_ino != info.st_ino) {
    fail();
  }
  const uid_t user = locations.users->effectiveUserId();
  // Without a seam this is ::unlinkat.
  const int removed = (unlinkAt ? unlinkAt : ::unlinkat)(folder.get(), kCommitted.c_str(), 0);
  // ENOENT means already gone and falls through to the absence check. Any other removal error
  // empties the marker in place instead.
  if (removed != 0 && errno != ENOENT) {
    neutralise(folder.get(), user);
    return;
  }
  struct stat gone {};
  // After removal the name must be absent. Finding it, or any stat error other than ENOENT, fails.
  if (::fstatat(folder.get(), kCommitted.c_str(), &gone, AT_SYMLINK_NOFOLLOW) == 0 ||
      errno != ENOENT) {
    fail();
  }
}

bool UpdateCancellationAuthorization::isCommitted(const std::filesystem::path& root,
                                                  std::int32_t helperPID,
                                                  const UpdateLocations& locations) {
  // Zero or a negative pid never matches a marker.
  if (helperPID < 1) {
    return false;
  }
  const std::string path = (root / kCommitted).string();
  const UniqueFd file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  const std::string expected = UpdateWorkRoot::processIdText(helperPID);
  struct stat info {};
  if (!file || ::fstat(file.get(), &info) != 0 ||
      !isPrivateFile(info, locations.users->effectiveUserId()) ||
      static_cast<std::size_t>(info.st_size) != expected.size()) {
    return false;
  }
  std::string content(expected.size(), '\0');
  ssize_t got = -1;
  // Only EINTR is retried. A single read must return the whole text, so a short read answers
  // false.
  do {
    got = ::read(file.get(), content.data(), content.size());
  } while (got < 0 && errno == EINTR);
  return got == static_cast<ssize_t>(expected.size()) && content == expected;
}

}  // namespace orlith
