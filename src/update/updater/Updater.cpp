// The updater's run, phase by phase.
#include "update/updater/Updater.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "base/Sha256.h"
#include "base/files/DescriptorFiles.h"
#include "base/files/DescriptorTree.h"
#include "base/files/SystemError.h"
#include "update/trust/InstallationSecurity.h"
#include "update/trust/ProcessTable.h"
#include "update/trust/UpdateCancellationAuthorization.h"
#include "update/trust/UpdateFailure.h"
#include "update/trust/UpdateFailureText.h"
#include "update/trust/UpdateInstallationLocation.h"
#include "update/trust/UpdateManifestPolicy.h"
#include "update/trust/UpdateParentExitObservation.h"
#include "update/trust/UpdatePath.h"
#include "update/trust/UpdateTreeFiles.h"
#include "update/trust/UpdateWire.h"
#include "update/trust/UpdateWorkRoot.h"
#include "update/updater/UpdateLaunchFailure.h"

namespace orlith {
namespace {

// Texts of the UpdateFailure and UpdateLaunchFailure exceptions this file throws. Each names one
// failed check, so the reported failure tells where the run stopped.
constexpr const char* kInvalidHandoff = "Invalid updater handoff.";
constexpr const char* kCancelled = "The installation was cancelled.";
constexpr const char* kInvalidPaths = "The updater handoff contains invalid paths.";
constexpr const char* kLocalMismatch = "The local installation handoff failed verification.";
constexpr const char* kDownloadedMismatch =
    "The downloaded installation handoff failed verification.";
constexpr const char* kDowngrade =
    "Opening this application would downgrade the installed version.";
constexpr const char* kVersionInvalid = "The installation version is invalid.";
constexpr const char* kNoLongerNewer = "The installation is no longer a newer update.";
constexpr const char* kFolderUnopened = "The Applications folder could not be opened.";
constexpr const char* kFolderChanged = "The Applications folder changed during preparation.";
constexpr const char* kNotClosed =
    "The application did not finish closing. Installation was cancelled.";
constexpr const char* kNotCommitted = "The installation restart was not committed.";
constexpr const char* kSwapFailed = "The atomic application replacement failed.";
constexpr const char* kChangedDuring =
    "Another installer changed the application during replacement.";
constexpr const char* kBackupFailed = "The previous signed application could not be preserved.";
constexpr const char* kFolderChangedAfter = "The Applications folder changed after replacement.";
constexpr const char* kChangedAfter =
    "Another installer changed the application after replacement.";
constexpr const char* kCouldNotLaunch = "The system could not launch the installed application.";
constexpr const char* kNotConfirmed =
    "The system did not confirm the installed application launch. The signed backup was "
    "preserved.";
constexpr const char* kConfirmationTimedOut =
    "The system has not confirmed the application launch. The signed backup was preserved.";
constexpr const char* kUnconfirmed = "The application launch is unconfirmed.";

// Nothing when the key is absent or not a string. Errors reading the metadata propagate, which is
// why callers that treat an unreadable bundle as versionless wrap the call in a catch.
std::optional<std::string> shortVersion(const std::filesystem::path& bundle) {
  const PlistDictionary metadata = InstallationSecurity::bundleMetadata(bundle);
  const PlistValue* value = metadata.find("CFBundleShortVersionString");
  return value && value->string() ? std::optional<std::string>(*value->string()) : std::nullopt;
}

// Nothing when the entry is missing or not a directory, so comparing with a stored identity also
// fails when a file took the name.
std::optional<UpdateDirectoryIdentity> identityAt(int folder, const std::string& name) {
  const auto info = DescriptorFiles::statAt(folder, name);
  if (!info || !S_ISDIR(info->st_mode)) {
    return std::nullopt;
  }
  return UpdateDirectoryIdentity{static_cast<std::uint64_t>(info->st_dev),
                                 static_cast<std::uint64_t>(info->st_ino)};
}

// Lowercases ASCII letters only and leaves other bytes as they are: "AB12" becomes "ab12". The
// manifest's digest goes through it before it is compared with the package's.
std::string lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return text;
}

}  // namespace

// Everything one run learns and changes, passed between the phases so that undoAfterFailure can
// tell how far the move got.
struct Updater::Handoff {
  std::filesystem::path planFile;
  std::filesystem::path root;
  // Set once a committed marker was accepted; from then on that marker vanishing counts as a
  // cancellation.
  bool committedSeen = false;
  UpdateInstallPlan plan;
  UpdateTeam team;
  std::unique_ptr<UpdateParentExitObservation> exitWatch;
  // The target's parent folder, opened once in verify and checked against plan.parentIdentity.
  // Later renames and lookups go through this descriptor, not through paths.
  UniqueFd applications;
  std::string targetName;
  // Set right after the staged folder is created. After a replace swap, this name holds the
  // previous app until the backup rename.
  std::optional<std::string> stagedName;
  // Device and inode of the folder this run made. holdsStagedCopy compares names against it to
  // tell this run's copy from anything else under a name.
  std::optional<UpdateDirectoryIdentity> stagedIdentity;
  // Set only after the previous app of a replace was renamed to its backup name.
  std::optional<std::string> backupName;
  // True once the caller's exit was observed. undoAfterFailure relaunches an original only then.
  bool applicationExited = false;
  // True from the successful swap rename on; it tells undoAfterFailure that a move must be
  // reversed.
  bool putAtTarget = false;
  // Taken in run and used to remove the work root on every exit after phase 1.
  FolderClaim claim;
  // The staged copy's, from its making to the end of the run: no other updater's sweep takes it.
  FolderClaim stagedClaim;
};

// A cancelled marker always cancels. A committed marker must be one that isCommitted accepts for
// this process, or it cancels too. Once one was accepted, its later absence cancels, so deleting
// the marker cannot withdraw a commitment.
void Updater::checkCancellation(Handoff& handoff) const {
  const UpdateLocations& locations = context_.locations;
  if (InstallationSecurity::pathExists(handoff.root / update_wire::kCancelledMarker)) {
    throw UpdateFailure(kCancelled);
  }
  if (InstallationSecurity::pathExists(handoff.root / update_wire::kCommittedMarker)) {
    if (!UpdateCancellationAuthorization::isCommitted(handoff.root, context_.ownPid, locations)) {
      throw UpdateFailure(kCancelled);
    }
    handoff.committedSeen = true;
  } else if (handoff.committedSeen) {
    throw UpdateFailure(kCancelled);
  }
}

// Phase 1 checks the argument, the plan file and the root before anything is claimed or read.
// Later phases run under a catch that removes the work root on every exit.
void Updater::run(const std::vector<std::string>& arguments) {
  const UpdateLocations& locations = context_.locations;
  // Phase 1, the handoff: a failure here touches nothing.
  if (arguments.size() != 1) {
    throw UpdateFailure(kInvalidHandoff);
  }
  Handoff handoff;
  // The only argument is the plan file's path. Its parent is taken as the work root, so the plan
  // must lie directly in it.
  handoff.planFile = UpdatePath::standardized(arguments[0]);
  handoff.root = handoff.planFile.parent_path();
  struct stat info {};
  // lstat is used, so a link in place of the plan fails S_ISREG. The plan must be a non-empty
  // regular file of the effective user, no larger than kMaximumPlanFileSize, and writable by
  // neither group nor others. readPlan checks again when it reads it.
  if (!handoff.planFile.is_absolute() || ::lstat(handoff.planFile.c_str(), &info) != 0 ||
      !S_ISREG(info.st_mode) || info.st_uid != locations.users->effectiveUserId() ||
      info.st_size < 1 ||
      static_cast<std::uint64_t>(info.st_size) > update_wire::kMaximumPlanFileSize ||
      (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    throw UpdateFailure(update_text::kNotPrivate);
  }
  InstallationSecurity::validatePrivateRoot(handoff.root, locations);
  // Claimed before the service can hand the root over, and for the rest of the run, so no sweep
  // takes it while this updater lives.
  try {
    handoff.claim = FolderClaim::claim(handoff.root);
  } catch (const std::system_error&) {
    // A claim that fails is reported as a handoff that is not private rather than as a platform
    // error.
    throw UpdateFailure(update_text::kNotPrivate);
  }
  // The sweep runs only after this root is claimed, so it cannot take the root in use. It clears
  // roots left by killed services and updaters.
  UpdateWorkRoot::removeUnclaimed(locations);
  // Checked before the plan is read, so a handoff that is already cancelled goes no further.
  checkCancellation(handoff);
  handoff.plan = UpdateWorkRoot::readPlan(handoff.planFile, *locations.users);
  const UpdateInstallPlan& plan = handoff.plan;
  // The target must already be standardized and contain no links: both its standardized and its
  // link-resolved forms must equal it exactly.
  const auto resolvedTarget = UpdatePath::resolvingSymlinks(plan.target);
  // Candidate and package must lie directly in the work root, the candidate under the expected
  // application name. The target must be a standard application location. A target identity must
  // be present exactly when the operation is not install: install with one fails, and so does
  // replace without one.
  if (UpdatePath::standardized(plan.candidate).parent_path() != handoff.root ||
      plan.candidate.filename() != update_wire::kApplicationFileName ||
      (plan.package && UpdatePath::standardized(*plan.package).parent_path() != handoff.root) ||
      UpdatePath::standardized(plan.target) != plan.target || resolvedTarget != plan.target ||
      !UpdateInstallationLocation::isStandardApplication(plan.target, locations) ||
      (plan.operation == UpdateInstallOperation::install) != !plan.targetIdentity) {
    throw UpdateFailure(kInvalidPaths);
  }

  // Phase 2 on: every exit deletes the work root.
  try {
    verify(handoff);
    stageAndSwap(handoff);
  } catch (...) {
    try {
      // A removal failure is swallowed so that the original failure is rethrown instead of being
      // replaced.
      handoff.claim.remove(handoff.root);
    } catch (const std::exception&) {
      // A work root left behind holds nothing the next update reads.
    }
    throw;
  }
  // On success the root is removed as well, but here a failure to remove it does propagate out of
  // run.
  handoff.claim.remove(handoff.root);
}

// Phase 2 checks the source, the candidate and the target against the plan and the disk without
// changing anything, then opens the target's folder for the later phases.
void Updater::verify(Handoff& handoff) {
  const UpdateLocations& locations = context_.locations;
  const UpdateInstallPlan& plan = handoff.plan;
  handoff.team = InstallationSecurity::ownTeam(locations);
  const UpdateTeam& team = handoff.team;
  // The caller's exit is watched from here on, so its exit cannot be missed later.
  handoff.exitWatch = std::make_unique<UpdateParentExitObservation>(plan.parentPID);
  InstallationSecurity::validateRunningSource(plan.source, plan.parentPID, team);
  // Any UpdateFailure while the source is read again is reported as kSourceChanged. So is a source
  // whose device, inode or short version differs from the plan.
  try {
    if (InstallationSecurity::directoryIdentity(plan.source) != plan.sourceIdentity ||
        shortVersion(plan.source) != plan.sourceVersion) {
      throw UpdateFailure(update_text::kSourceChanged);
    }
  } catch (const UpdateFailure&) {
    throw UpdateFailure(update_text::kSourceChanged);
  }
  InstallationSecurity::validatePinnedKey(plan.source, locations);

  // Two shapes of plan. With neither manifest nor package, the candidate is a local copy of the
  // running source, so its fingerprint and version must equal the source's. With both, it is a
  // download that must match a verified manifest and be newer. A plan with only one of the two is
  // rejected.
  if (!plan.manifest && !plan.package) {
    if (!plan.localSourceFingerprint || plan.candidateVersion != plan.sourceVersion ||
        InstallationSecurity::bundleFingerprint(plan.source) != *plan.localSourceFingerprint ||
        InstallationSecurity::bundleFingerprint(plan.candidate) != *plan.localSourceFingerprint) {
      throw UpdateFailure(kLocalMismatch);
    }
  } else if (plan.manifest && plan.package) {
    const DesktopUpdateManifest manifest =
        InstallationSecurity::verifiedManifest(*plan.manifest, plan.architecture, locations);
    // compareVersions must give exactly 1, so an equal or older candidate fails, and so does a
    // version it cannot compare, for which it gives nothing.
    if (manifest.version != plan.candidateVersion || !manifest.sha256 ||
        sha256HexOfFile(*plan.package) != lower(*manifest.sha256) ||
        UpdateManifestPolicy::compareVersions(plan.candidateVersion, plan.sourceVersion) != 1) {
      throw UpdateFailure(kDownloadedMismatch);
    }
  } else {
    throw UpdateFailure(kLocalMismatch);
  }

  // The candidate is checked against the source, then the destination and the absence of other app
  // instances. Those last two checks are repeated before each later step.
  InstallationSecurity::validateCandidate(plan.candidate, plan.candidateVersion, team, locations);
  InstallationSecurity::validateArchitecture(plan.candidate, plan.architecture);
  InstallationSecurity::preserveProfileContract(plan.candidate, plan.source);
  InstallationSecurity::validatePlanDestination(plan, team, locations);
  InstallationSecurity::refuseOtherApplicationInstances(plan.parentPID, locations);

  switch (plan.operation) {
    case UpdateInstallOperation::openExisting: {
      // openExisting keeps the installed app, so its version must compare and be no older than the
      // candidate's. Installed 2.0 against candidate 2.1 gives a negative order and fails as a
      // downgrade.
      const auto order = UpdateManifestPolicy::compareVersions(plan.version, plan.candidateVersion);
      if (!order || *order < 0) {
        throw UpdateFailure(kDowngrade);
      }
      InstallationSecurity::validateCandidate(plan.target, plan.version, team, locations);
      InstallationSecurity::validateArchitecture(plan.target, plan.architecture);
      InstallationSecurity::preserveProfileContract(plan.target, plan.source);
      break;
    }
    case UpdateInstallOperation::install:
      if (plan.version != plan.candidateVersion) {
        throw UpdateFailure(kVersionInvalid);
      }
      break;
    case UpdateInstallOperation::replace: {
      // A target whose metadata can't be read counts as having no version, and fails as no longer
      // newer rather than with its own error.
      std::optional<std::string> installed;
      try {
        installed = shortVersion(plan.target);
      } catch (const std::exception&) {
        installed.reset();
      }
      // The installed version must still be strictly older than the candidate's. If another
      // installer placed the same or a newer version since the plan was made, the replace stops.
      if (!installed ||
          UpdateManifestPolicy::compareVersions(plan.candidateVersion, *installed) != 1 ||
          plan.version != plan.candidateVersion) {
        throw UpdateFailure(kNoLongerNewer);
      }
      // Profile compatibility is checked against the app being replaced as well, not only against
      // the source.
      InstallationSecurity::preserveProfileContract(plan.candidate, plan.target);
      break;
    }
  }

  // The folder's device and inode must equal the plan's. Because later steps work through this
  // descriptor, a folder swapped in under the same path afterwards is not followed.
  handoff.applications = DescriptorFiles::openDirectory(plan.target.parent_path().string());
  if (!handoff.applications) {
    throw UpdateFailure(kFolderUnopened);
  }
  struct stat folder {};
  if (::fstat(handoff.applications.get(), &folder) != 0 ||
      UpdateDirectoryIdentity{static_cast<std::uint64_t>(folder.st_dev),
                              static_cast<std::uint64_t>(folder.st_ino)} != plan.parentIdentity) {
    throw UpdateFailure(kFolderChanged);
  }
  handoff.targetName = plan.target.filename().string();
}

// False before anything was staged, and for anything another process put under the name.
bool Updater::holdsStagedCopy(const Handoff& handoff, const std::string& name) const {
  return handoff.stagedIdentity &&
         identityAt(handoff.applications.get(), name) == handoff.stagedIdentity;
}

// Staged copies that killed updaters left beside the app: folders of the user's under the
// staged-copy names that no running updater claims. An updater killed after its swap left the
// previous app there instead, a whole app of the team older than the one at the target: that one
// is kept under a backup name. Anything else (a copy killed before its swap) is removed.
void Updater::removeUnclaimedStagedCopies(const Handoff& handoff) const {
  // An unreadable folder skips the sweep entirely; the sweep never stops the update.
  const int applications = handoff.applications.get();
  std::vector<std::string> names;
  try {
    names = DescriptorFiles::namesIn(applications);
  } catch (const std::system_error&) {
    return;
  }
  std::optional<std::string> installed;
  // Without an installed version, no leftover can be shown to be older, so every unclaimed
  // leftover is removed.
  try {
    installed = shortVersion(handoff.plan.target);
  } catch (const std::exception&) {
    installed.reset();
  }
  const uid_t user = context_.locations.users->effectiveUserId();
  // A leftover counts as the previous app only when compareVersions gives -1 against the installed
  // version and its code validates for the app identifier and team. Any error makes it not the
  // previous app.
  const auto previousApplication = [&](const std::string& name) {
    if (!installed) {
      return false;
    }
    try {
      const std::filesystem::path copy = handoff.plan.target.parent_path() / name;
      const auto version = shortVersion(copy);
      if (!version || UpdateManifestPolicy::compareVersions(*version, *installed) != -1) {
        return false;
      }
      InstallationSecurity::validateCode(copy, update_wire::kApplicationIdentifier, handoff.team);
      return true;
    } catch (const std::exception&) {
      return false;
    }
  };
  for (const std::string& name : names) {
    // Only entries with staged-copy names that are directories owned by the effective user are
    // considered; all others are left untouched.
    if (!isPrefixedUuidName(name, update_wire::kStagedCopyPrefix, ".app")) {
      continue;
    }
    const auto info = DescriptorFiles::statAt(applications, name);
    if (!info || !S_ISDIR(info->st_mode) || info->st_uid != user) {
      continue;
    }
    try {
      // Decided and renamed under the sweep's lock, so no other updater takes it meanwhile.
      FolderClaim::removeUnclaimed(applications, name, [&](int) {
        if (!previousApplication(name)) {
          return true;
        }
        const std::string backup =
            std::string(update_wire::kPreviousCopyPrefix) + context_.uuids->next() + ".app";
        if (context_.files->renameWithin(applications, name, backup, RENAME_NOREPLACE)) {
          syncApplications(applications);
        }
        return false;
      });
    } catch (const std::exception&) {
      // Left for the next update; a hidden copy does not keep the app from working.
    }
  }
}

// Only a folder this run made is removed: whatever else came to lie under the staged name stays.
void Updater::removeStaged(const Handoff& handoff) const {
  // Skips when nothing was staged, or when the name no longer holds this run's folder. After an
  // install swap, the name holds nothing; after a replace swap, it holds the previous app.
  if (!handoff.stagedName || handoff.stagedName == handoff.backupName ||
      !holdsStagedCopy(handoff, *handoff.stagedName)) {
    return;
  }
  try {
    DescriptorTree::remove(handoff.applications.get(), *handoff.stagedName);
  } catch (const std::exception&) {
    // A hidden copy left beside the app does not keep the app from working.
  }
}

// Phases 3 to 6. Any exception is caught once: undoAfterFailure reverses what the recorded state
// says was done, and the exception is rethrown.
void Updater::stageAndSwap(Handoff& handoff) {
  const UpdateLocations& locations = context_.locations;
  const UpdateInstallPlan& plan = handoff.plan;
  const UpdateTeam& team = handoff.team;
  const int applications = handoff.applications.get();
  try {
    // Phase 3, staging and announcement.
    removeUnclaimedStagedCopies(handoff);
    // openExisting stages nothing; the installed app is launched as it is.
    if (plan.operation != UpdateInstallOperation::openExisting) {
      const std::string name =
          std::string(update_wire::kStagedCopyPrefix) + context_.uuids->next() + ".app";
      // The name and identity are recorded before copying, so a failure during the copy removes
      // the folder through removeStaged.
      handoff.stagedClaim = FolderClaim::create(applications, name, 0755);
      handoff.stagedName = name;
      const UniqueFd staged = DescriptorFiles::openDirectory(applications, name);
      struct stat made {};
      if (!staged || ::fstat(staged.get(), &made) != 0) {
        throwErrno(errno);
      }
      handoff.stagedIdentity = UpdateDirectoryIdentity{static_cast<std::uint64_t>(made.st_dev),
                                                       static_cast<std::uint64_t>(made.st_ino)};
      const UniqueFd candidate = DescriptorFiles::openDirectory(plan.candidate.string());
      // Copy errors, including a candidate that cannot be opened, are reported as a failed
      // security check.
      try {
        if (!candidate) {
          throwErrno(errno);
        }
        UpdateTreeFiles::copyContents(candidate.get(), staged.get());
      } catch (const std::system_error&) {
        throw UpdateFailure(update_text::kSecurityCheck);
      }
      // On disk before it can take the app's name, so a power loss after the swap never leaves
      // an empty or partial app at the target.
      context_.files->syncTree(staged.get());
      const std::filesystem::path stagedPath = plan.target.parent_path() / name;
      // The copy is checked again at its own path, because the checks made on the candidate in
      // verify say nothing about what the copy holds.
      InstallationSecurity::validateCandidate(stagedPath, plan.candidateVersion, team, locations);
      InstallationSecurity::validateArchitecture(stagedPath, plan.architecture);
      InstallationSecurity::preserveProfileContract(stagedPath, plan.source);
    }
    // Before preparation is announced, cancellation, the destination and other app instances are
    // checked once more.
    checkCancellation(handoff);
    InstallationSecurity::validatePlanDestination(plan, team, locations);
    InstallationSecurity::refuseOtherApplicationInstances(plan.parentPID, locations);
    // The prepared marker holds this process's ID in plain decimal. It is written only after the
    // staged copy has passed every check.
    UpdateWorkRoot::writeMarker(handoff.root, UpdateMarker::prepared,
                                UpdateWorkRoot::processIdText(context_.ownPid));

    // Phase 4, the handover.
    const auto deadline = std::chrono::steady_clock::now() + context_.timings.exitDeadline;
    // A false result means the deadline passed without the exit, and the run cancels with
    // kNotClosed.
    if (!handoff.exitWatch->wait(deadline, [&] { checkCancellation(handoff); })) {
      throw UpdateFailure(kNotClosed);
    }
    // Recorded before the commitment check, so undoAfterFailure knows the app is gone even when
    // the commitment is missing.
    handoff.applicationExited = true;
    // The service must have committed for this process; without that, nothing is moved.
    if (!UpdateCancellationAuthorization::isCommitted(handoff.root, context_.ownPid, locations)) {
      throw UpdateFailure(kNotCommitted);
    }
    checkCancellation(handoff);
    InstallationSecurity::validatePlanDestination(plan, team, locations);
    InstallationSecurity::refuseOtherApplicationInstances(plan.parentPID, locations);

    // Phase 5, the move.
    if (plan.operation != UpdateInstallOperation::openExisting) {
      const std::filesystem::path stagedPath = plan.target.parent_path() / *handoff.stagedName;
      InstallationSecurity::validateCandidate(stagedPath, plan.candidateVersion, team, locations);
      checkCancellation(handoff);
      InstallationSecurity::validatePlanDestination(plan, team, locations);
      // Right before the rename, the staged name must still hold this run's folder, or something
      // replaced it since staging.
      if (!holdsStagedCopy(handoff, *handoff.stagedName)) {
        throw UpdateFailure(kChangedDuring);
      }
      // install needs the target name to be free (RENAME_NOREPLACE). replace swaps the two names
      // atomically (RENAME_EXCHANGE), which leaves the previous app under the staged name.
      const unsigned flags =
          plan.operation == UpdateInstallOperation::install ? RENAME_NOREPLACE : RENAME_EXCHANGE;
      if (!context_.files->renameWithin(applications, *handoff.stagedName, handoff.targetName,
                                        flags)) {
        throw UpdateFailure(kSwapFailed);
      }
      // Set immediately after the rename, so any failure from here on reverses the move.
      handoff.putAtTarget = true;
      syncApplications(applications);
      if (plan.operation == UpdateInstallOperation::replace) {
        // After the exchange, the staged name must hold the very app the plan saw at the target. A
        // different identity means another installer changed the target in between.
        if (identityAt(applications, *handoff.stagedName) != plan.targetIdentity) {
          throw UpdateFailure(kChangedDuring);
        }
        // The previous app moves to a fresh backup name without replacing anything, so it is kept
        // after the run instead of being removed with the staged copy.
        const std::string backup =
            std::string(update_wire::kPreviousCopyPrefix) + context_.uuids->next() + ".app";
        if (!context_.files->renameWithin(applications, *handoff.stagedName, backup,
                                          RENAME_NOREPLACE)) {
          throw UpdateFailure(kBackupFailed);
        }
        handoff.backupName = backup;
        syncApplications(applications);
      }
      // The parent is validated by path again and must still be the folder opened in verify. The
      // target must then pass the candidate checks and hold this run's staged folder.
      if (InstallationSecurity::validateApplicationsParent(plan.target, WritableCheck::writable,
                                                           locations) != plan.parentIdentity) {
        throw UpdateFailure(kFolderChangedAfter);
      }
      InstallationSecurity::validateCandidate(plan.target, plan.candidateVersion, team, locations);
      InstallationSecurity::validateArchitecture(plan.target, plan.architecture);
      if (!holdsStagedCopy(handoff, handoff.targetName)) {
        throw UpdateFailure(kChangedAfter);
      }
    }

    // Phase 6, the launch.
    checkCancellation(handoff);
    launchVerifiedApplication(plan.target, plan.version, plan.parentPID, team);
  } catch (const UpdateLaunchFailure& failure) {
    // The failure tells whether the app may already be running; if so, undoAfterFailure leaves the
    // target in place.
    undoAfterFailure(handoff, failure.applicationMayBeRunning());
    throw;
  } catch (...) {
    // Any other failure happened before a launched copy existed, so the move may be undone.
    undoAfterFailure(handoff, false);
    throw;
  }
  removeStaged(handoff);
}

// Reverses the move as far as the recorded state allows. It relaunches an original only when the
// app has exited, the service committed, no launched copy may be running, and nothing was moved or
// the move was undone.
void Updater::undoAfterFailure(Handoff& handoff, bool applicationMayBeRunning) {
  const UpdateInstallPlan& plan = handoff.plan;
  const int applications = handoff.applications.get();
  // A failure before phase 4 may have come while the app was still open. A 1 ms wait picks up an
  // exit that was already reported, and a wait that throws counts as not exited.
  if (!handoff.applicationExited && handoff.exitWatch) {
    try {
      handoff.applicationExited = handoff.exitWatch->wait(
          std::chrono::steady_clock::now() + std::chrono::milliseconds(1), [] {});
    } catch (const std::exception&) {
      handoff.applicationExited = false;
    }
  }
  // Read once, as the commitment state when undoing began.
  const bool committed = UpdateCancellationAuthorization::isCommitted(handoff.root, context_.ownPid,
                                                                      context_.locations);
  bool undone = false;
  // The target must still hold this run's staged folder; if anything else took the name since the
  // swap, nothing is moved back.
  if (handoff.putAtTarget && !applicationMayBeRunning &&
      holdsStagedCopy(handoff, handoff.targetName)) {
    if (handoff.backupName) {
      // Exchanging the backup and the target puts the previous app back and the new copy under the
      // backup name. That copy is removed only if it is this run's folder.
      undone = context_.files->renameWithin(applications, *handoff.backupName, handoff.targetName,
                                            RENAME_EXCHANGE);
      if (undone && holdsStagedCopy(handoff, *handoff.backupName)) {
        try {
          DescriptorTree::remove(applications, *handoff.backupName);
        } catch (const std::exception&) {
          // The failed copy stays hidden beside the restored app.
        }
      }
    } else if (plan.operation == UpdateInstallOperation::replace) {
      // The swap happened but the previous app was never named as the backup: it still lies
      // under the staged name, and only a swap back keeps it from being lost.
      if (identityAt(applications, *handoff.stagedName) == plan.targetIdentity) {
        undone = context_.files->renameWithin(applications, *handoff.stagedName, handoff.targetName,
                                              RENAME_EXCHANGE);
      }
    } else {
      try {
        // Install: the new copy is renamed back to its staged name only while its fingerprint
        // still equals the candidate's. RENAME_NOREPLACE keeps it from replacing anything under
        // that name, and removeStaged below then deletes it.
        undone = InstallationSecurity::bundleFingerprint(plan.target) ==
                     InstallationSecurity::bundleFingerprint(plan.candidate) &&
                 context_.files->renameWithin(applications, handoff.targetName, *handoff.stagedName,
                                              RENAME_NOREPLACE);
      } catch (const std::exception&) {
        undone = false;
      }
    }
  }
  // A failed replace whose swap back succeeded relaunches the previous app. An install that was
  // never moved, but after which the app did quit, gets its original relaunched too.
  if (handoff.applicationExited && committed && !applicationMayBeRunning &&
      (!handoff.putAtTarget || undone)) {
    recoverOriginal(handoff);
  }
  // Runs whatever happened above, but removes a folder only if it is still this run's folder under
  // the staged name.
  removeStaged(handoff);
}

// Validates the app, then launches and confirms it on a worker thread, waiting at most
// launchConfirmation (60 s by default). Every failure is an UpdateLaunchFailure: it says yes to
// "may be running" once a process exists or the wait times out, and no when no process came back.
// An UpdateLaunchFailure thrown by the launcher passes through as it is.
void Updater::launchVerifiedApplication(const std::filesystem::path& application,
                                        const std::string& version, pid_t sourcePID,
                                        const UpdateTeam& team) const {
  InstallationSecurity::validateCandidate(application, version, team, context_.locations);
  // Shared through a shared_ptr, so a worker that outlives a timed-out wait still writes into
  // memory that lives.
  struct Box {
    std::mutex mutex;
    std::condition_variable signalled;
    bool done = false;
    std::exception_ptr outcome;  // null for success
  };
  auto box = std::make_shared<Box>();
  auto launcher = context_.launcher;
  LaunchRequest request;
  request.bundle = application;
  request.identifier = std::string(update_wire::kApplicationIdentifier);
  request.settle = context_.timings.settle;
  // Captures copies only, nothing of the Updater, so a detached worker does not depend on this
  // object.
  auto launch = [box, launcher, request, version, sourcePID, team] {
    std::exception_ptr outcome;
    std::optional<PinnedProcess> process;
    try {
      process = launcher->launch(request, team);
      if (!process) {
        throw UpdateLaunchFailure(kCouldNotLaunch, ApplicationMayBeRunning::no);
      }
    } catch (const UpdateLaunchFailure&) {
      outcome = std::current_exception();
    } catch (const std::exception& error) {
      outcome =
          std::make_exception_ptr(UpdateLaunchFailure(error.what(), ApplicationMayBeRunning::no));
    }
    if (!outcome) {
      try {
        const auto bundle = ProcessTable::bundleOf(*process);
        const auto resolved = bundle ? UpdatePath::resolvingSymlinks(*bundle) : std::nullopt;
        // Confirmed only when the process ID is positive and not the source's, and the process is
        // still running. Its bundle must resolve to the same path as the requested one, at the
        // expected version, and its code must then validate for the team.
        if (process->pid() <= 0 || process->pid() == sourcePID || process->isTerminated() ||
            !resolved || resolved != UpdatePath::resolvingSymlinks(request.bundle) ||
            shortVersion(*resolved) != version) {
          throw UpdateLaunchFailure(kNotConfirmed, ApplicationMayBeRunning::yes);
        }
        InstallationSecurity::validateRunningSource(request.bundle, *process, team);
      } catch (const UpdateLaunchFailure&) {
        outcome = std::current_exception();
      } catch (const std::exception& error) {
        outcome = std::make_exception_ptr(
            UpdateLaunchFailure(error.what(), ApplicationMayBeRunning::yes));
      }
    }
    // Stored and signalled under the mutex, so the caller sees done and outcome together.
    const std::lock_guard lock(box->mutex);
    box->done = true;
    box->outcome = outcome;
    box->signalled.notify_all();
  };
  std::thread worker(std::move(launch));
  std::unique_lock lock(box->mutex);
  // The predicate also covers a result stored before the wait began, and spurious wakeups.
  const bool answered =
      box->signalled.wait_for(lock, context_.timings.launchConfirmation, [&] { return box->done; });
  lock.unlock();
  if (!answered) {
    // The launch thread keeps its own share of the box and ends on its own.
    worker.detach();
    throw UpdateLaunchFailure(kConfirmationTimedOut, ApplicationMayBeRunning::yes);
  }
  // Joined only after the worker has signalled, so the join returns promptly.
  worker.join();
  if (box->outcome) {
    std::rethrow_exception(box->outcome);
  }
}

// After a rename has happened there is nothing to undo on a failed sync: the names stand, and
// only their durability is left to the file system's own writeback.
void Updater::syncApplications(int applications) const {
  try {
    context_.files->syncFolder(applications);
  } catch (const std::system_error&) {
    // See above: reported by nothing, as the rename it follows has succeeded.
  }
}

// Does nothing while any app instance runs. Otherwise it tries the app at the target, then the
// source as the last resort.
void Updater::recoverOriginal(const Handoff& handoff) const {
  const UpdateInstallPlan& plan = handoff.plan;
  if (!InstallationSecurity::runningApplications(context_.locations).empty()) {
    return;
  }
  if (plan.targetIdentity) {
    std::optional<std::string> version;
    try {
      // Relaunched only while the target's identity is still the one the plan saw, and at its
      // current version.
      if (InstallationSecurity::directoryIdentity(plan.target) == *plan.targetIdentity) {
        version = shortVersion(plan.target);
      }
    } catch (const std::exception&) {
      version.reset();
    }
    if (version) {
      try {
        launchVerifiedApplication(plan.target, *version, plan.parentPID, handoff.team);
        return;
      } catch (const UpdateLaunchFailure& failure) {
        // When the previous app may already be running, the source is not launched as well.
        if (failure.applicationMayBeRunning()) {
          return;
        }
      } catch (const std::exception&) {
        // The previous app did not pass its checks; the source is the last resort.
      }
    }
  }
  try {
    // The source is launched only if its identity still matches the plan, and at the version the
    // plan recorded.
    if (InstallationSecurity::directoryIdentity(plan.source) == plan.sourceIdentity) {
      launchVerifiedApplication(plan.source, plan.sourceVersion, plan.parentPID, handoff.team);
    }
  } catch (const std::exception&) {
    // Nothing is left to try; the failure that brought us here is the one reported.
  }
}

}  // namespace orlith
