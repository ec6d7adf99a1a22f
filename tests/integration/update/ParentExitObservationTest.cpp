// The exit watch on real processes, and the "Committed" marker on real files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "support/FakeUserDatabase.h"
#include "support/ForkedProcess.h"
#include "support/SealedBundles.h"
#include "support/TemporaryDirectory.h"
#include "update/trust/UpdateCancellationAuthorization.h"
#include "update/trust/UpdateFailure.h"
#include "update/trust/UpdateParentExitObservation.h"

namespace orlith {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// `pause()` only returns after a signal handler has run, so the loop keeps the child asleep until
// a signal that ends the process arrives; the function never returns.
int sleepUntilKilled() {
  for (;;)
    ::pause();
}

TEST(ParentExitObservationTest, SeesAChildExitWithoutWaitingForTheDeadline) {
  testing::ForkedProcess child(sleepUntilKilled);
  UpdateParentExitObservation watch(child.pid());
  std::thread killer([pid = child.pid()] {
    std::this_thread::sleep_for(150ms);
    ::kill(pid, SIGTERM);
  });
  const auto started = Clock::now();
  EXPECT_TRUE(watch.wait(started + 30s, [] {}));
  EXPECT_LT(Clock::now() - started, 10s);
  killer.join();
}

// The watched process is the test's grandchild, so the test cannot reap it with `waitpid`. The
// watch has to tell that it is alive and that it exited without being its parent.
TEST(ParentExitObservationTest, SeesTheExitOfAProcessThatIsNotItsChild) {
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  testing::ForkedProcess middle([&] {
    // Left behind when the middle exits, so it is no child of the test.
    const testing::ForkedProcess grandchild(sleepUntilKilled, testing::ParentDeath::leavesChild);
    const pid_t pid = grandchild.pid();
    // The middle process has its own copy of memory after the fork, so the grandchild's pid
    // reaches the test only through the pipe.
    [[maybe_unused]] auto w = ::write(pipeFds[1], &pid, sizeof pid);
    ::_exit(0);
    return 0;
  });
  pid_t grandchild = 0;
  ASSERT_EQ(::read(pipeFds[0], &grandchild, sizeof grandchild),
            static_cast<ssize_t>(sizeof grandchild));
  // Reaping the middle first leaves the grandchild orphaned before the watch is created.
  middle.wait(10s);
  UpdateParentExitObservation watch(grandchild);
  // The grandchild is still sleeping, so the short deadline has to run out and give false.
  EXPECT_FALSE(watch.wait(Clock::now() + 200ms, [] {}));
  ::kill(grandchild, SIGKILL);
  EXPECT_TRUE(watch.wait(Clock::now() + 30s, [] {}));
  ::close(pipeFds[0]);
  ::close(pipeFds[1]);
}

// The process is gone before the watch is made. Still, the check runs exactly once before `wait`
// reports the exit.
TEST(ParentExitObservationTest, ReapedProcessIsExitedAfterOneCheck) {
  testing::ForkedProcess child(sleepUntilKilled);
  child.kill();
  UpdateParentExitObservation watch(child.pid());
  int checks = 0;
  EXPECT_TRUE(watch.wait(Clock::now() + 30s, [&] { ++checks; }));
  EXPECT_EQ(checks, 1);
}

// With a 1 s deadline and a live process, `wait` must not return early and must not overrun by
// much. The 9 to 12 checks it expects mean roughly one check per tenth of a second.
TEST(ParentExitObservationTest, DeadlineEndsTheWaitAfterAboutTenChecks) {
  testing::ForkedProcess child(sleepUntilKilled);
  UpdateParentExitObservation watch(child.pid());
  int checks = 0;
  const auto started = Clock::now();
  EXPECT_FALSE(watch.wait(started + 1s, [&] { ++checks; }));
  const auto waited = Clock::now() - started;
  EXPECT_GE(waited, 1s);
  EXPECT_LT(waited, 3s);
  EXPECT_GE(checks, 9);
  EXPECT_LE(checks, 12);
}

// An exception from the check leaves `wait` as it is. For a process that has already exited, this
// shows the check runs before the exit is reported.
TEST(ParentExitObservationTest, ThrowingCheckEndsTheWaitAtOnceEvenForAnExitedProcess) {
  testing::ForkedProcess child(sleepUntilKilled);
  child.kill();
  UpdateParentExitObservation gone(child.pid());
  EXPECT_THROW(gone.wait(Clock::now() + 30s, [] { throw std::runtime_error("cancelled"); }),
               std::runtime_error);
  testing::ForkedProcess running(sleepUntilKilled);
  UpdateParentExitObservation live(running.pid());
  const auto started = Clock::now();
  EXPECT_THROW(live.wait(started + 30s, [] { throw std::runtime_error("cancelled"); }),
               std::runtime_error);
  // For a live process, the throw ends the wait long before the 30 s deadline.
  EXPECT_LT(Clock::now() - started, 1s);
}

// For `kill` and `waitpid`, pid 0 and -1 name groups of processes rather than one process. The
// constructor rejects both with an `UpdateFailure`.
TEST(ParentExitObservationTest, PidBelowOneIsAnInvalidHandoff) {
  for (const pid_t pid : {0, -1}) {
    try {
      UpdateParentExitObservation watch(pid);
      // This is reached only when the constructor accepted the pid.
      FAIL() << pid;
    } catch (const UpdateFailure& failure) {
      EXPECT_EQ(failure.message(), "The application restart handoff is invalid.");
    }
  }
}

// Each test gets a root directory of its own, mode 0700, inside a temporary tree. It also gets
// locations built for the effective user.
class CommittedMarkerTest : public ::testing::Test {
 public:
  void SetUp() override {
    locations_ = test::testLocations(tree_.path(), ::geteuid(), std::nullopt);
    std::filesystem::create_directories(root_);
    ::chmod(root_.c_str(), 0700);
  }
  // The default 0600 gives an owner-only file, which is what the "exact pid" case needs to count
  // as committed.
  void writeMarker(const std::string& content, mode_t mode = 0600) {
    test::writeFile(root_ / "Committed", content, mode);
  }

  TemporaryDirectory tree_;
  UpdateLocations locations_;
  // `tree_` is declared before this member, so its path is already valid when `root_` is
  // initialized.
  std::filesystem::path root_ = tree_.path() / "OrlithUpdate-1";
};

TEST_F(CommittedMarkerTest, OnlyAPrivateSingleLinkFileWithTheExactPidCommits) {
  struct Case {
    const char* name;
    std::function<void(CommittedMarkerTest&)> make;
    bool committed;
  };
  // Each case builds the marker in its own way, and `committed` is the result `isCommitted` must
  // give for pid 4242. The "trailing newline" and "another pid" cases show that only the exact
  // text of the pid matches.
  const std::vector<Case> cases = {
      {"exact pid", [](auto& t) { t.writeMarker("4242"); }, true},
      {"symbolic link",
       [](auto& t) {
         test::writeFile(t.root_ / "target", "4242", 0600);
         std::filesystem::create_symlink(t.root_ / "target", t.root_ / "Committed");
       },
       false},
      {"second hard link",
       [](auto& t) {
         t.writeMarker("4242");
         std::filesystem::create_hard_link(t.root_ / "Committed", t.root_ / "copy");
       },
       false},
      {"group-writable", [](auto& t) { t.writeMarker("4242", 0620); }, false},
      {"empty", [](auto& t) { t.writeMarker(""); }, false},
      {"trailing newline", [](auto& t) { t.writeMarker("4242\n"); }, false},
      {"another pid", [](auto& t) { t.writeMarker("4243"); }, false},
      {"another owner",
       [](auto& t) {
         t.writeMarker("4242");
         // Only root can hand the file to uid 65534. Without root, the file stays the test's own
         // and is just as valid as the "exact pid" case, which is why the expected value depends
         // on `geteuid()`.
         if (::geteuid() == 0) {
           ASSERT_EQ(::chown((t.root_ / "Committed").c_str(), 65534, 65534), 0);
         }
       },
       ::geteuid() != 0},
  };
  for (const Case& c : cases) {
    // Starting each case from an empty root keeps a link or copy left by an earlier case from
    // affecting the result.
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
    c.make(*this);
    EXPECT_EQ(UpdateCancellationAuthorization::isCommitted(root_, 4242, locations_), c.committed)
        << c.name;
  }
}

TEST_F(CommittedMarkerTest, RevokeWithdrawsTheMarkerForEveryPid) {
  writeMarker("4242");
  UpdateCancellationAuthorization::revokeCommitted(root_, locations_);
  EXPECT_FALSE(std::filesystem::exists(root_ / "Committed"));
  EXPECT_FALSE(UpdateCancellationAuthorization::isCommitted(root_, 4242, locations_));
}

// Revoking is a no-op without error both when the marker is absent and when the whole root is
// absent.
TEST_F(CommittedMarkerTest, RevokeOfAMissingRootOrMarkerSucceeds) {
  EXPECT_NO_THROW(UpdateCancellationAuthorization::revokeCommitted(root_, locations_));
  EXPECT_NO_THROW(UpdateCancellationAuthorization::revokeCommitted(tree_.path() / "OrlithUpdate-2",
                                                                   locations_));
}

// A root reached through a directory symlink is refused, and the real marker behind the link stays
// in place.
TEST_F(CommittedMarkerTest, RevokeThroughALinkedRootFails) {
  writeMarker("4242");
  std::filesystem::create_directory_symlink(root_, tree_.path() / "OrlithUpdate-link");
  EXPECT_THROW(UpdateCancellationAuthorization::revokeCommitted(tree_.path() / "OrlithUpdate-link",
                                                                locations_),
               UpdateFailure);
  EXPECT_TRUE(std::filesystem::exists(root_ / "Committed"));
}

// This has the shape of `unlinkat(dirfd, path, flags)` and always fails with `EBUSY`. That makes
// `revokeCommitted` take its path for a marker it cannot remove.
int refuseUnlink(int, const char*, int) {
  errno = EBUSY;
  return -1;
}

// When removal fails, the marker is cut to zero bytes, so it no longer commits any pid.
TEST_F(CommittedMarkerTest, MarkerThatCannotBeRemovedIsEmptiedInPlace) {
  writeMarker("4242");
  UpdateCancellationAuthorization::revokeCommitted(root_, locations_, refuseUnlink);
  EXPECT_EQ(std::filesystem::file_size(root_ / "Committed"), 0u);
  EXPECT_FALSE(UpdateCancellationAuthorization::isCommitted(root_, 4242, locations_));

  std::filesystem::remove(root_ / "Committed");
  writeMarker("4242");
  // With a second hard link, emptying the marker would also empty "copy", since both names share
  // one file. Revoke throws instead and leaves both names with "4242".
  std::filesystem::create_hard_link(root_ / "Committed", root_ / "copy");
  try {
    UpdateCancellationAuthorization::revokeCommitted(root_, locations_, refuseUnlink);
    FAIL() << "a shared marker was emptied";
  } catch (const UpdateFailure& failure) {
    EXPECT_EQ(failure.message(), UpdateCancellationAuthorization::kFailureMessage);
  }
  EXPECT_EQ(test::readFile(root_ / "copy"), "4242");
}

}  // namespace
}  // namespace orlith
