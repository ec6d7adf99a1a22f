// The stand-in a test starts: it ends with the process that started it, however that ends, and
// a port someone else listens on, even one shared with SO_REUSEPORT as a stale stand-in shared
// it, is a failure at once that names the port and who holds it.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "support/HoldingChild.h"
#include "support/MainLoopWait.h"
#include "support/ProcessTable.h"
#include "support/StandinProcess.h"

namespace orlith {
namespace {

using namespace std::chrono_literals;

TEST(StandinProcess, EndsWhenItsStarterIsKilled) {
  testing::HoldingChild starter([] {
    // Held until the starter is killed.
    static std::optional<testing::StandinProcess> standin;
    standin.emplace(ORLITH_STANDIN_PATH, ORLITH_DEV_DIR);
    return std::to_string(standin->port());
  });
  const int port = std::atoi(starter.report().c_str());
  ASSERT_GT(port, 0) << starter.report();
  ASSERT_TRUE(testing::acceptsConnections(port));
  starter.kill();
  EXPECT_TRUE(testing::spinUntil([&] { return !testing::acceptsConnections(port); }, 5s))
      << "the stand-in still listens on " << port;
}

enum class Sharing { none, reusePort };

class StandinOnATakenPort : public ::testing::TestWithParam<Sharing> {};

TEST_P(StandinOnATakenPort, FailsAtOnceNamingThePortAndItsHolder) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int yes = 1;
  if (GetParam() == Sharing::reusePort)
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEPORT, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 4), 0);
  socklen_t length = sizeof address;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  const std::string port = std::to_string(ntohs(address.sin_port));

  const auto started = std::chrono::steady_clock::now();
  try {
    testing::StandinProcess standin(ORLITH_STANDIN_PATH, ORLITH_DEV_DIR, 15s, {"--port", port});
    ADD_FAILURE() << "the stand-in listens beside another listener on " << port;
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()), "orlith-standin: cannot listen on 127.0.0.1:" + port +
                                             ": the port is in use by process " +
                                             std::to_string(::getpid()) + " (" +
                                             testing::processName(::getpid()) + ")");
  }
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
  ::close(listener);
}

INSTANTIATE_TEST_SUITE_P(Listeners, StandinOnATakenPort,
                         ::testing::Values(Sharing::none, Sharing::reusePort),
                         [](const auto& info) {
                           return std::string(info.param == Sharing::none ? "Plain" : "ReusePort");
                         });

}  // namespace
}  // namespace orlith
