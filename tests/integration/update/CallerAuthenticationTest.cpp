// Caller authentication on real processes: a sealed test program in a fixture app bundle
// connects to a listener in the test, and the checks judge the process behind the socket.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>

#include "base/files/UniqueFd.h"
#include "support/ForkedProcess.h"
#include "support/SealedBundles.h"
#include "support/TemporaryDirectory.h"
#include "update/trust/InstallationSecurity.h"
#include "update/trust/ProcessTable.h"
#include "update/trust/UpdateFailure.h"

namespace orlith {
namespace {

// The single message every refused case below must produce, whatever made the caller invalid.
constexpr const char* kCallerInvalid = "The update caller's signature is invalid.";

// Returns the message of an UpdateFailure thrown by the check, or an empty string when the check
// returns normally; any other exception passes through to the test.
std::string failureOf(const std::function<void()>& check) {
  try {
    check();
  } catch (const UpdateFailure& failure) {
    return failure.message();
  }
  return "";
}

class CallerAuthenticationTest : public ::testing::Test {
 protected:
  // Binds a Unix stream socket in the temporary tree with a backlog of 4; each launched program
  // receives this path as its only argument and connects to it.
  void SetUp() override {
    socketPath_ = tree_.path() / "listener";
    listener_.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, socketPath_.c_str());
    ASSERT_EQ(::bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener_.get(), 4), 0);
  }
  // Drops the ForkedProcess handles here, before the listener and the temporary tree are
  // destroyed.
  void TearDown() override { children_.clear(); }

  // Each folder gets its own copy of the app, built by team_ around the peer program; the unsealed
  // case below removes its signature file.
  std::filesystem::path makeApp(const std::string& folder) {
    const auto app = tree_.path() / folder / "Orlith.app";
    test::BundleSpec spec;
    spec.program = test::readFile(ORLITH_TEST_PEER_PATH);
    team_.makeApplication(app, spec);
    return app;
  }

  // Starts the app's program and accepts its connection.
  std::pair<pid_t, UniqueFd> launch(const std::filesystem::path& app) {
    // The bundle's main program, which the forked child execs with the socket path as its
    // argument.
    const std::string program = (app / "Contents/MacOS/Orlith").string();
    const pid_t child =
        children_
            .emplace_back(std::make_unique<testing::ForkedProcess>([&] {
              ::execl(program.c_str(), program.c_str(), socketPath_.c_str(), nullptr);
              // Reached only when execl fails; 127 is the conventional exit code for a program
              // that could not be run.
              return 127;
            }))
            ->pid();
    // Waits up to 10 s for the program to connect; on timeout it records a failure and returns an
    // empty descriptor instead of blocking in accept.
    pollfd entry{listener_.get(), POLLIN, 0};
    if (::poll(&entry, 1, 10'000) != 1) {
      ADD_FAILURE() << "the peer did not connect";
      return {child, UniqueFd()};
    }
    // SOCK_CLOEXEC keeps the accepted connection out of programs that later forks exec.
    return {child, UniqueFd(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC))};
  }

  TemporaryDirectory tree_;
  test::TestTeam team_;
  std::filesystem::path socketPath_;
  UniqueFd listener_;
  std::vector<std::unique_ptr<testing::ForkedProcess>> children_;
};

TEST_F(CallerAuthenticationTest, SealedCallerIsAcceptedWithItsBundle) {
  const auto app = makeApp("a");
  const auto [pid, connection] = launch(app);
  // The caller is judged by the process at the far end of the accepted connection, with team_'s
  // team as the expected signer.
  const AuthenticatedCaller caller =
      InstallationSecurity::authenticatedCaller(connection.get(), team_.team());
  // The bundle found for that process must be the app path made above, and its pid the forked
  // child's.
  EXPECT_EQ(caller.bundle, app);
  EXPECT_EQ(caller.process.pid(), pid);
  EXPECT_NO_THROW(InstallationSecurity::validateRunningSource(app, caller.process, team_.team()));
  // The architecture reported for the running peer program must be the text "x64".
  EXPECT_EQ(InstallationSecurity::callerArchitecture(pid), "x64");
}

TEST_F(CallerAuthenticationTest, RefusesCallersThatAreNotTheSealedProgram) {
  // Each case spoils an otherwise good launch in one way and picks the team to check against.
  struct Case {
    const char* name;
    // Runs after the program started and before the check.
    std::function<void(const std::filesystem::path& app, pid_t pid)> spoil;
    std::function<UpdateTeam(const test::TestTeam&)> team;
  };
  const auto sameTeam = [](const test::TestTeam& team) { return team.team(); };
  // Built from team_'s id; the second case checks a bundle sealed by team_ against this team
  // instead.
  const test::TestTeam otherKey(team_.id());
  const std::vector<Case> cases = {
      {"unsealed",
       [](const auto& app, pid_t) {
         // Deleting the signature file after launch leaves the running program as it was but its
         // bundle unsealed.
         std::filesystem::remove(app / "Contents/_CodeSignature/CodeSignature");
       },
       sameTeam},
      {"sealed with another key", [](const auto&, pid_t) {},
       [&](const test::TestTeam&) { return otherKey.team(); }},
      {"program renamed over after launch",
       [](const auto& app, pid_t) {
         // An identical copy is renamed over the program: the bytes match, but the path now names
         // a new file, not the one the running process was started from.
         test::writeFile(app / "Contents/MacOS/.replacement", test::readFile(ORLITH_TEST_PEER_PATH),
                         0755);
         std::filesystem::rename(app / "Contents/MacOS/.replacement",
                                 app / "Contents/MacOS/Orlith");
       },
       sameTeam},
      {"killed before the accept",
       [](const auto&, pid_t pid) {
         ::kill(pid, SIGKILL);
         ::waitpid(pid, nullptr, 0);
       },
       sameTeam},
  };
  // Each case gets its own folder, case0 to case3, so no case sees another's spoiled bundle.
  int index = 0;
  for (const Case& c : cases) {
    const auto app = makeApp("case" + std::to_string(index++));
    auto [pid, connection] = launch(app);
    // spoil runs after the connection was accepted, so every change lands between the connect and
    // the check.
    c.spoil(app, pid);
    // The descriptor is captured by value; in the killed case it still refers to a connection
    // whose peer is gone.
    EXPECT_EQ(failureOf([&, fd = connection.get()] {
                InstallationSecurity::authenticatedCaller(fd, c.team(team_));
              }),
              kCallerInvalid)
        << c.name;
  }
}

TEST_F(CallerAuthenticationTest, SecondLiveCopyBlocksTheInstallation) {
  const auto [first, firstConnection] = launch(makeApp("a"));
  const auto [second, secondConnection] = launch(makeApp("b"));
  EXPECT_EQ(failureOf([&] { InstallationSecurity::refuseOtherApplicationInstances(first); }),
            "Close the other running Orlith copy before installing this update.");
  // Other tests may run copies of their own, so the table is asked about these two only: a
  // terminated copy (a zombie, not yet reaped) is no running copy.
  ::kill(second, SIGKILL);
  // WNOWAIT waits for the exit but leaves the child unreaped, so its pid still exists as a zombie
  // while the table is read.
  siginfo_t info{};
  ::waitid(P_PID, static_cast<id_t>(second), &info, WEXITED | WNOWAIT);
  // The table lists this user's processes of the bundle identifier; the zombie must be left out
  // although its pid still exists.
  const auto running = ProcessTable::processesOfBundle("com.tolvik.orlith.mac", ::geteuid());
  EXPECT_NE(std::find(running.begin(), running.end(), first), running.end());
  EXPECT_EQ(std::find(running.begin(), running.end(), second), running.end());
}

TEST_F(CallerAuthenticationTest, TestsScopeTheRunningCopyCheckToTheirOwnTree) {
  const auto [first, firstConnection] = launch(makeApp("mine/a"));
  const auto [other, otherConnection] = launch(makeApp("elsewhere/b"));
  UpdateLocations locations;
  // instanceScope limits the check to copies under tree/mine, so the copy under elsewhere is
  // ignored until a second copy starts inside mine.
  locations.instanceScope = tree_.path() / "mine";
  EXPECT_EQ(
      failureOf([&] { InstallationSecurity::refuseOtherApplicationInstances(first, locations); }),
      "");
  const auto [second, secondConnection] = launch(makeApp("mine/c"));
  EXPECT_EQ(
      failureOf([&] { InstallationSecurity::refuseOtherApplicationInstances(first, locations); }),
      "Close the other running Orlith copy before installing this update.");
}

TEST_F(CallerAuthenticationTest, RunningSourceMustBeTheBundleAtTheGivenPath) {
  const auto app = makeApp("a");
  const auto copy = makeApp("b");
  const auto [pid, connection] = launch(app);
  // Here the check is given the bare pid rather than the pinned process used in the first test.
  EXPECT_NO_THROW(InstallationSecurity::validateRunningSource(app, pid, team_.team()));
  // The same program in another folder does not count: the process must run from the bundle at the
  // given path.
  EXPECT_EQ(
      failureOf([&] { InstallationSecurity::validateRunningSource(copy, pid, team_.team()); }),
      "The application restart handoff is invalid.");
}

}  // namespace
}  // namespace orlith
