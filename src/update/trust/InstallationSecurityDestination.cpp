// File-system checks of InstallationSecurity: the private work root, Applications folders,
// installed copies, the choice of destination and the re-check of a plan.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/files/DescriptorFiles.h"
#include "base/files/SystemError.h"
#include "update/trust/InstallationSecurity.h"
#include "update/trust/PrivateFolder.h"
#include "update/trust/UpdateFailure.h"
#include "update/trust/UpdateFailureText.h"
#include "update/trust/UpdateInstallationLocation.h"
#include "update/trust/UpdateInstallerIdentity.h"
#include "update/trust/UpdateManifestPolicy.h"
#include "update/trust/UpdatePath.h"
#include "update/trust/UpdateWire.h"

namespace orlith {
namespace {

// Texts for the refusals below; those thrown through manual() also mark that the user has to
// install by hand.
constexpr const char* kNotOwned =
    "Install this update manually: the application is not owned by your account.";
constexpr const char* kLocationChanged = "The installation location changed. Please try again.";
constexpr const char* kManualUserFolder = "Install Orlith manually in your Applications folder.";
constexpr const char* kUserLocationUnsafe = "The user Applications location is unsafe.";
constexpr const char* kManualStandardFolder =
    "Install Orlith manually in a standard Applications folder.";
constexpr const char* kFolderUnsafe =
    "The Applications folder is not a safe installation location.";
constexpr const char* kFolderNotWritable =
    "Install this update manually: your Applications folder is not writable.";
constexpr const char* kUnsupportedOwner =
    "Install this update manually: the existing application has an unsupported owner.";
constexpr const char* kLocationUnavailable = "The Applications location is unavailable.";
constexpr const char* kInvalidInstalledVersion =
    "The installed application has an invalid version.";
constexpr const char* kFolderChanged = "The Applications folder changed during installation.";
constexpr const char* kAnotherInstaller =
    "Another installer created the application. Please try again.";
constexpr const char* kApplicationChanged =
    "The installed application changed during installation.";

// Each refusal that leaves the user only a manual install goes through here, so the failure
// carries ManualInstallation::required; the other refusals in this file throw a plain
// UpdateFailure without that mark.
[[noreturn]] void manual(const char* message) {
  throw UpdateFailure(message, ManualInstallation::required);
}

// Uses lstat, so a symbolic link is judged as the link itself and never by its target; any
// failure, a missing path included, gives nothing.
std::optional<struct stat> lstatPath(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    return std::nullopt;
  }
  return info;
}

// Device and inode pair; comparing two of these tells whether a path still names the same entry it
// did when first checked, even if something else was put in its place under the same name.
UpdateDirectoryIdentity identityOf(const struct stat& info) {
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

// Uses the volumes given in locations when set, else one shared SystemUpdateVolumes made on first
// use.
const UpdateVolumes& volumesOf(const UpdateLocations& locations) {
  static const SystemUpdateVolumes system;
  return locations.volumes ? *locations.volumes : system;
}

// Compares the standardized form of the given path with the system application location.
bool isSystemApplication(const std::filesystem::path& application,
                         const UpdateLocations& locations) {
  return UpdatePath::standardized(application) ==
         UpdateInstallationLocation::systemApplication(locations);
}

// Identity passed to validateCode when an installed copy is checked.
const std::string kApplication(UpdateInstallerIdentity::kApplication);

}  // namespace

// Trailing slashes are dropped before the comparison, but the size check keeps a lone "/"; so
// "/a/b//" is compared as "/a/b", while any other difference from the standardized form is
// refused.
void InstallationSecurity::validatePrivateRoot(const std::filesystem::path& root,
                                               const UpdateLocations& locations) {
  const std::filesystem::path standard = UpdatePath::standardized(root);
  std::string given = root.string();
  while (given.size() > 1 && given.back() == '/') {
    given.pop_back();
  }
  // The root must be absolute, already standardized, free of links and named with the work-root
  // prefix; every miss is the same kNotPrivate refusal.
  if (!root.is_absolute() || given != standard.string() || !UpdatePath::isFreeOfLinks(standard) ||
      !standard.filename().string().starts_with(update_wire::kWorkRootPrefix)) {
    throw UpdateFailure(update_text::kNotPrivate);
  }
  // The root is judged against the effective user, and as an entry in its own right, so a link in
  // its place is not judged by its target.
  const auto info = lstatPath(standard);
  if (!info || !onlyOwnerCanChange(*info, locations.users->effectiveUserId())) {
    throw UpdateFailure(update_text::kNotPrivate);
  }
}

// For folders the updater must own: the entry must be a directory (a link fails S_ISDIR under
// lstat), owned by the effective user and not writable by others; any miss requires a manual
// install.
UpdateDirectoryIdentity InstallationSecurity::fileIdentity(const std::filesystem::path& path,
                                                           const UpdateLocations& locations) {
  const auto info = lstatPath(path);
  if (!info || !S_ISDIR(info->st_mode) || info->st_uid != locations.users->effectiveUserId() ||
      (info->st_mode & S_IWOTH) != 0) {
    manual(kNotOwned);
  }
  return identityOf(*info);
}

// Only asks that the entry itself be a directory, not a link to one; ownership is not checked, and
// failure is a plain UpdateFailure rather than a manual-install one.
UpdateDirectoryIdentity InstallationSecurity::directoryIdentity(const std::filesystem::path& path) {
  const auto info = lstatPath(path);
  if (!info || !S_ISDIR(info->st_mode)) {
    throw UpdateFailure(kLocationChanged);
  }
  return identityOf(*info);
}

// A dangling link counts as present, since lstat does not follow it; any lstat error, not only a
// missing entry, counts as absent.
bool InstallationSecurity::pathExists(const std::filesystem::path& path) {
  return lstatPath(path).has_value();
}

void InstallationSecurity::prepareUserApplicationsDirectory(const UpdateLocations& locations) {
  const auto home = UpdateInstallationLocation::realUserHome(locations);
  const auto application = UpdateInstallationLocation::userApplication(locations);
  if (!home || !application) {
    manual(kManualUserFolder);
  }
  // Home must be owned by the user and free of links before anything is made in it.
  fileIdentity(*home, locations);
  if (!UpdatePath::isFreeOfLinks(*home)) {
    manual(kUserLocationUnsafe);
  }
  const std::filesystem::path folder = application->parent_path();
  // The folder is made by name relative to a descriptor opened on home, with mode 0755, only when
  // nothing is at that path yet.
  if (!lstatPath(folder)) {
    const UniqueFd parent = DescriptorFiles::openDirectory(home->string());
    if (!parent) {
      throwErrno(errno);
    }
    DescriptorFiles::makeFolder(parent.get(), folder.filename().string(), 0755);
  }
  // Whether made now or already there, the folder must pass the same ownership check.
  fileIdentity(folder, locations);
}

UpdateDirectoryIdentity InstallationSecurity::validateApplicationsParent(
    const std::filesystem::path& application, WritableCheck writable,
    const UpdateLocations& locations) {
  // Refuses anything outside the standard application locations, and also any path under /Volumes/
  // or inside an AppTranslocation folder.
  const std::string path = UpdatePath::standardized(application).string();
  if (!UpdateInstallationLocation::isStandardApplication(application, locations) ||
      path.starts_with("/Volumes/") || path.find("/AppTranslocation/") != std::string::npos) {
    manual(kManualStandardFolder);
  }
  const std::filesystem::path parent = UpdatePath::standardized(application).parent_path();
  const auto info = lstatPath(parent);
  // The parent must be a real directory, reached without links and not writable by others.
  if (!info || !S_ISDIR(info->st_mode) || !UpdatePath::isFreeOfLinks(parent) ||
      (info->st_mode & S_IWOTH) != 0) {
    manual(kFolderUnsafe);
  }
  // The system folder must be owned by root, and group write is accepted only for the admin group:
  // mode 0775 with the admin gid passes, while 0775 with another gid, or while the admin group
  // cannot be resolved, fails.
  if (isSystemApplication(application, locations)) {
    const auto admin = locations.users->groupId(locations.adminGroupName);
    const bool groupWritable = (info->st_mode & S_IWGRP) != 0;
    if (info->st_uid != 0 || (groupWritable && (!admin || info->st_gid != *admin))) {
      manual(kFolderUnsafe);
    }
  } else if (info->st_uid != locations.users->effectiveUserId()) {
    manual(kFolderUnsafe);
  }
  if (writable == WritableCheck::writable) {
    const UpdateVolumes& volumes = volumesOf(locations);
    // access tests with the real ids and faccessat with AT_EACCESS tests with the effective ids,
    // so both must allow writing; the volume must also be writable and support swap renaming.
    if (::access(parent.c_str(), W_OK | X_OK) != 0 ||
        ::faccessat(AT_FDCWD, parent.c_str(), W_OK, AT_EACCESS) != 0 ||
        volumes.isReadOnly(parent) || volumes.swapRenaming(parent) != VolumeSupport::supported) {
      manual(kFolderNotWritable);
    }
  }
  // Returned so a later plan check can tell whether the folder was replaced.
  return identityOf(*info);
}

UpdateDirectoryIdentity InstallationSecurity::validateDestination(
    const std::filesystem::path& application, const UpdateTeam& team, WritableCheck writable,
    const UpdateLocations& locations) {
  // The parent is checked first, with the same writable demand.
  validateApplicationsParent(application, writable, locations);
  const auto info = lstatPath(application);
  const uid_t user = locations.users->effectiveUserId();
  // With no installed copy, ownerAllowed stays false and the copy is refused below.
  bool ownerAllowed = false;
  if (info && isSystemApplication(application, locations)) {
    // The updater runs as the user, so a copy it swapped into the system folder is the user's:
    // that is accepted from a user of the admin group, who may write the folder anyway.
    const auto admin = locations.users->groupId(locations.adminGroupName);
    ownerAllowed = info->st_uid == 0 ||
                   (info->st_uid == user && admin && locations.users->isMember(user, *admin));
  } else if (info) {
    ownerAllowed = info->st_uid == user;
  }
  // A missing copy is refused here too, which is why resolveDestination tests pathExists before
  // calling this.
  if (!info || !S_ISDIR(info->st_mode) || (info->st_mode & S_IWOTH) != 0 || !ownerAllowed) {
    manual(kUnsupportedOwner);
  }
  // Signature and pinned-key checks come only after the ownership checks; the identity returned is
  // from the lstat taken before them.
  validateCode(application, kApplication, team);
  validatePinnedKey(application, locations);
  return identityOf(*info);
}

ResolvedDestination InstallationSecurity::resolveDestination(const std::filesystem::path& source,
                                                             const std::filesystem::path& candidate,
                                                             std::string_view version,
                                                             std::string_view architecture,
                                                             const UpdateTeam& team,
                                                             const UpdateLocations& locations) {
  const std::filesystem::path system = UpdateInstallationLocation::systemApplication(locations);
  const auto user = UpdateInstallationLocation::userApplication(locations);
  std::filesystem::path target;
  // The source is used when it already sits in a standard location; otherwise an existing system
  // copy, then an existing user copy; otherwise the system folder if it passes the writable check,
  // else the user's folder, made if missing.
  if (UpdateInstallationLocation::isStandardApplication(source, locations)) {
    target = UpdatePath::standardized(source);
  } else if (pathExists(system)) {
    target = system;
  } else if (user && pathExists(*user)) {
    target = *user;
  } else {
    try {
      validateApplicationsParent(system, WritableCheck::writable, locations);
      target = system;
    } catch (const UpdateFailure&) {
      // An unusable system folder only means the user's own folder is the place.
      prepareUserApplicationsDirectory(locations);
      if (!user) {
        manual(kLocationUnavailable);
      }
      target = *user;
    }
  }

  // With nothing installed, the plan is a fresh install that carries only the parent's identity.
  if (!pathExists(target)) {
    const auto parent = validateApplicationsParent(target, WritableCheck::writable, locations);
    return {target, std::nullopt, parent, UpdateInstallOperation::install, std::string(version)};
  }
  // The installed copy must pass ownership and signature checks before its Info.plist is trusted
  // for a version.
  const auto existing = validateDestination(target, team, WritableCheck::readOnly, locations);
  const PlistDictionary metadata = bundleMetadata(target);
  const PlistValue* installedValue = metadata.find("CFBundleShortVersionString");
  const std::string* installed = installedValue ? installedValue->string() : nullptr;
  // A missing or non-string installed version, or a pair compareVersions cannot order, ends in
  // kInvalidInstalledVersion.
  const auto order =
      installed ? UpdateManifestPolicy::compareVersions(version, *installed) : std::nullopt;
  if (!order) {
    throw UpdateFailure(kInvalidInstalledVersion);
  }
  // Both outcomes below first require preserveProfileContract and validateArchitecture to pass
  // against the installed copy.
  preserveProfileContract(candidate, target);
  validateArchitecture(target, architecture);
  // A positive order leads to replacement, which needs the copy and its folder writable; the
  // identities taken now are what validatePlanDestination compares later.
  if (*order > 0) {
    const auto identity = validateDestination(target, team, WritableCheck::writable, locations);
    const auto parent = validateApplicationsParent(target, WritableCheck::writable, locations);
    return {target, identity, parent, UpdateInstallOperation::replace, std::string(version)};
  }
  // Otherwise the installed copy is kept and opened: it is checked as a candidate of its own
  // version, and the plan carries that installed version instead of the offered one.
  validateCandidate(target, *installed, team, locations);
  const auto parent = validateApplicationsParent(target, WritableCheck::readOnly, locations);
  return {target, existing, parent, UpdateInstallOperation::openExisting, *installed};
}

void InstallationSecurity::validatePlanDestination(const UpdateInstallPlan& plan,
                                                   const UpdateTeam& team,
                                                   const UpdateLocations& locations) {
  // openExisting only reads, so it asks for no write access; install and replace do.
  const WritableCheck writable = plan.operation == UpdateInstallOperation::openExisting
                                     ? WritableCheck::readOnly
                                     : WritableCheck::writable;
  // A different device or inode for the folder since planning stops the install.
  if (validateApplicationsParent(plan.target, writable, locations) != plan.parentIdentity) {
    throw UpdateFailure(kFolderChanged);
  }
  // A plan without a target identity must be a fresh install whose target is still absent;
  // anything there now was made by another process.
  if (!plan.targetIdentity) {
    if (plan.operation != UpdateInstallOperation::install || pathExists(plan.target)) {
      throw UpdateFailure(kAnotherInstaller);
    }
    return;
  }
  // Otherwise the copy must pass every destination check again and still be the same entry as when
  // the plan was made.
  if (validateDestination(plan.target, team, writable, locations) != *plan.targetIdentity) {
    throw UpdateFailure(kApplicationChanged);
  }
}

}  // namespace orlith
