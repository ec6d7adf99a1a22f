// The installer service's operations, each run on the connection's serial queue.
#include "update/installer/InstallerService.h"

#include <algorithm>
#include <cctype>

#include "base/Sha256.h"
#include "base/Url.h"
#include "base/files/AtomicFile.h"
#include "update/trust/InstallationSecurity.h"
#include "update/trust/ProcessTable.h"
#include "update/trust/UpdateCancellationAuthorization.h"
#include "update/trust/UpdateFailure.h"
#include "update/trust/UpdateFailureText.h"
#include "update/trust/UpdateManifestPolicy.h"
#include "update/trust/UpdatePath.h"
#include "update/trust/UpdateTreeFiles.h"
#include "update/trust/UpdateWire.h"
#include "update/trust/UpdateWorkRoot.h"

namespace orlith {
namespace {

// User-facing failure texts, each passed to UpdateFailure or sent as the message of a failed
// completion reply.
constexpr const char* kAlreadyPrepared = "An installation is already prepared. Please try again.";
constexpr const char* kNotNewer = "This package is not a newer update.";
constexpr const char* kChecksum = "The update package failed checksum verification.";
constexpr const char* kInvalidVersion = "The running application has an invalid version.";
constexpr const char* kExpired = "The prepared update expired. Check again.";
constexpr const char* kHandoffUsed =
    "This installation handoff was already used. Please try again.";
constexpr const char* kSourceChanged = "The running application changed. Please try again.";
constexpr const char* kLaunchFailed = "Couldn't launch the verified update installer.";
constexpr const char* kNotPrepared = "The verified update installer could not prepare the restart.";
constexpr const char* kNotCommitted = "The verified update installer could not commit the restart.";

// Reads CFBundleShortVersionString from the bundle's metadata and yields nullopt when the key is
// absent or its value is not a string, so callers treat both the same as an unreadable version.
std::optional<std::string> shortVersion(const std::filesystem::path& bundle) {
  const PlistDictionary metadata = InstallationSecurity::bundleMetadata(bundle);
  const PlistValue* value = metadata.find("CFBundleShortVersionString");
  return value && value->string() ? std::optional<std::string>(*value->string()) : std::nullopt;
}

std::string lower(std::string text) {
  // The cast to unsigned char keeps std::tolower defined for bytes above 127.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

// A root with no claim entry is only dropped from the map. Any exception from the claim's remove
// is swallowed, and the entry is erased either way.
void InstallerService::removeRoot(const std::filesystem::path& root) {
  try {
    if (const auto held = rootClaims_.find(root); held != rootClaims_.end()) {
      held->second.remove(root);
    }
  } catch (const std::exception&) {
    // What cannot be removed stays for the next service's or updater's sweep.
  }
  // Erasing the entry destroys the FolderClaim, so the claim ends even when the folder could not
  // be removed.
  rootClaims_.erase(root);
}

// sourceExit_ is declared after caller_, so it reads the pid from the member caller_, which is
// already set, and not from the moved-from parameter.
InstallerService::InstallerService(std::filesystem::path source,
                                   std::shared_ptr<const PinnedProcess> caller, UpdateTeam team,
                                   InstallerServiceContext context)
    : source_(std::move(source)),
      caller_(std::move(caller)),
      team_(std::move(team)),
      context_(std::move(context)),
      sourceExit_(caller_->pid()) {}

// The order matters. stopping_ is raised under the watchers' lock before the queue goes, so
// postFromWatcher can no longer post into a destroyed queue. The watchers are joined last, and
// their poll loops check isStopping, so none waits out its full deadline.
InstallerService::~InstallerService() {
  {
    const std::lock_guard lock(watchersMutex_);
    stopping_ = true;
  }
  queue_.reset();
  for (std::thread& watcher : watchers_) {
    watcher.join();
  }
}

bool InstallerService::isStopping() {
  const std::lock_guard lock(watchersMutex_);
  return stopping_;
}

// Checking stopping_ and posting happen under the same lock, so the destructor cannot reset queue_
// between the check and the post.
bool InstallerService::postFromWatcher(InstallerQueue::Job job) {
  const std::lock_guard lock(watchersMutex_);
  if (stopping_) {
    return false;
  }
  queue_->post(std::move(job));
  return true;
}

// --- Calls ---------------------------------------------------------------------------------

void InstallerService::prepare(std::string package, std::string manifest,
                               UpdateReplyGuard<UpdatePrepareReply> reply) {
  // The lambda is mutable so the captured package can be moved out and emptied inside the job.
  auto job = [this, package = std::move(package), manifest = std::move(manifest), reply]() mutable {
    std::optional<std::filesystem::path> root;
    UpdatePrepareReply answer;
    {
      // The package is released before the reply, which lets the connection read the next one.
      const std::string body = std::move(package);
      package.clear();
      package.shrink_to_fit();
      // root is an out parameter, so a failure after makeRoot still tells this catch which folder
      // to remove.
      try {
        answer = UpdatePrepareReply::success(preparePackage(body, manifest, root));
      } catch (...) {
        if (root) {
          removeRoot(*root);
        }
        answer = UpdatePrepareReply::failure(std::current_exception());
      }
    }
    // The inner block has ended, so body, the only copy of the package bytes, is freed before the
    // reply goes out.
    reply(answer);
  };
  queue_->post(std::move(job));
}

// Same shape as prepare, but with no package to release. A failure after makeRoot removes the
// folder it created.
void InstallerService::prepareCurrentApplication(UpdateReplyGuard<UpdatePrepareReply> reply) {
  queue_->post([this, reply] {
    std::optional<std::filesystem::path> root;
    try {
      reply(UpdatePrepareReply::success(prepareRunningCopy(root)));
    } catch (...) {
      if (root) {
        removeRoot(*root);
      }
      reply(UpdatePrepareReply::failure(std::current_exception()));
    }
  });
}

// Every exception from startInstall becomes a failed completion reply. A successful start replies
// later, from the watcher's job.
void InstallerService::install(std::string token, UpdateReplyGuard<UpdateCompletionReply> reply) {
  auto job = [this, token = std::move(token), reply] {
    try {
      startInstall(token, reply);
    } catch (...) {
      reply(UpdateCompletionReply::failure(std::current_exception()));
    }
  };
  queue_->post(std::move(job));
}

void InstallerService::cancel(std::string token, UpdateReplyGuard<UpdateCompletionReply> reply) {
  auto job = [this, token = std::move(token), reply] {
    // An unknown token counts as already cancelled, so repeating a cancel succeeds.
    const auto plan = plans_.find(token);
    if (plan == plans_.end()) {
      reply(UpdateCompletionReply::success());
      return;
    }
    const std::filesystem::path root = plan->second.parent_path();
    try {
      // markCancelled records the root as requested before anything that can throw. A failed
      // attempt therefore still leaves a pending cancellation for the retry to pick up.
      markCancelled(root);
    } catch (...) {
      scheduleCancellationRetry();
      reply({false, UpdateCancellationAuthorization::kFailureMessage});
      return;
    }
    forgetCancelledPlan(token, root);
    reply(UpdateCompletionReply::success());
  };
  queue_->post(std::move(job));
}

void InstallerService::connectionClosed() {
  // Posted so the clean-up runs after every job the connection queued before closing.
  queue_->post([this] { cleanup(); });
}

bool InstallerService::waitUntilFinished(std::chrono::milliseconds limit) {
  std::unique_lock lock(finishedMutex_);
  // The predicate guards against spurious wakeups. At the limit, the call returns whatever
  // finished_ holds.
  return finishedChanged_.wait_for(lock, limit, [this] { return finished_; });
}

// --- Preparation ---------------------------------------------------------------------------

std::filesystem::path InstallerService::makeRoot() {
  // Caps outstanding plans at two. A third prepare with no install or cancel in between fails
  // before any check runs or any folder is made.
  if (plans_.size() >= 2) {
    throw UpdateFailure(kAlreadyPrepared);
  }
  InstallationSecurity::validateRunningSource(source_, *caller_, team_);
  InstallationSecurity::refuseOtherApplicationInstances(caller_->pid(), context_.locations);
  // The caller and the other instances are checked before the folder exists, so a refused caller
  // leaves nothing on disk.
  UpdateWorkRoot::Created created = UpdateWorkRoot::create(context_.locations, *context_.uuids);
  const std::filesystem::path root = created.path;
  // Claimed for the service's life: a sweep never takes a root the service may still hand over,
  // and the claim ends with the process however it ends.
  rootClaims_.emplace(root, std::move(created.claim));
  // A root that fails this check right after its creation is not ours to remove.
  InstallationSecurity::validatePrivateRoot(root, context_.locations);
  return root;
}

std::string InstallerService::preparePackage(const std::string& package,
                                             const std::string& manifestBytes,
                                             std::optional<std::filesystem::path>& root) {
  const UpdateLocations& locations = context_.locations;
  // Rejects an empty body and one above the wire maximum before any parsing or disk work.
  if (package.empty() || package.size() > update_wire::kMaximumPackageSize) {
    throw UpdateFailure(update_text::kInvalidSize);
  }
  const std::string architecture = InstallationSecurity::callerArchitecture(caller_->pid());
  const DesktopUpdateManifest manifest =
      InstallationSecurity::verifiedManifest(manifestBytes, architecture, locations);
  const auto extension = manifest.downloadUrl
                             ? UpdateManifestPolicy::pathExtension(*manifest.downloadUrl)
                             : std::nullopt;
  // A running version that cannot be read is no version this package could be newer than.
  std::optional<std::string> running;
  try {
    // Any exception while reading the running version leaves it unset, so the kNotNewer branch
    // below refuses the package.
    running = shortVersion(source_);
  } catch (const std::exception&) {
    running.reset();
  }
  // Five conditions must hold: the manifest names a version, its download URL ends in dmg or zip,
  // the running version reads, and the compare returns exactly 1. A running 2.0 against a manifest
  // 2.0 does not return 1 and is refused.
  if (!manifest.version || !extension || (*extension != "dmg" && *extension != "zip") || !running ||
      UpdateManifestPolicy::compareVersions(*manifest.version, *running) != 1) {
    throw UpdateFailure(kNotNewer);
  }
  // The work root is made only after the cheap checks pass, so a rejected package leaves no folder
  // behind.
  root = makeRoot();
  const std::string packageName = std::string(update_wire::kPackageFilePrefix) + *extension;
  // The digest is taken from the written file rather than the in-memory bytes, so the check covers
  // exactly what extract will read. The manifest's digest is lowercased before the compare.
  writeFileAtomically(*root / packageName, package, 0600);
  const std::filesystem::path packageFile = *root / packageName;
  if (!manifest.sha256 || sha256HexOfFile(packageFile) != lower(*manifest.sha256)) {
    throw UpdateFailure(kChecksum);
  }
  // The candidate's architecture is checked against the caller's own, the same value the manifest
  // was verified for.
  const std::filesystem::path candidate = InstallationSecurity::extract(
      packageFile, *root, *manifest.version, team_, *context_.archives, locations);
  InstallationSecurity::validateArchitecture(candidate, architecture);
  UpdateInstallPlan plan = planFor(candidate, *manifest.version, architecture);
  plan.package = packageFile;
  plan.manifest = manifestBytes;
  return registerPlan(*root, plan);
}

std::string InstallerService::prepareRunningCopy(std::optional<std::filesystem::path>& root) {
  const UpdateLocations& locations = context_.locations;
  // Unlike preparePackage, the root comes first here, so every later failure has a folder for the
  // caller to remove.
  root = makeRoot();
  const std::string architecture = InstallationSecurity::callerArchitecture(caller_->pid());
  const auto version = shortVersion(source_);
  // The version is compared with itself. Any result other than 0 is treated as an invalid running
  // version.
  if (!version || UpdateManifestPolicy::compareVersions(*version, *version) != 0) {
    throw UpdateFailure(kInvalidVersion);
  }
  InstallationSecurity::validateCandidate(source_, *version, team_, locations);
  // The fingerprint is taken before the copy. After the copy, both the copy and the source must
  // still match it, so a source altered during the copy is refused with kSourceChanged.
  const std::string fingerprint = InstallationSecurity::bundleFingerprint(source_);
  const std::filesystem::path candidate = *root / update_wire::kApplicationFileName;
  // A filesystem error while copying is reported as a failed security check, not as the raw system
  // error.
  try {
    UpdateTreeFiles::copy(source_.string(), candidate.string());
  } catch (const std::system_error&) {
    throw UpdateFailure(update_text::kSecurityCheck);
  }
  InstallationSecurity::validateCandidate(candidate, *version, team_, locations);
  InstallationSecurity::validateArchitecture(candidate, architecture);
  if (InstallationSecurity::bundleFingerprint(candidate) != fingerprint ||
      InstallationSecurity::bundleFingerprint(source_) != fingerprint) {
    throw UpdateFailure(update_text::kSourceChanged);
  }
  UpdateInstallPlan plan = planFor(candidate, *version, architecture);
  plan.localSourceFingerprint = fingerprint;
  return registerPlan(*root, plan);
}

// Both roads end alike: the source checked once more against the candidate, the destination
// resolved, and what every plan of this caller holds; each road adds its package or fingerprint.
UpdateInstallPlan InstallerService::planFor(const std::filesystem::path& candidate,
                                            const std::string& candidateVersion,
                                            const std::string& architecture) const {
  const UpdateLocations& locations = context_.locations;
  // The source's version is read again at plan time rather than taken from the caller, so
  // plan.sourceVersion reflects the bundle as it is now.
  const auto sourceVersion = shortVersion(source_);
  if (!sourceVersion) {
    throw UpdateFailure(kInvalidVersion);
  }
  InstallationSecurity::validatePinnedKey(source_, locations);
  InstallationSecurity::preserveProfileContract(candidate, source_);
  const ResolvedDestination destination = InstallationSecurity::resolveDestination(
      source_, candidate, candidateVersion, architecture, team_, locations);

  UpdateInstallPlan plan;
  plan.candidate = candidate;
  plan.target = destination.target;
  plan.source = source_;
  plan.sourceVersion = *sourceVersion;
  plan.candidateVersion = candidateVersion;
  plan.version = destination.version;
  plan.architecture = architecture;
  plan.parentPID = caller_->pid();
  plan.sourceIdentity = InstallationSecurity::directoryIdentity(source_);
  plan.targetIdentity = destination.targetIdentity;
  plan.parentIdentity = destination.parentIdentity;
  plan.operation = destination.operation;
  return plan;
}

std::string InstallerService::registerPlan(const std::filesystem::path& root,
                                           const UpdateInstallPlan& plan) {
  // The plan is written before a token exists. If writePlan throws, no token points at the root,
  // and the caller's catch removes it.
  UpdateWorkRoot::writePlan(root, plan);
  std::string token = context_.uuids->next();
  // The map holds the plan file's path. Every other method gets the work root back as its
  // parent_path.
  plans_[token] = UpdateWorkRoot::planFile(root);
  return token;
}

// --- Install -------------------------------------------------------------------------------

void InstallerService::startInstall(const std::string& token,
                                    UpdateReplyGuard<UpdateCompletionReply> reply) {
  // Checks run cheapest first: a known token, no cancellation pending, and no earlier handoff.
  // Only then is the plan reread from disk and the source revalidated.
  const auto found = plans_.find(token);
  if (found == plans_.end()) {
    throw UpdateFailure(kExpired);
  }
  const std::filesystem::path planFile = found->second;
  const std::filesystem::path root = planFile.parent_path();
  if (cancellationRequested_.contains(root)) {
    throw UpdateFailure(UpdateCancellationAuthorization::kFailureMessage);
  }
  // A plan is handed to an updater at most once. A second install of the same token fails with
  // kHandoffUsed.
  if (launched_.contains(root)) {
    throw UpdateFailure(kHandoffUsed);
  }
  const UpdateInstallPlan plan = UpdateWorkRoot::readPlan(planFile, *context_.locations.users);
  InstallationSecurity::validatePlanDestination(plan, team_, context_.locations);
  InstallationSecurity::validateRunningSource(source_, *caller_, team_);
  InstallationSecurity::refuseOtherApplicationInstances(caller_->pid(), context_.locations);
  // The identity recorded at plan time must still match, so a source replaced between prepare and
  // install is refused.
  if (InstallationSecurity::directoryIdentity(source_) != plan.sourceIdentity) {
    throw UpdateFailure(kSourceChanged);
  }
  if (!context_.locations.ownBundle) {
    throw UpdateFailure(kLaunchFailed);
  }
  // The updater is found from the service's own bundle. For a standardized path /a/b/c, this
  // yields /a/Helpers/OrlithUpdater.app, and that bundle's code is validated before launch.
  const std::filesystem::path updater =
      UpdatePath::standardized(*context_.locations.ownBundle).parent_path().parent_path() /
      "Helpers" / "OrlithUpdater.app";
  InstallationSecurity::validateCode(updater, update_wire::kHelperIdentifier, team_);
  // From here the updater, not forgetCancelledPlan, owns the work root.
  launched_.insert(root);
  // Counted before the watcher exists, so updateFinished cannot report the service finished while
  // this launch is under way.
  ++activeInstalls_;
  const std::lock_guard lock(watchersMutex_);
  if (stopping_) {
    return;
  }
  // The thread is stored under the watchers' lock, so the destructor, which takes the same lock,
  // is sure to join it.
  watchers_.emplace_back(
      [this, token, planFile, updater, reply] { watchInstall(token, planFile, updater, reply); });
}

// On a thread of its own, so the queue stays free while the updater gets ready.
void InstallerService::watchInstall(std::string token, std::filesystem::path planFile,
                                    std::filesystem::path updater,
                                    UpdateReplyGuard<UpdateCompletionReply> reply) {
  const std::filesystem::path root = planFile.parent_path();
  std::shared_ptr<const PinnedProcess> process;
  // An updater that ended at once, or never started, can no longer own the work root.
  bool noUpdater = false;
  // Launching and verifying the process run off the queue. Only the final decision goes back
  // through postFromWatcher.
  try {
    LaunchRequest request;
    request.bundle = updater;
    request.identifier = std::string(update_wire::kHelperIdentifier);
    request.arguments = {planFile.string()};
    request.settle = context_.timings.settle;
    auto launched = context_.launcher->launch(request, team_);
    // The launcher returns nullopt when the child has already ended within the settle time. That
    // is recorded as no updater, not as a process to watch.
    noUpdater = !launched;
    if (launched) {
      const auto bundle = ProcessTable::bundleOf(*launched);
      const auto resolved = bundle ? UpdatePath::resolvingSymlinks(*bundle) : std::nullopt;
      // The process is kept only when the bundle it runs from, with links resolved, is the
      // verified updater's bundle.
      if (resolved && resolved == UpdatePath::resolvingSymlinks(updater)) {
        process = std::make_shared<const PinnedProcess>(std::move(*launched));
      }
    }
  } catch (const std::exception&) {
    // Any launch error is the same launch failure to the app.
    process.reset();
    noUpdater = true;
  }
  if (process) {
    // With the default timings, the loop polls every 50 ms for at most 120 s, about 2,400 checks.
    const auto deadline = std::chrono::steady_clock::now() + context_.timings.preparedDeadline;
    // The loop stops on a prepared or cancelled marker in the root, on the updater's exit, at the
    // deadline, or when the service is stopping.
    while (!isStopping() &&
           !InstallationSecurity::pathExists(root / update_wire::kPreparedMarker) &&
           !InstallationSecurity::pathExists(root / update_wire::kCancelledMarker) &&
           !process->isTerminated() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(context_.timings.preparedPoll);
    }
  }
  // Bookkeeping runs back on the queue, the only place these fields are touched. If the service is
  // already stopping, the job is dropped.
  postFromWatcher([this, token, planFile, process, noUpdater, reply] {
    --activeInstalls_;
    const std::filesystem::path root = planFile.parent_path();
    if (process) {
      // Recorded before commit, so later cancels and clean-up see a known updater for this root.
      updaters_[root] = process;
      commit(token, planFile, process, reply);
    } else {
      // A null entry makes updaterEnded true for this root, so a later forget removes the folder.
      if (noUpdater) {
        updaters_[root] = nullptr;
      }
      failLaunched(root, kLaunchFailed, reply);
    }
    // The plan was forgotten while this launch was running. Its bookkeeping is dropped here, and
    // the folder is removed now or once the updater ends.
    if (abandoned_.erase(root) > 0) {
      updaters_.erase(root);
      launched_.erase(root);
      orphanRoot(root, process);
    }
    updateFinished();
  });
}

void InstallerService::commit(const std::string& token, const std::filesystem::path& planFile,
                              const std::shared_ptr<const PinnedProcess>& updater,
                              const UpdateReplyGuard<UpdateCompletionReply>& reply) {
  const std::filesystem::path root = planFile.parent_path();
  const auto current = plans_.find(token);
  // Commit requires six things: the token still maps to this plan, no cancellation is requested or
  // marked, the updater is alive, and the prepared marker names this updater's pid.
  const bool ready =
      current != plans_.end() && current->second == planFile &&
      !cancellationRequested_.contains(root) &&
      !InstallationSecurity::pathExists(root / update_wire::kCancelledMarker) &&
      !updater->isTerminated() &&
      UpdateWorkRoot::markerNamesProcess(root, UpdateMarker::prepared, updater->pid());
  if (!ready) {
    failLaunched(root, kNotPrepared, reply);
    return;
  }
  try {
    // The committed marker carries the updater's pid, so it speaks to that process alone.
    UpdateWorkRoot::writeMarker(root, UpdateMarker::committed,
                                UpdateWorkRoot::processIdText(updater->pid()));
  } catch (const std::exception&) {
    failLaunched(root, kNotCommitted, reply);
    return;
  }
  // Recorded so cleanup can hand the root to the updater once the caller has exited.
  committed_.insert(root);
  reply(UpdateCompletionReply::success());
}

void InstallerService::failLaunched(const std::filesystem::path& root, const char* message,
                                    const UpdateReplyGuard<UpdateCompletionReply>& reply) {
  // Every failed launch is also cancelled. If even that fails, the reply reports the cancellation
  // failure and a retry is scheduled instead.
  try {
    markCancelled(root);
  } catch (...) {
    scheduleCancellationRetry();
    reply({false, UpdateCancellationAuthorization::kFailureMessage});
    return;
  }
  reply({false, message});
}

// --- Cancellation --------------------------------------------------------------------------

void InstallerService::markCancelled(const std::filesystem::path& root) {
  // Inserted first, so the root stays requested even when revokeCommitted throws. The retry loop
  // and scheduleCancellationRetry look for exactly this.
  cancellationRequested_.insert(root);
  UpdateCancellationAuthorization::revokeCommitted(root, context_.locations);
  committed_.erase(root);
  // A root already gone gets no marker. An error writing the marker is ignored.
  if (InstallationSecurity::pathExists(root)) {
    try {
      UpdateWorkRoot::writeMarker(root, UpdateMarker::cancelled, "");
    } catch (const std::exception&) {
      // "Committed" is withdrawn already, which alone stops the updater.
    }
  }
}

void InstallerService::forgetCancelledPlan(const std::string& token,
                                           const std::filesystem::path& root) {
  // All per-plan bookkeeping is dropped first. What happens to the folder then depends on the
  // launch.
  plans_.erase(token);
  committed_.erase(root);
  cancellationRequested_.erase(root);
  // An updater that has ended, even one killed half-way, can no longer clean up its work root.
  if (!launched_.contains(root) || updaterEnded(root)) {
    removeRoot(root);
  } else if (!updaters_.contains(root)) {
    // The launch is still in flight: an updater it starts stops on "Cancelled" before it takes
    // the root over, so the launch's end decides who removes it.
    abandoned_.insert(root);
    return;
  }
  launched_.erase(root);
  updaters_.erase(root);
}

void InstallerService::orphanRoot(const std::filesystem::path& root,
                                  const std::shared_ptr<const PinnedProcess>& updater) {
  // A missing or ended updater cannot clean up after itself, so the root is removed at once.
  if (!updater || updater->isTerminated()) {
    removeRoot(root);
    return;
  }
  orphans_[root] = updater;
  // Only one sweep is pending at a time. Roots orphaned in the meantime are picked up by that same
  // sweep.
  if (!orphanSweepScheduled_) {
    orphanSweepScheduled_ = true;
    queue_->postAfter(context_.timings.retryInterval, [this] { sweepOrphans(); });
  }
}

void InstallerService::sweepOrphans() {
  // The flag is cleared first, so a reschedule below, or by a later orphanRoot, can post again.
  orphanSweepScheduled_ = false;
  for (auto orphan = orphans_.begin(); orphan != orphans_.end();) {
    if (orphan->second->isTerminated()) {
      removeRoot(orphan->first);
      orphan = orphans_.erase(orphan);
    } else {
      ++orphan;
    }
  }
  // The sweep keeps rescheduling itself every retryInterval until every orphaned updater has
  // ended.
  if (!orphans_.empty()) {
    orphanSweepScheduled_ = true;
    queue_->postAfter(context_.timings.retryInterval, [this] { sweepOrphans(); });
  }
  // An empty orphans_ is one of the conditions for finishing, so it is checked after each sweep.
  updateFinished();
}

void InstallerService::scheduleCancellationRetry() {
  // At most one retry is pending. None is scheduled when no live plan has a cancellation
  // requested.
  if (cancellationRetryScheduled_) {
    return;
  }
  const bool pending = std::any_of(plans_.begin(), plans_.end(), [this](const auto& plan) {
    return cancellationRequested_.contains(plan.second.parent_path());
  });
  if (!pending) {
    return;
  }
  cancellationRetryScheduled_ = true;
  queue_->postAfter(context_.timings.retryInterval, [this] { retryCancellations(); });
}

bool InstallerService::updaterEnded(const std::filesystem::path& root) const {
  const auto updater = updaters_.find(root);
  // A root missing from updaters_ has not ended, because its launch is still in flight or never
  // happened. A null entry counts as ended.
  return updater != updaters_.end() && (!updater->second || updater->second->isTerminated());
}

// Once the connection is gone nobody can ask for the plan again, so a withdrawal is only worth
// retrying while an updater could still read the marker.
bool InstallerService::nothingCanAnswer(const std::filesystem::path& root) const {
  // While the connection is open, a retry is always worth making.
  if (!closed_) {
    return false;
  }
  if (!InstallationSecurity::pathExists(root)) {
    return true;
  }
  // After close, the retry is pointless once the folder is gone or no live updater could read a
  // marker.
  return !updaters_.contains(root) || updaterEnded(root);
}

void InstallerService::retryCancellations() {
  cancellationRetryScheduled_ = false;
  // The loop runs over a copy because forgetCancelledPlan erases from plans_.
  const auto snapshot = plans_;
  for (const auto& [token, planFile] : snapshot) {
    const std::filesystem::path root = planFile.parent_path();
    if (!cancellationRequested_.contains(root)) {
      continue;
    }
    // When nothing can answer, the plan is forgotten without marking it. Otherwise it is forgotten
    // only after the marking succeeds.
    if (!nothingCanAnswer(root)) {
      try {
        markCancelled(root);
      } catch (const std::exception&) {
        continue;  // still requested; the next round tries again
      }
    }
    forgetCancelledPlan(token, root);
  }
  // Reschedules only if some requested cancellation is still outstanding. updateFinished sees the
  // cleared flag when none is.
  scheduleCancellationRetry();
  updateFinished();
}

void InstallerService::cleanup() {
  bool exited = false;
  try {
    // Waits at most exitWait, 250 ms by default, for the caller to exit. An error counts as no
    // exit.
    exited = sourceExit_.wait(std::chrono::steady_clock::now() + context_.timings.exitWait, [] {});
  } catch (const std::exception&) {
    exited = false;
  }
  const auto snapshot = plans_;
  for (const auto& [token, planFile] : snapshot) {
    const std::filesystem::path root = planFile.parent_path();
    // A root is handed over only when the caller has exited, the plan is committed and not
    // cancelled, and its updater is still running. Its folder and claim are kept.
    if (exited && committed_.contains(root) && !cancellationRequested_.contains(root) &&
        !updaterEnded(root)) {
      // The updater owns the update now.
      plans_.erase(token);
      // The plan's token was erased just above. The root's other records are dropped without
      // removing the folder.
      committed_.erase(root);
      launched_.erase(root);
      updaters_.erase(root);
      continue;
    }
    // Every other plan is cancelled and forgotten. A plan whose marking fails stays requested for
    // the retry.
    try {
      markCancelled(root);
    } catch (const std::exception&) {
      continue;
    }
    forgetCancelledPlan(token, root);
  }
  // Set after the loop, so retries from here on may drop roots that nothing can answer, and
  // updateFinished can complete.
  closed_ = true;
  scheduleCancellationRetry();
  updateFinished();
}

void InstallerService::updateFinished() {
  // Finishing needs all four: the connection closed, no retry pending, no install in flight, and
  // no orphan left.
  if (!closed_ || cancellationRetryScheduled_ || activeInstalls_ > 0 || !orphans_.empty()) {
    return;
  }
  {
    const std::lock_guard lock(finishedMutex_);
    finished_ = true;
  }
  // finished_ is written under the mutex, so waitUntilFinished cannot miss the change between its
  // check and its wait.
  finishedChanged_.notify_all();
}

}  // namespace orlith
