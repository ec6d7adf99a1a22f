// A private D-Bus session daemon for one test.
#include "support/PrivateSessionBus.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>

#include "support/MainLoopWait.h"
#include "support/TestTimeBudget.h"

namespace orlith::testing {
namespace {

// Runs in the child between fork and exec; it sets a parent-death signal, so the daemon is killed
// if the test process dies without running the destructor.
void dieWithParent(gpointer) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
}

}  // namespace

// `folder_` is built before this body runs, so its path already exists.
PrivateSessionBus::PrivateSessionBus() {
  const auto root = folder_.path();
  for (const char* name :
       {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
    const auto path = root / name;
    std::filesystem::create_directories(path);
    // Mode replaced with 0700 (owner only), which XDG_RUNTIME_DIR requires.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    environment_.push_back(std::string(name) + "=" + path.string());
  }
  // A prompter would start an accessibility bus of its own, which outlives this one.
  environment_.push_back("NO_AT_BRIDGE=1");
  environment_.push_back("GTK_A11Y=none");
  // The socket lives inside the private folder, so parallel tests never share a bus.
  const std::string address = "unix:path=" + (root / "bus").string();
  environment_.push_back("DBUS_SESSION_BUS_ADDRESS=" + address);

  gchar** envp = g_get_environ();
  for (const std::string& entry : environment_) {
    const auto equals = entry.find('=');
    envp =
        g_environ_setenv(envp, entry.substr(0, equals).c_str(), entry.c_str() + equals + 1, TRUE);
  }
  const std::string addressFlag = "--address=" + address;
  // `--nofork` keeps the daemon as the spawned process itself, so `daemon_` is the pid that kill
  // and waitpid act on.
  const gchar* argv[] = {"dbus-daemon", "--session", "--nofork", addressFlag.c_str(), nullptr};
  GError* error = nullptr;
  // DO_NOT_REAP leaves the exit status for the destructor's waitpid.
  const gboolean spawned =
      g_spawn_async(nullptr, const_cast<gchar**>(argv), envp,
                    static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                                             G_SPAWN_STDOUT_TO_DEV_NULL),
                    &dieWithParent, nullptr, &daemon_, &error);
  g_strfreev(envp);
  if (!spawned) {
    const std::string message = error->message;
    g_error_free(error);
    throw std::runtime_error("dbus-daemon: " + message);
  }
  const auto socket = root / "bus";
  // The socket file appearing is taken as the daemon listening; the wait is also capped by the
  // test's time budget.
  if (!spinUntil([&] { return std::filesystem::exists(socket); }, std::chrono::seconds(10))) {
    ::kill(daemon_, SIGKILL);
    ::waitpid(daemon_, nullptr, 0);
    // A throwing constructor runs no destructor, so the daemon is killed and reaped here first.
    throw std::runtime_error("dbus-daemon did not listen in time");
  }
}

// Blocks until the daemon has exited, so nothing of this bus is left when the folder is removed.
PrivateSessionBus::~PrivateSessionBus() {
  // The daemon's services end when their bus does.
  ::kill(daemon_, SIGTERM);
  ::waitpid(daemon_, nullptr, 0);
}

}  // namespace orlith::testing
