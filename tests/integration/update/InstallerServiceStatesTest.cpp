// The installer service's plan states as one table: a sealed app really running as the caller,
// the real checks, and a launcher that starts a sealed stand-in for the updater and announces it
// as told. Each case runs calls in and reads the replies and the work root's files out.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "BundleSealer.h"
#include "PeerListener.h"
#include "base/Json.h"
#include "base/Sha256.h"
#include "support/FakeUserDatabase.h"
#include "support/SealedBundles.h"
#include "support/TemporaryDirectory.h"
#include "update/installer/InstallerService.h"
#include "update/trust/UpdateWire.h"
#include "update/trust/UpdateWorkRoot.h"

namespace orlith {
namespace {

using namespace std::chrono_literals;

// pid writes the bare pid as the Prepared marker, pidWithLineEnd the pid plus a newline,
// nothingStarts starts no process, and cancelledInstead writes a Cancelled marker instead.
enum class Announce { pid, pidWithLineEnd, nothingStarts, cancelledInstead };

// Starts the sealed updater bundle's program (the peer) and writes "Prepared" for it as asked,
// before the service looks.
class AnnouncingLauncher final : public AppLauncher {
 public:
  // The listener is held by reference, so the fixture's listener must outlive every launcher made
  // from it.
  AnnouncingLauncher(test::PeerListener& listener, Announce announce)
      : listener_(listener), announce_(announce) {}
  // Hands the updater it started to the listener's stop on destruction; updater_ is still -1 when
  // no start succeeded.
  ~AnnouncingLauncher() override { listener_.stop(updater_); }

  std::optional<PinnedProcess> launch(const LaunchRequest& request,
                                      const UpdateTeam& team) override {
    // An empty result is how a failed launch reaches the service.
    if (announce_ == Announce::nothingStarts) {
      return std::nullopt;
    }
    // The request is copied and its arguments replaced by the listener path, so the started
    // program connects to the listener; the original first argument still locates the work root
    // below.
    LaunchRequest real = request;
    real.arguments = {listener_.path().string()};
    // The actual start; when it fails, the empty result is passed on and no marker is written.
    auto process = SystemAppLauncher().launch(real, team);
    if (!process) {
      return process;
    }
    updater_ = process->pid();
    // The parent directory of the service's first launch argument is taken as the work root, where
    // the markers go.
    const std::filesystem::path root = std::filesystem::path(request.arguments.at(0)).parent_path();
    // The same text form later decides the Committed marker check in the table test.
    const std::string pid = UpdateWorkRoot::processIdText(process->pid());
    // The marker is written before launch returns, so it is already there when the service first
    // looks.
    if (announce_ == Announce::cancelledInstead) {
      UpdateWorkRoot::writeMarker(root, UpdateMarker::cancelled, "");
    } else {
      // With pidWithLineEnd the body is the pid followed by "\n"; the table expects the service to
      // refuse it with kNotPrepared.
      UpdateWorkRoot::writeMarker(root, UpdateMarker::prepared,
                                  announce_ == Announce::pid ? pid : pid + "\n");
    }
    return process;
  }

  pid_t updater() const { return updater_; }

 private:
  test::PeerListener& listener_;
  Announce announce_;
  pid_t updater_ = -1;
};

// Takes its time before it starts the updater's stand-in (or nothing), which announces nothing.
class SlowLauncher final : public AppLauncher {
 public:
  // starts chooses whether the launch, after its delay, really starts the program or fails.
  SlowLauncher(test::PeerListener& listener, bool starts) : listener_(listener), starts_(starts) {}

  std::optional<PinnedProcess> launch(const LaunchRequest& request,
                                      const UpdateTeam& team) override {
    // exchange lets only the first call fulfil the promise; a second set_value on it would throw.
    if (!launching_.exchange(true))
      launched_.set_value();
    // The 400 ms delay keeps the service inside launch long enough for the test to send its cancel
    // meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    if (!starts_) {
      return std::nullopt;
    }
    LaunchRequest real = request;
    real.arguments = {listener_.path().string()};
    auto process = SystemAppLauncher().launch(real, team);
    // updater_ is atomic because launch runs while the test thread may read updater().
    updater_ = process ? process->pid() : -1;
    return process;
  }

  pid_t updater() const { return updater_; }
  // Ready once the service has come to the launch.
  std::shared_future<void> launching() const { return launchingFuture_; }

 private:
  test::PeerListener& listener_;
  bool starts_;
  std::atomic<pid_t> updater_ = -1;
  std::atomic<bool> launching_ = false;
  std::promise<void> launched_;
  // Declared after launched_, so the promise already exists when this initializer takes its
  // future.
  std::shared_future<void> launchingFuture_ = launched_.get_future().share();
};

// install and cancel send calls and record their replies; updaterEnds and appQuits stop the
// updater or the caller process; connectionCloses reports the closed connection and waits for the
// service to finish.
enum class Action { install, cancel, updaterEnds, appQuits, connectionCloses };

// The exact reply texts rows are compared against; kOk is what text() gives for a successful
// reply.
constexpr const char* kOk = "ok";
constexpr const char* kExpired = "The prepared update expired. Check again.";
constexpr const char* kUsed = "This installation handoff was already used. Please try again.";
constexpr const char* kNotCancelled =
    "The installation could not be cancelled. Please keep Orlith open and try again.";
constexpr const char* kNotPrepared = "The verified update installer could not prepare the restart.";
constexpr const char* kNotLaunched = "Couldn't launch the verified update installer.";

// Whether the work root, its Committed marker and its Cancelled marker exist after a case's
// actions.
struct Files {
  bool root;
  bool committed;
  bool cancelled;
  bool operator==(const Files&) const = default;
};

// One table row: how the updater is announced, the ordered actions, the expected reply texts and
// the files left.
struct StateCase {
  const char* name;
  Announce announce;
  std::vector<Action> actions;
  std::vector<std::string> replies;  // of the installs and cancels, in order
  Files files;
};

// Lets gtest print a failing row by its name instead of its raw bytes.
void PrintTo(const StateCase& c, std::ostream* out) {
  *out << c.name;
}

class InstallerServiceStatesTest : public ::testing::TestWithParam<StateCase> {
 protected:
  // Locations are built over the temporary tree with the current euid and tree/home as home; the
  // tests read plan roots from tree/tmp.
  void SetUp() override {
    locations_ = test::testLocations(tree_.path(), ::geteuid(), (tree_.path() / "home").string());
    std::filesystem::create_directories(tree_.path() / "tmp");
    std::filesystem::create_directories(tree_.path() / "home");
    if (::geteuid() == 0) {
      // Root has no user Applications folder; the system one is the target.
      std::filesystem::create_directories(tree_.path() / "opt/Applications");
    }
    source_ = tree_.path() / "home/Downloads/Orlith.app";
    makeApp(source_);
    // The service runs as the installer bundle inside the source app.
    locations_.ownBundle = source_ / "Contents/XPCServices/OrlithUpdateInstaller.xpc";
    // Starts the sealed app's program as the caller; the service later pins this pid.
    caller_ = listener_.start(source_);
    ASSERT_GT(caller_, 0);
  }

  // The app, its service and its updater, all running the peer program.
  void makeApp(const std::filesystem::path& app) {
    // One manifest key is pinned in all three bundles; the manifest test later signs with this
    // same key.
    const std::string key = manifestKey_.publicKeyText();
    const std::string peer = test::readFile(ORLITH_TEST_PEER_PATH);
    test::BundleSpec spec;
    spec.pinnedKey = key;
    spec.program = peer;
    test::makeBundle(app, spec);
    const auto installer = app / "Contents/XPCServices/OrlithUpdateInstaller.xpc";
    const auto updater = app / "Contents/Helpers/OrlithUpdater.app";
    auto service = test::helperSpec(std::string(update_wire::kServiceIdentifier),
                                    "OrlithUpdateInstaller", key);
    auto helper =
        test::helperSpec(std::string(update_wire::kHelperIdentifier), "OrlithUpdater", key);
    helper.program = peer;
    test::makeBundle(installer, service);
    test::makeBundle(updater, helper);
    // The nested bundles are sealed before the app that contains them, so the app is sealed last,
    // over its finished contents.
    team_.seal(installer);
    team_.seal(updater);
    team_.seal(app, test::applicationEntitlements(team_.id()));
  }

  std::unique_ptr<InstallerService> makeService(std::shared_ptr<AppLauncher> launcher) {
    // Short timings keep each case fast: the Prepared marker is polled every 5 ms for up to 3 s.
    InstallerServiceTimings timings;
    timings.preparedPoll = 5ms;
    timings.preparedDeadline = 3s;
    timings.retryInterval = 20ms;
    timings.settle = 100ms;
    InstallerServiceContext context{locations_, std::move(launcher), nullptr,
                                    std::make_shared<RandomUuidSource>(), timings};
    // The caller is opened by pid and given to the service as a shared const PinnedProcess, with
    // the source bundle and team.
    auto caller = PinnedProcess::open(caller_);
    return std::make_unique<InstallerService>(
        source_, std::make_shared<const PinnedProcess>(std::move(*caller)), team_.team(),
        std::move(context));
  }

  template <typename Reply, typename Call>
  static Reply await(Call call) {
    // The promise is shared so that the callback inside the guard can keep it alive for as long as
    // the service holds the guard.
    auto promise = std::make_shared<std::promise<Reply>>();
    // The service receives the guard as its reply handle; its reply sets the promise.
    call(UpdateReplyGuard<Reply>([promise](const Reply& reply) { promise->set_value(reply); }));
    auto future = promise->get_future();
    // Waits up to 10 s and records a failure if no reply has come.
    EXPECT_EQ(future.wait_for(10s), std::future_status::ready);
    return future.get();
  }

  // Reduces a completion reply to one string, "ok" or its error text or "(no text)", so a row's
  // replies compare as strings.
  static std::string text(const UpdateCompletionReply& reply) {
    return reply.ok ? kOk : reply.error.value_or("(no text)");
  }

  TemporaryDirectory tree_;
  test::PeerListener listener_{tree_.path() / "listener"};
  UpdateLocations locations_;
  test::TestTeam team_;
  // A fresh key per test, both pinned in the bundles and used to sign the manifest.
  SealingKey manifestKey_ = SealingKey::generate();
  std::filesystem::path source_;
  pid_t caller_ = -1;
};

TEST_P(InstallerServiceStatesTest, ActionsLeaveTheRepliesAndFilesOfTheirState) {
  const StateCase& c = GetParam();
  // The launcher is shared with the service and kept here to read updater() and stop it.
  auto launcher = std::make_shared<AnnouncingLauncher>(listener_, c.announce);
  auto service = makeService(launcher);
  const UpdatePrepareReply prepared = await<UpdatePrepareReply>(
      [&](auto reply) { service->prepareCurrentApplication(std::move(reply)); });
  // Every row starts from a prepared plan that has a token.
  ASSERT_TRUE(prepared.token) << prepared.error.value_or("");
  // Only one plan was prepared, so the first entry under tree/tmp is its work root.
  const auto roots = std::filesystem::directory_iterator(tree_.path() / "tmp");
  const std::filesystem::path root = roots->path();

  std::vector<std::string> replies;
  // Actions run in row order and only install and cancel add replies; a row of install, appQuits,
  // connectionCloses therefore expects one reply.
  for (const Action action : c.actions) {
    switch (action) {
      case Action::install:
        replies.push_back(text(await<UpdateCompletionReply>(
            [&](auto reply) { service->install(*prepared.token, std::move(reply)); })));
        break;
      case Action::cancel:
        replies.push_back(text(await<UpdateCompletionReply>(
            [&](auto reply) { service->cancel(*prepared.token, std::move(reply)); })));
        break;
      case Action::updaterEnds:
        listener_.stop(launcher->updater());
        break;
      case Action::appQuits:
        listener_.stop(caller_);
        break;
      case Action::connectionCloses:
        // Reports the closed connection, then waits up to 5 s for the service's end-of-connection
        // work to finish.
        service->connectionClosed();
        EXPECT_TRUE(service->waitUntilFinished(5s));
        break;
    }
  }
  EXPECT_EQ(replies, c.replies);
  // The files are read once, after every action of the row has run.
  const Files files{std::filesystem::exists(root), std::filesystem::exists(root / "Committed"),
                    std::filesystem::exists(root / "Cancelled")};
  EXPECT_EQ(files, c.files) << "root " << files.root << ", committed " << files.committed
                            << ", cancelled " << files.cancelled;
  // A Committed marker must name the updater the launcher started, in processIdText form.
  if (files.committed) {
    EXPECT_EQ(test::readFile(root / "Committed"),
              UpdateWorkRoot::processIdText(launcher->updater()));
  }
}

// A cancel while the updater is being launched forgets the plan; once the launch has ended (and
// the updater it started has stopped) nothing owns the work root, and it is removed.
TEST_F(InstallerServiceStatesTest, CancelDuringTheLaunchLeavesNoWorkRoot) {
  // Runs once with a launch that starts nothing and once with one that starts the updater.
  for (const bool starts : {false, true}) {
    auto launcher = std::make_shared<SlowLauncher>(listener_, starts);
    auto service = makeService(launcher);
    const UpdatePrepareReply prepared = await<UpdatePrepareReply>(
        [&](auto reply) { service->prepareCurrentApplication(std::move(reply)); });
    ASSERT_TRUE(prepared.token) << prepared.error.value_or("");
    const std::filesystem::path root =
        std::filesystem::directory_iterator(tree_.path() / "tmp")->path();

    // The install reply gets its own promise: it cannot arrive before launch returns, after the
    // 400 ms delay.
    auto installed = std::make_shared<std::promise<UpdateCompletionReply>>();
    service->install(*prepared.token,
                     UpdateReplyGuard<UpdateCompletionReply>(
                         [installed](const auto& reply) { installed->set_value(reply); }));
    // Waits until the service is inside launch, so the cancel below lands during it.
    ASSERT_EQ(launcher->launching().wait_for(10s), std::future_status::ready);
    // The cancel answers ok while the install still waits; the install then reports failure.
    EXPECT_EQ(text(await<UpdateCompletionReply>(
                  [&](auto reply) { service->cancel(*prepared.token, std::move(reply)); })),
              kOk);
    auto installReply = installed->get_future();
    ASSERT_EQ(installReply.wait_for(10s), std::future_status::ready);
    EXPECT_FALSE(installReply.get().ok);
    if (starts) {
      // It would stop on "Cancelled" by itself; the stand-in is stopped.
      ASSERT_GT(launcher->updater(), 0);
      listener_.stop(launcher->updater());
    }
    // Only after the connection closes and the service finishes must the root be gone, in both
    // runs.
    service->connectionClosed();
    EXPECT_TRUE(service->waitUntilFinished(5s)) << "updater started: " << starts;
    EXPECT_FALSE(std::filesystem::exists(root)) << "updater started: " << starts;
    // The service is destroyed before the next run makes another over the same tree.
    service.reset();
  }
}

// A signed, valid manifest for a newer version, and a running app whose own Info.plist no longer
// reads: the package is not a newer update, in the fixed text, never the reader's error.
TEST_F(InstallerServiceStatesTest, UnreadableRunningVersionMeansThePackageIsNotNewer) {
  // The package is not a zip; the manifest's sha256 is taken over these exact bytes.
  const std::string package = "not a zip";
  const Json inner{{"ok", true},
                   {"version", "9.0.0"},
                   {"downloadUrl", "https://127.0.0.1/updates/Orlith-9.0.0.zip"},
                   {"sha256", sha256Hex(package)},
                   {"platform", std::string(update_wire::kPlatform)},
                   {"arch", std::string(update_wire::kOwnArchitecture)}};
  // Signed with manifestKey_, the key pinned in the bundles.
  const std::string manifest = BundleSealer::signManifest(inner.dump(), manifestKey_);
  // The running app's Info.plist is overwritten with truncated XML after the caller started, so
  // the running version cannot be read.
  test::writeFile(source_ / "Contents/Info.plist", "<plist><dict><key>broken");
  // A SlowLauncher that starts nothing is given; the expected reply has no token.
  auto service = makeService(std::make_shared<SlowLauncher>(listener_, false));
  const UpdatePrepareReply reply = await<UpdatePrepareReply>(
      [&](auto guard) { service->prepare(package, manifest, std::move(guard)); });
  // The reply has no token and the fixed text, with no reader error in it.
  EXPECT_EQ(reply,
            (UpdatePrepareReply{std::nullopt, "This package is not a newer update.", false}));
  // A refused prepare stages nothing under tmp.
  EXPECT_TRUE(std::filesystem::is_empty(tree_.path() / "tmp"));
}

using A = Action;

// Row names become the test names; for example AnnouncedUpdaterIsCommittedOnce installs twice,
// gets ok then kUsed, and leaves the root with only Committed.
INSTANTIATE_TEST_SUITE_P(
    States, InstallerServiceStatesTest,
    ::testing::Values(
        StateCase{"PreparedPlanStaysUntouched", Announce::pid, {}, {}, {true, false, false}},
        StateCase{"CancelledPreparedPlanIsForgottenAndRemoved",
                  Announce::pid,
                  {A::cancel, A::install},
                  {kOk, kExpired},
                  {false, false, false}},
        StateCase{"AnnouncedUpdaterIsCommittedOnce",
                  Announce::pid,
                  {A::install, A::install},
                  {kOk, kUsed},
                  {true, true, false}},
        StateCase{"AnnouncementWithALineEndIsRefusedAndCancelled",
                  Announce::pidWithLineEnd,
                  {A::install, A::install},
                  {kNotPrepared, kNotCancelled},
                  {true, false, true}},
        StateCase{"CancelledMarkerDuringTheWaitFailsTheInstall",
                  Announce::cancelledInstead,
                  {A::install},
                  {kNotPrepared},
                  {true, false, true}},
        StateCase{"UpdaterThatDoesNotStartIsALaunchFailure",
                  Announce::nothingStarts,
                  {A::install, A::install},
                  {kNotLaunched, kNotCancelled},
                  {true, false, true}},
        StateCase{"CancelAfterCommitWithdrawsItAndLeavesTheRootToTheUpdater",
                  Announce::pid,
                  {A::install, A::cancel, A::install},
                  {kOk, kOk, kExpired},
                  {true, false, true}},
        StateCase{"ConnectionLostWhileTheAppRunsCancelsTheCommittedPlan",
                  Announce::pid,
                  {A::install, A::connectionCloses},
                  {kOk},
                  {true, false, true}},
        StateCase{"ConnectionLostAfterTheAppQuitHandsTheCommittedPlanOver",
                  Announce::pid,
                  {A::install, A::appQuits, A::connectionCloses},
                  {kOk},
                  {true, true, false}},
        StateCase{"PlanOfAnEndedUpdaterIsCancelledAndRemovedInsteadOfHandedOver",
                  Announce::pid,
                  {A::install, A::updaterEnds, A::appQuits, A::connectionCloses},
                  {kOk},
                  {false, false, false}},
        StateCase{"RootOfAnUpdaterThatNeverStartedIsRemovedAtTheEnd",
                  Announce::nothingStarts,
                  {A::install, A::connectionCloses},
                  {kNotLaunched},
                  {false, false, false}},
        StateCase{"ConnectionLostBeforeAnyInstallRemovesThePreparedRoot",
                  Announce::pid,
                  {A::connectionCloses},
                  {},
                  {false, false, false}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orlith
