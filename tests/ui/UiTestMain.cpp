// Test entry for toolkit tests: GTK and gtkmm are initialised once, before any test runs.
#include <gmock/gmock.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include <glib.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "UiHarness.h"
#include "support/TemporaryDirectory.h"

#include "platform/glib/GlibMainQueue.h"
#include "workspace/surface/gtk/WebProcessExtensions.h"

int main(int argc, char** argv) {
  testing::InitGoogleMock(&argc, argv);
  // The build lists the tests without a display.
  if (GTEST_FLAG_GET(list_tests))
    return RUN_ALL_TESTS();
  // Each test runs in a process of its own; its preferences, web data and caches are its own
  // too, so tests that run side by side share no session flag, tab record or cookie database.
  // Before anything asks GLib for these folders: it keeps the first answer.
  // Inside the home folder, as an account's own Downloads folder is.
  const char* home = std::getenv("HOME");
  const orlith::TemporaryDirectory folder(std::filesystem::path(home && *home ? home : "/tmp"));
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
    const std::filesystem::path path = folder.path() / name;
    std::filesystem::create_directories(path);
    setenv(name, path.c_str(), 1);
  }
  // A Downloads folder of its own too: without one named, the desktop's rule falls back to the
  // account's.
  const std::filesystem::path downloads = folder.path() / "Downloads";
  std::filesystem::create_directories(downloads);
  std::ofstream(folder.path() / "XDG_CONFIG_HOME/user-dirs.dirs")
      << "XDG_DOWNLOAD_DIR=\"" << downloads.string() << "\"\n";
  // The test accessibility backend lets tests read roles and states without a bus of its own.
  setenv("GTK_A11Y", "test", 1);
  gtk_init();
  Gtk::init_gtkmm_internals();
  orlith::testing::applyTestSettings();
  // Before any test makes a web view: the engine takes sandbox paths only before its first one.
  orlith::WebProcessExtensions::install(ORLITH_BUNDLE_DIR "/Contents/Resources/web-extensions");
  orlith::GlibMainQueue mainQueue;
  orlith::MainQueue::Installation installation(mainQueue);
  return RUN_ALL_TESTS();
}
