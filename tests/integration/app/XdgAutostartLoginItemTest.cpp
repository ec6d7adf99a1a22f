// The autostart entry on a temporary folder: written, read back and started through GIO's
// desktop entries, deleted; a folder that cannot take it fails; another program's entry is not
// ours; an entry in a system folder counts until the user's own overrides it.
#include "app/gtk/XdgAutostartLoginItem.h"

#include <gio/gdesktopappinfo.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "RecordingProgram.h"
#include "app/DesktopEntry.h"
#include "app/LoginItemState.h"
#include "platform/glib/GObjectPtr.h"
#include "support/ProcessTable.h"
#include "support/TemporaryDirectory.h"

namespace orlith {
namespace {

using std::filesystem::path;

// The entry's file name everywhere below is this id followed by ".desktop".
constexpr const char* kId = "com.tolvik.orlith.mac";
constexpr LoginItemState kOff = LoginItemState::notRegistered;
constexpr LoginItemState kOn = LoginItemState::enabled;

// Writes a minimal entry GIO accepts (the group, Type and Name), then `body` for Exec and any
// other keys; it creates missing folders and overwrites an existing file.
void writeEntry(const path& file, const std::string& body) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file) << "[Desktop Entry]\nType=Application\nName=Orlith\n" << body;
}

// An executable that does nothing, so that GIO, which refuses an entry whose program does not
// exist, loads entries naming it; the permissions are set to exactly owner read, write and
// execute.
path makeProgram(const path& file) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file) << "#!/bin/sh\n";
  std::filesystem::permissions(file, std::filesystem::perms::owner_all);
  return file;
}

TEST(XdgAutostartLoginItem, RegisterWritesAnEntryGioReadsAndUnregisterDeletesIt) {
  TemporaryDirectory temporary;
  // The folder holds a space, double quotes, a dollar sign, backticks and a backslash, each of
  // which an Exec value must quote or escape for programOfExecLine to give the path back.
  const path program = makeProgram(temporary.path() / "bin dir/\"real\" $x`y`\\z/Orlith");
  XdgAutostartLoginItem item(temporary.path() / "config/autostart", kId, program);
  // Before any registration no entry exists, so the status reads off.
  EXPECT_EQ(item.status(), kOff);
  item.registerItem();
  EXPECT_EQ(item.status(), kOn);

  const path entry = temporary.path() / "config/autostart" / (std::string(kId) + ".desktop");
  ASSERT_EQ(item.entryPath(), entry);
  GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(entry.c_str());
  ASSERT_NE(info, nullptr) << "GIO refuses an entry whose program it cannot find";
  EXPECT_STREQ(g_app_info_get_name(G_APP_INFO(info)), "Orlith");
  EXPECT_TRUE(g_desktop_app_info_get_boolean(info, "X-GNOME-Autostart-enabled"));
  // GLib returns a new copy, which is freed below; the info object is a raw pointer here, so it is
  // unreferenced by hand.
  gchar* exec = g_desktop_app_info_get_string(info, "Exec");
  ASSERT_NE(exec, nullptr);
  EXPECT_EQ(DesktopEntry::programOfExecLine(exec), program);
  g_free(exec);
  g_object_unref(info);

  item.unregisterItem();
  EXPECT_FALSE(std::filesystem::exists(entry));
  EXPECT_EQ(item.status(), kOff);
  // A second unregister finds no entry and must not throw.
  item.unregisterItem();  // a missing entry counts as done
}

TEST(XdgAutostartLoginItem, TheDesktopStartsTheProgramWhateverItsPathHolds) {
  // Each name holds something an Exec value treats specially: a percent sign, a "%u" that looks
  // like a field code, a semicolon and hash, or shell quotes and substitutions.
  for (const char* folder : {"100% sure", "50%u off", "a=b;c#d", "it's \"$HOME\" `x`"}) {
    TemporaryDirectory temporary;
    const path log = temporary.path() / "started";
    const path program = testing::makeRecordingProgram(temporary.path() / folder / "Orlith", log);
    XdgAutostartLoginItem item(temporary.path() / "autostart", kId, program);
    item.registerItem();
    EXPECT_EQ(item.status(), kOn) << folder;

    GObjectPtr<GDesktopAppInfo> info(
        g_desktop_app_info_new_from_filename(item.entryPath()->c_str()));
    ASSERT_NE(info, nullptr) << "the desktop refuses the entry of " << folder;
    GError* raw = nullptr;
    // Launched with no files, so the script's log holds only its own path: for "100% sure" that is
    // the program path followed by a single newline.
    ASSERT_TRUE(g_app_info_launch(G_APP_INFO(info.get()), nullptr, nullptr, &raw)) << folder;
    GErrorPtr error(raw);
    EXPECT_EQ(testing::waitForRecord(log, std::chrono::seconds(20)), program.string() + "\n")
        << folder;
  }
}

TEST(XdgAutostartLoginItem, EntriesThatAreNotOursOrNotEnabledReadAsNotRegistered) {
  TemporaryDirectory temporary;
  const path folder = temporary.path() / "autostart";
  const path entry = folder / (std::string(kId) + ".desktop");
  const path program = makeProgram(temporary.path() / "Orlith");
  XdgAutostartLoginItem item(folder, kId, program);
  // The Exec line as the app itself writes it; the cases below add keys to it or replace it.
  const std::string exec = "Exec=" + DesktopEntry::execLine(program) + "\n";
  const struct {
    const char* name;
    std::string body;
    LoginItemState status;
  } cases[] = {
      {"ours", exec, kOn},
      {"ours, unquoted", "Exec=" + program.string() + "\n", kOn},
      {"hidden", exec + "Hidden=true\n", kOff},
      {"disabled", exec + "X-GNOME-Autostart-enabled=false\n", kOff},
      {"another program", "Exec=/usr/bin/other\n", kOff},
      {"a field code", "Exec=" + program.string() + " %u\n", kOn},
      {"no Exec", "", kOff},
      {"not an entry", "garbage without a group", kOff},
  };
  // Where the program's path holds a percent sign, the desktop never loads an entry that
  // names it first, whatever the app's own reading of it says.
  const path percent = makeProgram(temporary.path() / "100%" / "Orlith");
  // The value as written names a "100%%" folder, which expands to the percent program, but its
  // unexpanded first word names a folder that is never made, so the desktop refuses the entry and
  // the status must read off.
  writeEntry(entry, "Exec=\"" + (temporary.path() / "100%%" / "Orlith").string() + "\"\n");
  EXPECT_EQ(XdgAutostartLoginItem(folder, kId, percent).status(), kOff);
  // Every case overwrites the same entry, so each status reflects only that case's body; the first
  // also replaces the percent entry above.
  for (const auto& c : cases) {
    // Written raw, without writeEntry's group line, so the file has no group at all.
    if (std::string(c.name) == "not an entry") {
      std::filesystem::create_directories(folder);
      std::ofstream(entry) << c.body;
    } else {
      writeEntry(entry, c.body);
    }
    EXPECT_EQ(item.status(), c.status) << c.name;
  }
  // With no folder, or one given as a relative path, the item cannot say where its entry lives and
  // reads as unavailable.
  EXPECT_EQ(XdgAutostartLoginItem(std::nullopt, kId, program).status(),
            LoginItemState::unavailable);
  EXPECT_EQ(XdgAutostartLoginItem(path("relative/autostart"), kId, program).status(),
            LoginItemState::unavailable);
}

// A hand-written entry whose Exec has a percent sign beside a quote: the desktop expands the code
// on the value as written and drops the quote with it, and the app names the program it starts.
TEST(XdgAutostartLoginItem, AnExecWithAPercentSignBesideAQuoteNamesTheProgramTheDesktopStarts) {
  TemporaryDirectory temporary;
  const path folder = temporary.path() / "autostart";
  const path log = temporary.path() / "started";
  const path dir = temporary.path();
  // Traced for the first case: the value is "DIR/x%"%"/Orlith" with DIR the temporary folder;
  // dropping each %" gives "DIR/x/Orlith", while unquoting first gives DIR/x%%/Orlith, whose %%
  // expands to DIR/x%/Orlith.
  const struct {
    std::string exec;
    path started;
    // The program named by the value with its quotes taken off before its codes are expanded.
    path notStarted;
    // The value's first word before expansion, which the desktop requires to exist.
    path lookedUp;
  } cases[] = {
      {"\"" + (dir / "x%\"%\"/Orlith\"").string(), dir / "x/Orlith", dir / "x%/Orlith",
       dir / "x%%/Orlith"},
      {"'" + (dir / "50%'%'u'/Orlith").string(), dir / "50u/Orlith", dir / "50%u/Orlith",
       dir / "50%%u/Orlith"},
  };
  for (const auto& c : cases) {
    // All three are recording programs sharing one log, so its first line tells which one GIO ran;
    // the looked-up one must exist or GIO refuses the entry.
    for (const path& program : {c.started, c.notStarted, c.lookedUp})
      testing::makeRecordingProgram(program, log);
    // Drops the previous case's log so the wait below sees only this launch.
    std::filesystem::remove(log);
    writeEntry(folder / (std::string(kId) + ".desktop"), "Exec=" + c.exec + "\n");
    // The status counts the entry as ours only for the program the desktop actually starts,
    // matching programOfExecLine below.
    EXPECT_EQ(XdgAutostartLoginItem(folder, kId, c.started).status(), kOn) << c.exec;
    EXPECT_EQ(XdgAutostartLoginItem(folder, kId, c.notStarted).status(), kOff) << c.exec;
    EXPECT_EQ(DesktopEntry::programOfExecLine(c.exec), c.started) << c.exec;

    GObjectPtr<GDesktopAppInfo> info(
        g_desktop_app_info_new_from_filename((folder / (std::string(kId) + ".desktop")).c_str()));
    ASSERT_NE(info, nullptr) << c.exec;
    GError* raw = nullptr;
    ASSERT_TRUE(g_app_info_launch(G_APP_INFO(info.get()), nullptr, nullptr, &raw)) << c.exec;
    GErrorPtr error(raw);
    EXPECT_EQ(testing::waitForRecord(log, std::chrono::seconds(20)), c.started.string() + "\n")
        << c.exec;
  }
}

TEST(XdgAutostartLoginItem, AFolderThatCannotTakeTheEntryFails) {
  TemporaryDirectory temporary;
  // A file where the folder should be stops even a privileged user.
  std::ofstream(temporary.path() / "autostart") << "";
  XdgAutostartLoginItem blocked(temporary.path() / "autostart", kId, temporary.path() / "Orlith");
  EXPECT_THROW(blocked.registerItem(), LoginItemError);
  EXPECT_EQ(blocked.status(), kOff);

  // Root ignores folder permissions, so the read-only check only means something for other users.
  if (geteuid() != 0) {
    const path folder = temporary.path() / "read-only";
    std::filesystem::create_directories(folder);
    // Read and search but no write, so the entry cannot be created there.
    std::filesystem::permissions(
        folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    XdgAutostartLoginItem item(folder, kId, temporary.path() / "Orlith");
    EXPECT_THROW(item.registerItem(), LoginItemError);
    EXPECT_EQ(item.status(), kOff);
    // Gives write back so the temporary folder can be removed.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
  }
}

TEST(XdgAutostartLoginItem, ASystemEntryCountsUntilTheUsersOwnOverridesIt) {
  TemporaryDirectory temporary;
  const path program = makeProgram(temporary.path() / "Orlith");
  const path user = temporary.path() / "home/autostart";
  const path first = temporary.path() / "etc-first/autostart";
  const path second = temporary.path() / "etc/autostart";
  const std::string name = std::string(kId) + ".desktop";
  const std::string ours = "Exec=" + DesktopEntry::execLine(program) + "\n";
  const struct {
    const char* name;
    // An absent body means no entry in that folder; the user's folder takes precedence over the
    // first system folder, which takes precedence over the second.
    std::optional<std::string> user, first, second;
    LoginItemState status;
  } cases[] = {
      {"in a system folder", std::nullopt, std::nullopt, ours, kOn},
      {"hidden in the first system folder", std::nullopt, ours + "Hidden=true\n", ours, kOff},
      {"disabled in a system folder", std::nullopt, std::nullopt,
       ours + "X-GNOME-Autostart-enabled=false\n", kOff},
      {"hidden by the user", "Hidden=true\n", std::nullopt, ours, kOff},
      {"the user's starts another program", "Exec=/usr/bin/other\n", std::nullopt, ours, kOff},
      {"the user's is on", ours, ours + "Hidden=true\n", std::nullopt, kOn},
  };
  for (const auto& c : cases) {
    // Clears all three trees so no case sees an earlier case's entries.
    std::filesystem::remove_all(temporary.path() / "home");
    std::filesystem::remove_all(temporary.path() / "etc-first");
    std::filesystem::remove_all(temporary.path() / "etc");
    for (const auto& [folder, body] :
         {std::pair{user, c.user}, std::pair{first, c.first}, std::pair{second, c.second}}) {
      if (body)
        writeEntry(folder / name, *body);
    }
    // The system folders are passed in precedence order, first before second.
    XdgAutostartLoginItem item(user, kId, program, {first, second});
    EXPECT_EQ(item.status(), c.status) << c.name;
  }

  // Switched off, the system's entry is hidden by a user entry and stays as it was.
  std::filesystem::remove_all(temporary.path() / "home");
  std::filesystem::remove_all(temporary.path() / "etc-first");
  writeEntry(second / name, ours);
  XdgAutostartLoginItem item(user, kId, program, {first, second});
  ASSERT_EQ(item.status(), kOn);
  // Switching off with only a system entry writes a hidden entry in the user's folder rather than
  // touching the system one, as the checks below confirm.
  EXPECT_TRUE(setLoginItemEnabled(item, false));
  EXPECT_EQ(item.status(), kOff);
  GObjectPtr<GDesktopAppInfo> hidden(g_desktop_app_info_new_from_filename((user / name).c_str()));
  ASSERT_NE(hidden, nullptr);
  EXPECT_TRUE(g_desktop_app_info_get_is_hidden(hidden.get()));
  EXPECT_TRUE(std::filesystem::exists(second / name));
  // Switching on again must read as on despite the user entry written above.
  EXPECT_TRUE(setLoginItemEnabled(item, true));
  EXPECT_EQ(item.status(), kOn);
}

TEST(XdgAutostartLoginItem, TheCurrentUsersItemReadsTheSystemFoldersOfTheEnvironment) {
  TemporaryDirectory temporary;
  const path system = temporary.path() / "xdg";
  // Set before GLib first reads them in this test's process.
  setenv("XDG_CONFIG_HOME", (temporary.path() / "config").c_str(), 1);
  // The first system folder is never created; the entry goes only in the second.
  setenv("XDG_CONFIG_DIRS", ((temporary.path() / "none").string() + ":" + system.string()).c_str(),
         1);
  XdgAutostartLoginItem item = XdgAutostartLoginItem::forCurrentUser(kId);
  ASSERT_EQ(item.entryPath(),
            temporary.path() / "config/autostart" / (std::string(kId) + ".desktop"))
      << "GLib read the folders before the test set them";
  EXPECT_EQ(item.status(), kOff);
  // The item made for the current user takes the running test program as its own, as the on status
  // after writing this entry shows.
  const path self = testing::ownProgram();
  writeEntry(system / "autostart" / (std::string(kId) + ".desktop"),
             "Exec=" + DesktopEntry::execLine(self) + "\n");
  EXPECT_EQ(item.status(), kOn);
  EXPECT_TRUE(setLoginItemEnabled(item, false));
  EXPECT_EQ(item.status(), kOff);
  // Switching off leaves an entry in the user's folder that hides the system one.
  EXPECT_TRUE(std::filesystem::exists(*item.entryPath()));
}

}  // namespace
}  // namespace orlith
