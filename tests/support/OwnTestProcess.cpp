// Tests of this program in processes of their own.
#include "support/OwnTestProcess.h"

#include <glib.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include "support/ProcessTable.h"
#include "support/TestTimeBudget.h"

namespace orlith::testing {

// The child runs this same test binary with only the filtered tests, so a test can re-enter itself
// in a clean process; each `environment` entry is split at its first '=' and overrides any
// inherited variable of that name.
int runOwnTest(const std::string& filter, const std::vector<std::string>& environment,
               std::chrono::milliseconds timeout) {
  const std::string program = ownProgram();
  const std::string filterFlag = "--gtest_filter=" + filter;
  const gchar* argv[] = {program.c_str(), filterFlag.c_str(), "--gtest_also_run_disabled_tests",
                         nullptr};
  gchar** envp = g_get_environ();
  for (const std::string& entry : environment) {
    const auto equals = entry.find('=');
    envp =
        g_environ_setenv(envp, entry.substr(0, equals).c_str(), entry.c_str() + equals + 1, TRUE);
  }
  GPid child = 0;
  GError* error = nullptr;
  // No path search: `program` is the absolute target of /proc/self/exe. The child setup runs in
  // the child before exec and asks for SIGKILL when its parent goes, so a crashed test run leaves
  // no child behind.
  const gboolean spawned = g_spawn_async(
      nullptr, const_cast<gchar**>(argv), envp, G_SPAWN_DO_NOT_REAP_CHILD,
      [](gpointer) { ::prctl(PR_SET_PDEATHSIG, SIGKILL); }, nullptr, &child, &error);
  g_strfreev(envp);
  if (!spawned) {
    g_error_free(error);
    return -1;
  }
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + boundedByTestTime(timeout);
  // WNOHANG polling every 20 ms keeps the deadline checked while the child runs; a timed-out child
  // is killed and reaped before returning.
  while (::waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return -1;
    }
    g_usleep(20'000);
  }
  // A child ended by a signal counts as -1, the same as a time-out.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace orlith::testing
