// The desktop's providers of what a workspace tab uses: clocks and timers on the main loop,
// UUIDs, the preferences file (following other processes' writes), the desktop's appearance and
// its URL handler. The composition root makes one and hands it down.
#pragma once

#include <memory>

#include "base/Clock.h"
#include "base/JsonFilePreferences.h"
#include "base/Uuid.h"
#include "base/appearance/OrlithAppearancePreference.h"
#include "platform/glib/GlibFileWatch.h"
#include "platform/glib/GlibScheduler.h"
#include "workspace/surface/gtk/PortalAppearanceEnvironment.h"

namespace orlith {

class DesktopSurfaceServices {
 public:
  // On the main thread. One per process: a second preferences object on the same file would
  // lose writes.
  DesktopSurfaceServices();
  DesktopSurfaceServices(const DesktopSurfaceServices&) = delete;
  DesktopSurfaceServices& operator=(const DesktopSurfaceServices&) = delete;

  Clock& clock() { return clock_; }
  Scheduler& scheduler() { return scheduler_; }
  UuidSource& uuids() { return uuids_; }
  Preferences& preferences() { return preferences_; }
  AppearanceSettings& appearance() { return appearance_; }
  // Opens `uri` with the desktop's default handler; the result is not awaited.
  static void openExternally(const std::string& uri);

 private:
  SystemClock clock_;
  GlibScheduler scheduler_;
  RandomUuidSource uuids_;
  JsonFilePreferences preferences_;
  // Another process of the same user may write the file too.
  std::unique_ptr<GlibFileWatch> preferencesWatch_;
  PortalAppearanceEnvironment environment_;
  AppearanceSettings appearance_;
};

}  // namespace orlith
