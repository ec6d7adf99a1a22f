// The UI test program's one desktop services object and one web network session, as the app's
// composition root makes one of each per process: a second preferences object on the same file
// would lose writes, and the engine's cache model is the process's.
#pragma once

#include "workspace/surface/gtk/DesktopSurfaceServices.h"
#include "workspace/surface/gtk/WorkspaceNetworkSession.h"

namespace orlith::testing {

// Each made on first use on the main thread, with the test's own XDG folders.
DesktopSurfaceServices& desktopServices();
WorkspaceNetworkSession& networkSession();

}  // namespace orlith::testing
