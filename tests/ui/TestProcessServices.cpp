// Made once per test program, as the app makes them once per process.
#include "TestProcessServices.h"

namespace orlith::testing {

DesktopSurfaceServices& desktopServices() {
  static DesktopSurfaceServices services;
  return services;
}

WorkspaceNetworkSession& networkSession() {
  static WorkspaceNetworkSession session(WorkspaceNetworkSession::userConfiguration());
  return session;
}

}  // namespace orlith::testing
