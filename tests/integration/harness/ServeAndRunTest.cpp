// The script behind scripts/run, on stand-in apps in a test tree: once no copy runs, it ends with
// the status of the copy it started, 128 + the signal when a signal ended that copy, whatever a
// copy it handed over to does.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "support/ForkedProcess.h"
#include "support/ProcessTable.h"
#include "support/TemporaryDirectory.h"
#include "support/TestTimeBudget.h"

namespace orlith {
namespace {

using namespace std::chrono_literals;

class ServeAndRun : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_ = folder_.path();
    std::ofstream(tree_ / "orlith-update-test-tree").flush();
    bundle_ = tree_ / "home/Downloads/Orlith.app";
    std::filesystem::create_directories(bundle_ / "Contents/MacOS");
    std::filesystem::create_directories(tree_ / "release");
    // An installed copy, as the script finds copies: by the program's place. The system
    // Applications folder is one the script watches for root too.
    installed_ = tree_ / "opt/Applications/Orlith.app/Contents/MacOS/Orlith";
    std::filesystem::create_directories(installed_.parent_path());
    std::filesystem::copy_file("/bin/bash", installed_);
  }

  void TearDown() override {
    for (pid_t pid : installedCopies())
      ::kill(pid, SIGKILL);
  }

  std::vector<pid_t> installedCopies() const {
    return testing::processesRunning(
        [&](const std::filesystem::path& program) { return program == installed_; });
  }

  // The started copy: a shell script of `body`.
  void startedCopyRuns(const std::string& body) {
    const std::filesystem::path program = bundle_ / "Contents/MacOS/Orlith";
    std::ofstream(program) << "#!/bin/bash\n" << body << '\n';
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  }

  // A line of the started copy that starts the installed copy running `body` and waits until it
  // runs as that program, as a hand-over does.
  std::string handOver(const std::string& body) const {
    const std::string started = (tree_ / "installed-started").string();
    return "'" + installed_.string() + "' -c ': > \"" + started + "\"; " + body + "' &\n" +
           "for _ in $(seq 200); do [ -e '" + started + "' ] && break; sleep 0.05; done";
  }

  // The script's exit code; none when it did not end in time.
  std::optional<int> runScript() {
    const std::string script = ORLITH_SOURCE_DIR "/scripts/lib/serve-and-run";
    const std::string bundle = bundle_.string();
    const std::string release = (tree_ / "release").string();
    testing::ForkedProcess run([&] {
      // As from a person's terminal, whatever this test's runner blocks.
      sigset_t none;
      ::sigemptyset(&none);
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      // A crashing copy leaves no core file behind.
      const rlimit noCore{0, 0};
      ::setrlimit(RLIMIT_CORE, &noCore);
      ::execl(script.c_str(), script.c_str(), ORLITH_BINARY_DIR, bundle.c_str(), release.c_str(),
              static_cast<char*>(nullptr));
      return 127;
    });
    return run.wait(testing::boundedByTestTime(30s));
  }

  TemporaryDirectory folder_;
  std::filesystem::path tree_;
  std::filesystem::path bundle_;
  std::filesystem::path installed_;
};

TEST_F(ServeAndRun, EndsWithTheStatusOfTheCopyItStarted) {
  const struct {
    const char* copy;
    const char* body;
    int status;
  } cases[] = {
      {"quits", "exit 0", 0},
      {"fails", "exit 3", 3},
      {"crashes", "kill -SEGV $$", 128 + SIGSEGV},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("the copy ") + c.copy);
    startedCopyRuns(c.body);
    EXPECT_EQ(runScript(), c.status);
  }
}

// The started copy hands over to the installed copy and ends, and the installed copy runs on: the
// script waits for it, and ends with the started copy's status, not its.
TEST_F(ServeAndRun, EndsWithTheStartedCopysStatusAfterTheCopyItHandedOverTo) {
  const struct {
    const char* copy;
    const char* started;
    const char* installed;
    int status;
  } cases[] = {
      {"quits while the installed copy crashes later", "exit 0", "sleep 1; kill -SEGV $$", 0},
      {"crashes while the installed copy quits later", "kill -SEGV $$", "sleep 1; exit 0",
       128 + SIGSEGV},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("the started copy ") + c.copy);
    std::filesystem::remove(tree_ / "installed-started");
    startedCopyRuns(handOver(c.installed) + "\n" + c.started);
    EXPECT_EQ(runScript(), c.status);
    EXPECT_TRUE(std::filesystem::exists(tree_ / "installed-started"))
        << "the installed copy did not start";
    EXPECT_TRUE(installedCopies().empty()) << "the script ended before the installed copy";
  }
}

}  // namespace
}  // namespace orlith
