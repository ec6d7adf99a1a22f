// Scripted dependencies for the update coordinator, a manual clock and a manual main queue.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <exception>
#include <memory>
#include <variant>
#include <vector>

#include "support/ManualMainQueue.h"
#include "support/ManualTime.h"
#include "support/SequentialUuidSource.h"
#include "update/client/UpdateCoordinator.h"
#include "update/trust/UpdateFailure.h"

namespace orlith::testing {

// Holds coroutines until the test opens it; each waits for one release.
class Gate {
 public:
  // Each wait() builds a new awaiter, so one Gate can hold any number of coroutines at once. They
  // are released one per releaseOne() call, in the order they arrived.
  class Awaiter {
   public:
    explicit Awaiter(Gate& gate) : gate_(gate) {}
    // Never ready, so a coroutine that awaits the gate always suspends, even when nothing is held
    // yet.
    bool await_ready() const noexcept { return false; }
    // Arms the pending resume with the suspended handle before queuing its slot at the back of the
    // gate. That way every held slot has a handle to resume.
    void await_suspend(std::coroutine_handle<> awaiting) {
      pending_.arm(awaiting);
      gate_.held_.push_back(pending_.slot());
    }
    void await_resume() const noexcept {}

   private:
    Gate& gate_;
    detail::PendingResume pending_;
  };

  Awaiter wait() { return Awaiter(*this); }
  std::size_t heldCount() const { return held_.size(); }
  // Resumes the oldest held coroutine first. Call it only while heldCount() is above zero, because
  // front() on an empty deque is undefined.
  void releaseOne() {
    detail::ResumeSlot slot = held_.front();
    held_.pop_front();
    // The slot is passed to resumeOnMainQueue instead of being resumed here. This is why tests
    // call run() after releaseOne() before checking what the waiter did.
    detail::resumeOnMainQueue(std::move(slot));
  }

 private:
  std::deque<detail::ResumeSlot> held_;
};

class FakeInstaller final : public UpdateInstalling {
 public:
  // The package is recorded before the scripted error is raised, so preparedPackages also counts
  // attempts that failed.
  Task<std::string> prepare(std::filesystem::path packageURL, VerifiedUpdateRelease) override {
    preparedPackages.push_back(packageURL);
    if (prepareError)
      std::rethrow_exception(prepareError);
    // Returns whatever token holds at the moment of the call. A test can change it between
    // stagings to tell two prepared installs apart.
    co_return token;
  }
  Task<std::string> prepareCurrentApplication() override {
    ++preparedCurrent;
    if (prepareError)
      std::rethrow_exception(prepareError);
    co_return token;
  }
  Task<void> install(std::string sent) override {
    installs.push_back(sent);
    if (installError)
      std::rethrow_exception(installError);
    co_return;
  }
  // Every call is logged. Scripted answers are used in order, and once the script is empty
  // cancelling succeeds: with {false, false} the first two cancels fail and the third returns
  // true.
  Task<bool> cancel(std::string sent) override {
    cancels.push_back(sent);
    bool answer = cancelAnswers.empty() ? true : cancelAnswers.front();
    if (!cancelAnswers.empty())
      cancelAnswers.pop_front();
    co_return answer;
  }

  std::string token = "token-1";
  // Both prepare methods share this error, so one scripted failure breaks staging a package and
  // staging the current application alike.
  std::exception_ptr prepareError;
  std::exception_ptr installError;
  std::deque<bool> cancelAnswers;
  std::vector<std::filesystem::path> preparedPackages;
  int preparedCurrent = 0;
  std::vector<std::string> installs;
  std::vector<std::string> cancels;
};

class CoordinatorFixture : public ::testing::Test {
 public:
  // Every dependency is a lambda that calls back into this fixture. A test steers the coordinator
  // by setting the public fields below, before or between run() calls.
  CoordinatorFixture() {
    UpdateCoordinator::Dependencies d;
    d.check = [this]() -> Task<UpdateCheckResult> { return check(); };
    d.download = [this](const VerifiedUpdateRelease& release,
                        UpdateCoordinator::Dependencies::DownloadProgress progress) {
      return download(release, std::move(progress));
    };
    d.installerAvailable = [this] { return installerAvailable; };
    d.makeInstaller = [this]() { return makeInstaller(); };
    // Scripted answers are used first, one per query, and the plain activeDownloads flag answers
    // once they run out. With activeDownloads false and answers {false, false, true}, only the
    // third query reports downloads.
    d.hasActiveDownloads = [this] {
      if (activeDownloadAnswers.empty())
        return activeDownloads;
      const bool answer = activeDownloadAnswers.front();
      activeDownloadAnswers.pop_front();
      return answer;
    };
    d.showPanel = [this] { ++panelShown; };
    d.openInstaller = [this](const std::filesystem::path& path) {
      opened.push_back(path);
      return openAnswer;
    };
    d.revealApplication = [this] { ++revealed; };
    d.persistAndTerminate = [this] {
      ++terminateCalls;
      return terminateAnswer;
    };
    // The keep argument is logged before pruning starts, so pruned grows even while holdPrunes
    // keeps the returned task parked on pruneGate.
    d.removePackagesExcept = [this](std::optional<std::filesystem::path> keep) {
      pruned.push_back(keep);
      return prune();
    };
    d.removeUnclaimedWorkRoots = [this] { ++workRootSweeps; };
    // The coordinator is told it runs version 1.0.0, which is the version that first-installation
    // snapshots report.
    coordinator = std::make_shared<UpdateCoordinator>(std::move(d), time, uuids, "1.0.0");
    // Each change notification appends a copy of the snapshot, so snapshots holds the published
    // history in order and stays empty while nothing changes.
    coordinator->changed().connect([this] { snapshots.push_back(coordinator->snapshot()); });
  }

  // Ends the periodic task's sleep, so its frame is freed rather than left suspended.
  ~CoordinatorFixture() override {
    coordinator.reset();
    // This runs while every member still exists, because members are destroyed only after this
    // body returns.
    queue.runUntilIdle();
  }

  static VerifiedUpdateRelease release(const std::string& version = "1.1.0") {
    return {version, *Url::parse("https://127.0.0.1/downloads/Orlith-" + version + ".zip"),
            std::string(64, 'a'), "{}"};
  }
  // Queues one available result. Each check consumes one, and once the queue is empty a check
  // reports up to date.
  void offer(const std::string& version = "1.1.0") {
    checks.push_back(UpdateCheckResult::available(release(version)));
  }

  Task<UpdateCheckResult> check() {
    // Counted before the gate, so a check parked on checkGate already shows in checkCount.
    ++checkCount;
    if (holdChecks)
      co_await checkGate.wait();
    if (checks.empty())
      co_return UpdateCheckResult::upToDate();
    UpdateCheckResult next = std::move(checks.front());
    checks.pop_front();
    co_return next;
  }

  Task<UpdatePackage> download(VerifiedUpdateRelease wanted,
                               UpdateCoordinator::Dependencies::DownloadProgress progress) {
    ++downloadCount;
    // Kept so a test can report progress while the download is held, or call an old callback after
    // the download has ended.
    lastProgress = progress;
    if (holdDownloads)
      co_await downloadGate.wait();
    if (downloadError)
      std::rethrow_exception(downloadError);
    // The folder is numbered by downloadCount, so each download gets its own directory. The first
    // download of 1.1.0 lands at /cache/OrlithUpdates/1/Orlith-1.1.0.zip and the second under /2/.
    co_return UpdatePackage{std::filesystem::path("/cache/OrlithUpdates") /
                                std::to_string(downloadCount) /
                                ("Orlith-" + wanted.version + ".zip"),
                            nullptr};
  }

  Task<void> prune() {
    if (holdPrunes)
      co_await pruneGate.wait();
  }

  // Hands out the same FakeInstaller every time, so installersMade counts calls, not distinct
  // objects.
  Task<std::shared_ptr<UpdateInstalling>> makeInstaller() {
    ++installersMade;
    if (makeInstallerError)
      std::rethrow_exception(makeInstallerError);
    co_return installer;
  }

  void run() { queue.runUntilIdle(); }
  const UpdateSnapshot& now() const { return coordinator->snapshot(); }

  ManualMainQueue queue;
  // Declared right after queue, so it is built after the queue and torn down before it.
  MainQueue::Installation installation{queue};
  ManualTime time;
  SequentialUuidSource uuids;

  std::deque<UpdateCheckResult> checks;
  bool holdChecks = false;
  Gate checkGate;
  int checkCount = 0;
  bool holdDownloads = false;
  Gate downloadGate;
  std::exception_ptr downloadError;
  int downloadCount = 0;
  UpdateCoordinator::Dependencies::DownloadProgress lastProgress;
  bool installerAvailable = true;
  std::exception_ptr makeInstallerError;
  int installersMade = 0;
  std::shared_ptr<FakeInstaller> installer = std::make_shared<FakeInstaller>();
  bool activeDownloads = false;
  std::deque<bool> activeDownloadAnswers;
  int panelShown = 0;
  bool openAnswer = true;
  std::vector<std::filesystem::path> opened;
  int revealed = 0;
  TerminateAnswer terminateAnswer = TerminateAnswer::quitting;
  int terminateCalls = 0;
  std::vector<std::optional<std::filesystem::path>> pruned;
  bool holdPrunes = false;
  Gate pruneGate;
  int workRootSweeps = 0;

  std::shared_ptr<UpdateCoordinator> coordinator;
  std::vector<UpdateSnapshot> snapshots;
};

}  // namespace orlith::testing
