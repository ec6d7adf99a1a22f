// The update state machine.
#include "update/client/UpdateCoordinator.h"

#include <exception>

#include "base/MainQueue.h"
#include "update/trust/UpdateFailure.h"

namespace orlith {
namespace {

// Used both as the text for an exception of no known kind and as the failure made up when
// `makeInstaller` yields no installer at all.
constexpr const char* kUnknownError = "An unknown error occurred.";

// Rethrows the captured exception only to sort it by type: an UpdateFailure gives its own message,
// any other std::exception its `what()`, and anything else falls back to the generic text.
std::string describe(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const UpdateFailure& failure) {
    return failure.message();
  } catch (const std::exception& other) {
    return other.what();
  } catch (...) {
    return kUnknownError;
  }
}

// Only an UpdateFailure can ask for manual installation; every other exception, standard or not,
// counts as an ordinary failure and leads to the failed stage.
bool requiresManualInstallation(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const UpdateFailure& failure) {
    return failure.requiresManualInstallation();
  } catch (...) {
    return false;
  }
}

// The parameter order differs from the snapshot's field order: progress is placed third in the
// braces, after the version. The defaults give the open-installer action and 0 progress; only the
// verifying snapshot passes 100.
UpdateSnapshot snapshotOf(UpdateStage stage, std::optional<std::string> version,
                          std::optional<std::string> error, bool initial,
                          UpdateManualAction action = UpdateManualAction::openInstaller,
                          long progress = 0) {
  return {stage, std::move(version), progress, std::move(error), initial, action};
}

}  // namespace

UpdateCoordinator::UpdateCoordinator(Dependencies dependencies, Scheduler& scheduler,
                                     UuidSource& uuids, std::string appVersion)
    : dependencies_(std::move(dependencies)),
      scheduler_(scheduler),
      uuids_(uuids),
      appVersion_(std::move(appVersion)) {}

// A stop request makes `runPeriodicChecks` return at its next test of the token; the sleep
// receives the same token.
UpdateCoordinator::~UpdateCoordinator() {
  periodicStop_.request_stop();
}

// These stages hold a result that waits on the user or on the restart, so `checkForUpdates` and
// `runCheck` leave them untouched rather than starting a check over them.
bool UpdateCoordinator::isBusyStage(UpdateStage stage) {
  return stage == UpdateStage::ready || stage == UpdateStage::manual ||
         stage == UpdateStage::restarting;
}

// Observers are told after the assignment, so `snapshot()` already returns the new value inside
// their handlers.
void UpdateCoordinator::publish(UpdateSnapshot snapshot) {
  snapshot_ = std::move(snapshot);
  changed_.emit();
}

// Copies the current snapshot, so stage, version, progress and action stay; only the error text is
// replaced.
void UpdateCoordinator::publishError(std::string error) {
  UpdateSnapshot next = snapshot_;
  next.error = std::move(error);
  publish(std::move(next));
}

// Every road catches what its dependencies throw, so nothing escapes to end the program; a
// fault that still does is one startDetached reports.
void UpdateCoordinator::startTask(Task<void> task) {
  startDetached(std::move(task));
}

// Each operation gets a fresh identifier, so `finishOperation` and progress reports from an
// earlier operation can be told apart from the current one.
std::string UpdateCoordinator::beginOperation() {
  std::string op = uuids_.next();
  operationID_ = op;
  isBusy_ = true;
  return op;
}

// A stale identifier returns early and leaves `isBusy_` set. A first installation queued while
// busy starts here, unless the decision is still pending. For example, `installCurrentApplication`
// called during a check queues itself, and the check's finish starts it.
void UpdateCoordinator::finishOperation(const std::string& op) {
  if (operationID_ != op)
    return;
  operationID_.reset();
  isBusy_ = false;
  if (initialInstallationQueued_ && !initialDecisionPending_)
    startTask(installCurrentApplication());
}

void UpdateCoordinator::start() {
  if (started_)
    return;
  // Set before any work, so a second call returns at once even while the first one's tasks run.
  started_ = true;
  // Packages that earlier runs left behind; a download of this run may already be under way.
  if (!isBusy_)
    removePackagesExcept(packageURL_);
  if (dependencies_.removeUnclaimedWorkRoots)
    dependencies_.removeUnclaimedWorkRoots();
  // Passes a weak pointer, so the loop itself never keeps the coordinator alive.
  startTask(runPeriodicChecks(weak_from_this(), periodicStop_.get_token()));
}

// The strong reference lives only inside the block around the check and is dropped before the
// sleep. Once the coordinator is gone, `scheduler` stays null and the loop ends.
Task<void> UpdateCoordinator::runPeriodicChecks(std::weak_ptr<UpdateCoordinator> weak,
                                                std::stop_token stop) {
  for (;;) {
    std::chrono::seconds delay = kCheckInterval;
    Scheduler* scheduler = nullptr;
    if (std::shared_ptr<UpdateCoordinator> self = weak.lock()) {
      co_await self->runCheck();
      // Reads the stage after `runCheck`. A check refused as busy leaves the earlier stage in
      // place, and that stage then picks the delay.
      if (self->snapshot_.stage == UpdateStage::failed)
        delay = kRetryInterval;
      scheduler = &self->scheduler_;
    }
    if (stop.stop_requested() || scheduler == nullptr)
      co_return;
    try {
      Task<void> sleeping = sleepFor(*scheduler, delay, stop, TimerClock::continuous);
      co_await std::move(sleeping);
    } catch (...) {
      // A failed or interrupted sleep only ends the wait; cancellation is checked next.
    }
    if (stop.stop_requested())
      co_return;
  }
}

// The panel is shown even when the check is refused, so the user still sees the current state.
void UpdateCoordinator::checkForUpdates() {
  dependencies_.showPanel();
  if (isBusyStage(snapshot_.stage))
    return;
  startTask(runCheck());
}

// Declining only starts a check once `start` has run; before that, `start` itself makes the first
// check.
void UpdateCoordinator::completeInitialDecision(bool install) {
  initialDecisionPending_ = false;
  if (install) {
    initialInstallationQueued_ = true;
    startTask(installCurrentApplication());
  } else if (started_) {
    startTask(runCheck());
  }
}

void UpdateCoordinator::applyDownloadProgress(int percent, const std::string& op,
                                              const std::string& version) {
  // Drops a report from another operation, from after the download stage ended, or for another
  // version, so late posts cannot move the bar.
  if (operationID_ != op || snapshot_.stage != UpdateStage::downloading ||
      snapshot_.version != version) {
    return;
  }
  UpdateSnapshot next = snapshot_;
  next.progress = percent;
  publish(std::move(next));
}

// Any staged installation is forgotten: the token, the installer connection and the
// initial-installation mark all go. `reveal` only picks which manual action a manual-install
// failure offers.
void UpdateCoordinator::fail(std::exception_ptr error, std::optional<std::string> version,
                             bool initial, bool reveal) {
  token_.reset();
  installer_.reset();
  preparedInitialInstallation_ = false;
  if (requiresManualInstallation(error)) {
    publish(snapshotOf(
        UpdateStage::manual, std::move(version), describe(error), initial,
        reveal ? UpdateManualAction::revealApplication : UpdateManualAction::openInstaller));
  } else {
    publish(snapshotOf(UpdateStage::failed, std::move(version), describe(error), initial));
  }
}

// A new package replaces the previous one, whose folder nothing needs any more.
void UpdateCoordinator::adoptPackage(UpdatePackage package) {
  // Counts as a replacement only when a path was already held and differs, so the first package of
  // a run triggers no removal here.
  const bool replaced = packageURL_ && *packageURL_ != package.file;
  packageURL_ = std::move(package.file);
  packageClaim_ = std::move(package.claim);
  if (replaced)
    removePackagesExcept(packageURL_);
}

// Started at once; the next download awaits it.
void UpdateCoordinator::removePackagesExcept(std::optional<std::filesystem::path> keep) {
  if (!dependencies_.removePackagesExcept)
    return;
  // Replaces the handle to any earlier removal and starts the new one at once instead of waiting
  // for a later await.
  packageRemoval_ = SharedTask<void>(dependencies_.removePackagesExcept(std::move(keep)));
  packageRemoval_.start();
}

Task<void> UpdateCoordinator::awaitPackageRemoval() {
  if (!packageRemoval_.valid() || packageRemoval_.isDone())
    co_return;
  // Awaits a local copy, so a new removal assigned to `packageRemoval_` during the wait does not
  // change which task this awaits.
  const SharedTask<void> removal = packageRemoval_;
  try {
    co_await removal;
  } catch (...) {
    // A removal that failed leaves folders for a later one; the download goes ahead.
  }
}

Task<void> UpdateCoordinator::runCheck() {
  // A pending or queued first installation, a running operation, or a stage that waits on the user
  // all turn the check into a no-op.
  if (initialDecisionPending_ || initialInstallationQueued_ || isBusy_ ||
      isBusyStage(snapshot_.stage)) {
    co_return;
  }
  const std::string op = beginOperation();
  // A cancel that failed earlier is retried first. If it fails again, `cancelPreparedInstallation`
  // has already published the failure, and the check stops there.
  if (cancellationPending_) {
    const bool ok =
        co_await cancelPreparedInstallation(snapshot_.isInitialInstallation, snapshot_.version);
    if (!ok) {
      finishOperation(op);
      co_return;
    }
  }
  // Clears the version, the error and the initial-installation flag of the previous snapshot.
  publish(snapshotOf(UpdateStage::checking, std::nullopt, std::nullopt, false));

  UpdateCheckResult result;
  try {
    result = co_await dependencies_.check();
  } catch (...) {
    // Any exception from the check becomes an ordinary failed result, handled by the branch below.
    result = UpdateCheckResult::failed(describe(std::current_exception()));
  }
  if (result.kind == UpdateCheckResult::Kind::failed) {
    publish(snapshotOf(UpdateStage::failed, std::nullopt, result.message, false));
    finishOperation(op);
    co_return;
  }
  // A release-kind result that carries no release is treated as up to date.
  if (result.kind == UpdateCheckResult::Kind::upToDate || !result.release) {
    publish(snapshotOf(UpdateStage::upToDate, std::nullopt, std::nullopt, false));
    finishOperation(op);
    co_return;
  }
  const VerifiedUpdateRelease release = std::move(*result.release);
  const std::string version = release.version;
  publish(snapshotOf(UpdateStage::downloading, version, std::nullopt, false));

  std::optional<std::filesystem::path> file;
  std::shared_ptr<const FolderClaim> claim;
  std::exception_ptr error;
  try {
    // One main-queue task per report, holding the coordinator weakly, so a report that comes
    // after its download ended, or from an older operation, is dropped when it runs.
    auto report = [weak = weak_from_this(), op, version](int percent) {
      MainQueue::shared().post([weak, op, version, percent] {
        if (std::shared_ptr<UpdateCoordinator> self = weak.lock())
          self->applyDownloadProgress(percent, op, version);
      });
    };
    // Waits for folder removal before the download makes its own folder, so a removal that listed
    // the folder earlier cannot take the new one.
    co_await awaitPackageRemoval();
    Task<UpdatePackage> downloading = dependencies_.download(release, std::move(report));
    UpdatePackage package = co_await std::move(downloading);
    file = package.file;
    claim = std::move(package.claim);
  } catch (...) {
    error = std::current_exception();
  }
  if (error) {
    fail(error, version, false, false);
    finishOperation(op);
    co_return;
  }
  // The package is adopted before verifying is shown, so `packageURL_` is set for the manual
  // branch below and for the primary action.
  adoptPackage(UpdatePackage{*file, std::move(claim)});
  publish(snapshotOf(UpdateStage::verifying, version, std::nullopt, false,
                     UpdateManualAction::openInstaller, 100));

  if (!dependencies_.installerAvailable()) {
    // With no installer, the manual stage keeps the default open-installer action, pointing the
    // user at the package just adopted.
    publish(snapshotOf(UpdateStage::manual, version, kInstallerUnavailable, false));
    finishOperation(op);
    co_return;
  }
  // The lambda captures `file` and `release` by reference; both live in this coroutine's frame for
  // as long as the prepare is awaited.
  std::optional<std::string> token = co_await prepareWithNewInstaller(
      [&](UpdateInstalling& installer) { return installer.prepare(*file, release); }, version,
      false, false);
  // No token means `prepareWithNewInstaller` has already published the failure.
  if (!token) {
    finishOperation(op);
    co_return;
  }
  token_ = std::move(token);
  preparedInitialInstallation_ = false;
  publish(snapshotOf(UpdateStage::ready, version, std::nullopt, false));
  finishOperation(op);
}

// Makes an installer, keeps it and has `prepare` stage the installation with it: the token, or
// nothing once the failure is reported.
Task<std::optional<std::string>> UpdateCoordinator::prepareWithNewInstaller(
    std::function<Task<std::string>(UpdateInstalling&)> prepare, std::optional<std::string> version,
    bool initial, bool reveal) {
  std::exception_ptr error;
  std::shared_ptr<UpdateInstalling> installer;
  try {
    installer = co_await dependencies_.makeInstaller();
  } catch (...) {
    error = std::current_exception();
  }
  if (error || !installer) {
    fail(error ? error : std::make_exception_ptr(UpdateFailure(kUnknownError)), std::move(version),
         initial, reveal);
    co_return std::nullopt;
  }
  installer_ = installer;
  std::string token;
  try {
    token = co_await prepare(*installer);
  } catch (...) {
    error = std::current_exception();
  }
  if (error) {
    fail(error, std::move(version), initial, reveal);
    co_return std::nullopt;
  }
  co_return token;
}

Task<bool> UpdateCoordinator::cancelPreparedInstallation(bool initial,
                                                         std::optional<std::string> version) {
  // With nothing held there is nothing to cancel: this succeeds unless an earlier cancel failed
  // and is still pending.
  if (!token_ || !installer_)
    co_return !cancellationPending_;
  bool ok = false;
  try {
    ok = co_await installer_->cancel(*token_);
  } catch (...) {
    // A cancel that fails is one that did not happen.
    ok = false;
  }
  if (ok) {
    token_.reset();
    installer_.reset();
    preparedInitialInstallation_ = false;
    cancellationPending_ = false;
    co_return true;
  }
  cancellationPending_ = true;
  publish(snapshotOf(UpdateStage::failed, std::move(version), kCancelFailed, initial));
  co_return false;
}

Task<void> UpdateCoordinator::installCurrentApplication() {
  dependencies_.showPanel();
  // While another operation runs, the request is queued for `finishOperation`, unless a first
  // installation or restart is already under way.
  if (isBusy_) {
    if (!snapshot_.isInitialInstallation && snapshot_.stage != UpdateStage::restarting)
      initialInstallationQueued_ = true;
    co_return;
  }
  initialInstallationQueued_ = false;
  const std::string op = beginOperation();
  if (cancellationPending_) {
    const bool cancelled = co_await cancelPreparedInstallation(true, appVersion_);
    if (!cancelled) {
      finishOperation(op);
      co_return;
    }
  }
  if (dependencies_.hasActiveDownloads()) {
    // Published as ready with the initial flag, so the primary action on this stage calls
    // `installCurrentApplication` again.
    publish(snapshotOf(UpdateStage::ready, appVersion_, kFinishDownloads, true));
    finishOperation(op);
    co_return;
  }
  // A first installation staged earlier is reused instead of being staged again.
  if (preparedInitialInstallation_ && token_ && installer_) {
    const RoadEnd end = co_await restartAndUpdate(installer_, *token_, true);
    if (end == RoadEnd::finished)
      finishOperation(op);
    co_return;
  }
  // Withdraws an update that the update road staged.
  const bool withdrawn = co_await cancelPreparedInstallation(true, appVersion_);
  if (!withdrawn) {
    finishOperation(op);
    co_return;
  }
  publish(snapshotOf(UpdateStage::verifying, appVersion_, std::nullopt, true));
  if (!dependencies_.installerAvailable()) {
    publish(snapshotOf(UpdateStage::manual, appVersion_, kInstallerUnavailable, true,
                       UpdateManualAction::revealApplication));
    finishOperation(op);
    co_return;
  }
  std::optional<std::string> token = co_await prepareWithNewInstaller(
      [](UpdateInstalling& installer) { return installer.prepareCurrentApplication(); },
      appVersion_, true, true);
  if (!token) {
    finishOperation(op);
    co_return;
  }
  // `token_` is copied rather than moved because `*token` is still passed below.
  token_ = token;
  preparedInitialInstallation_ = true;
  const RoadEnd end = co_await restartAndUpdate(installer_, *token, true);
  if (end == RoadEnd::finished)
    finishOperation(op);
}

Task<UpdateCoordinator::RoadEnd> UpdateCoordinator::restartAndUpdate(
    std::shared_ptr<UpdateInstalling> installer, std::string token, bool initial) {
  // A first installation reports the running copy's version; an update keeps the version the
  // snapshot already shows.
  const std::optional<std::string> version =
      initial ? std::optional<std::string>(appVersion_) : snapshot_.version;
  if (dependencies_.hasActiveDownloads()) {
    publish(snapshotOf(UpdateStage::ready, version, kFinishDownloads, initial));
    co_return RoadEnd::finished;
  }
  publish(snapshotOf(UpdateStage::restarting, version, std::nullopt, initial));
  std::exception_ptr error;
  try {
    co_await installer->install(token);
  } catch (...) {
    error = std::current_exception();
  }
  if (error) {
    const bool cancelled = co_await cancelPreparedInstallation(initial, version);
    // When the cancel itself failed, `cancelPreparedInstallation` has already published its own
    // failure, so the install error is shown only after a successful withdrawal.
    if (cancelled)
      publish(snapshotOf(UpdateStage::failed, version, describe(error), initial));
    co_return RoadEnd::finished;
  }
  // Downloads that began while the installer ran make the restart unsafe, so the staged update is
  // withdrawn.
  if (dependencies_.hasActiveDownloads()) {
    const bool cancelled = co_await cancelPreparedInstallation(initial, version);
    if (cancelled)
      publish(snapshotOf(UpdateStage::failed, version, kFinishDownloads, initial));
    co_return RoadEnd::finished;
  }
  // On its way out the process keeps its committed install, its installer connection and its
  // busy operation: nothing may withdraw the update any more.
  if (dependencies_.persistAndTerminate() == TerminateAnswer::quitting)
    co_return RoadEnd::quitting;
  // A refused quit withdraws the staged update, so nothing committed is left waiting on a restart
  // that never comes.
  const bool cancelled = co_await cancelPreparedInstallation(initial, version);
  if (cancelled)
    publish(snapshotOf(UpdateStage::failed, version, kRestartCancelled, initial));
  co_return RoadEnd::finished;
}

// The caller has already checked `token_` and `installer_`. `restartAndUpdate` receives copies, so
// resets during its awaits do not touch what it uses.
Task<void> UpdateCoordinator::restartHeldInstallation(std::string op) {
  const RoadEnd end = co_await restartAndUpdate(installer_, *token_, false);
  if (end == RoadEnd::finished)
    finishOperation(op);
}

void UpdateCoordinator::performPrimaryAction() {
  switch (snapshot_.stage) {
    case UpdateStage::idle:
    case UpdateStage::upToDate:
    case UpdateStage::failed:
      // From a resting stage the action repeats whichever road the snapshot belongs to.
      startTask(snapshot_.isInitialInstallation ? installCurrentApplication() : runCheck());
      return;
    case UpdateStage::ready:
      if (snapshot_.isInitialInstallation) {
        startTask(installCurrentApplication());
        return;
      }
      // A ready stage with nothing held, or with another operation running, does nothing.
      if (!token_ || !installer_ || isBusy_)
        return;
      if (dependencies_.hasActiveDownloads()) {
        publishError(kFinishDownloads);
        return;
      }
      // `beginOperation` runs before the task starts, so `isBusy_` is already set when this call
      // returns.
      startTask(restartHeldInstallation(beginOperation()));
      return;
    case UpdateStage::manual:
      if (snapshot_.manualAction == UpdateManualAction::revealApplication) {
        dependencies_.revealApplication();
      } else if (packageURL_ && !dependencies_.openInstaller(*packageURL_)) {
        publishError(kOpenFailed);
      }
      return;
    // Stages of a running operation ignore the action.
    case UpdateStage::checking:
    case UpdateStage::downloading:
    case UpdateStage::verifying:
    case UpdateStage::restarting:
      return;
  }
}

}  // namespace orlith
