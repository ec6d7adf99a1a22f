// Work root, plan file and markers.
#include "update/trust/UpdateWorkRoot.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

#include "base/files/AtomicFile.h"
#include "base/files/DescriptorFiles.h"
#include "base/files/SystemError.h"
#include "base/files/UniqueFd.h"
#include "update/trust/PrivateFolder.h"
#include "update/trust/UpdateFailure.h"
#include "update/trust/UpdateFailureText.h"
#include "update/trust/UpdateWire.h"

namespace orlith {
namespace {

constexpr std::size_t kMaximumMarkerSize = 64;

}  // namespace

// The temporary folder is opened, and created if missing, as a private folder of the effective
// user; a null result becomes ENOENT. The root is a newly claimed 0700 folder named with the
// work-root prefix and a new UUID, and it is returned as a path together with its claim.
UpdateWorkRoot::Created UpdateWorkRoot::create(const UpdateLocations& locations,
                                               UuidSource& uuids) {
  const uid_t user = locations.users->effectiveUserId();
  const auto folder = PrivateFolder::open(locations.temporaryFolder, user,
                                          FolderCreation::ifMissing, update_text::kNotPrivate);
  if (!folder) {
    throwErrno(ENOENT);
  }
  const std::string name = std::string(update_wire::kWorkRootPrefix) + uuids.next();
  FolderClaim claim = FolderClaim::create(folder->fd.get(), name, 0700);
  return {folder->path / name, std::move(claim)};
}

void UpdateWorkRoot::removeUnclaimed(const UpdateLocations& locations) {
  removeUnclaimedIn(locations.temporaryFolder, locations.users->effectiveUserId());
}

void UpdateWorkRoot::removeUnclaimedIn(const std::filesystem::path& folder, uid_t user) {
  // Only entries of this user whose names are the prefix followed by a UUID are passed on, each
  // one to FolderClaim::removeUnclaimed.
  PrivateFolder::visitOwnEntries(folder, user, isRootName, [](int parent, const std::string& name) {
    FolderClaim::removeUnclaimed(parent, name);
  });
}

bool UpdateWorkRoot::isRootName(std::string_view name) {
  return isPrefixedUuidName(name, update_wire::kWorkRootPrefix);
}

std::filesystem::path UpdateWorkRoot::planFile(const std::filesystem::path& root) {
  return root / update_wire::kPlanFileName;
}

void UpdateWorkRoot::writePlan(const std::filesystem::path& root, const UpdateInstallPlan& plan) {
  // Written through writeFileAtomically with mode 0600, which passes readPlan's test against group
  // and other write bits.
  writeFileAtomically(root / update_wire::kPlanFileName, plan.encode(), 0600);
}

UpdateInstallPlan UpdateWorkRoot::readPlan(const std::filesystem::path& planFile,
                                           const UserDatabase& users) {
  // O_NONBLOCK so a FIFO planted under the name cannot stall the open.
  const UniqueFd file(
      ::open(planFile.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  // A missing file, a link (refused by O_NOFOLLOW) and any other open failure all give the same
  // not-private failure.
  if (!file) {
    throw UpdateFailure(update_text::kNotPrivate);
  }
  struct stat info {};
  // The open file must be a regular file with a single link, owned by the effective user, not
  // writable by group or others, and between 1 byte and the plan limit. The tests use the open
  // descriptor, so the file tested is the one that is read.
  if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink != 1 ||
      info.st_uid != users.effectiveUserId() || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0 ||
      info.st_size < 1 ||
      static_cast<std::uint64_t>(info.st_size) > update_wire::kMaximumPlanFileSize) {
    throw UpdateFailure(update_text::kNotPrivate);
  }
  const auto content = DescriptorFiles::readAtMost(file.get(), update_wire::kMaximumPlanFileSize);
  if (!content) {
    throwErrno(errno);
  }
  // The size is judged again on what was read, in case the file grew after fstat.
  if (content->empty() || content->size() > update_wire::kMaximumPlanFileSize) {
    throw UpdateFailure(update_text::kNotPrivate);
  }
  // Only the plan decoder judges the content itself.
  return UpdateInstallPlan::decode(*content);
}

std::string_view UpdateWorkRoot::markerName(UpdateMarker marker) {
  switch (marker) {
    case UpdateMarker::prepared:
      return update_wire::kPreparedMarker;
    case UpdateMarker::committed:
      return update_wire::kCommittedMarker;
    case UpdateMarker::cancelled:
      return update_wire::kCancelledMarker;
  }
  // Reached only for a value outside the three enumerators.
  return update_wire::kCancelledMarker;
}

// A process is written into a marker as its pid in decimal: 4312 becomes "4312".
std::string UpdateWorkRoot::processIdText(std::int32_t pid) {
  return std::to_string(pid);
}

void UpdateWorkRoot::writeMarker(const std::filesystem::path& root, UpdateMarker marker,
                                 std::string_view content) {
  // The file name comes from markerName, and the mode is 0600.
  writeFileAtomically(root / markerName(marker), content, 0600);
}

std::optional<std::string> UpdateWorkRoot::readMarker(const std::filesystem::path& root,
                                                      UpdateMarker marker) {
  // Every failure gives nullopt: a missing root, a missing or non-regular marker, or a failed or
  // oversized read. Callers therefore cannot tell absence from an error.
  const UniqueFd dir = DescriptorFiles::openDirectory(root.string());
  if (!dir) {
    return std::nullopt;
  }
  const std::string name(markerName(marker));
  const UniqueFd file(
      ::openat(dir.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat info {};
  if (!file || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return std::nullopt;
  }
  auto content = DescriptorFiles::readAtMost(file.get(), kMaximumMarkerSize);
  // Content over 64 bytes is refused.
  if (!content || content->size() > kMaximumMarkerSize) {
    return std::nullopt;
  }
  return content;
}

bool UpdateWorkRoot::markerNamesProcess(const std::filesystem::path& root, UpdateMarker marker,
                                        std::int32_t pid) {
  const auto content = readMarker(root, marker);
  // The whole content must match exactly: for pid 4312, "4312" matches but "4312\n" does not. A
  // pid of 0 or below never matches.
  return pid > 0 && content && *content == processIdText(pid);
}

}  // namespace orlith
