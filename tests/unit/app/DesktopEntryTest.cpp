// The desktop entry's text and when it is written.
#include <gmock/gmock.h>

#include "app/AutostartEntry.h"
#include "app/DesktopEntry.h"

namespace orlith {
namespace {

// Each path carries spaces, quotes, shell characters or a percent sign, and reading the Exec value
// back must give the same path.
TEST(DesktopEntry, QuotesTheProgramSoItReadsBackExactly) {
  const char* programs[] = {
      "/home/ann/Applications/Orlith.app/Contents/MacOS/Orlith",
      "/home/ann/My Apps/Orlith \"beta\".app/Contents/MacOS/Orlith",
      "/tmp/a$b`c\\d%u/Orlith",
  };
  for (const char* program : programs) {
    const std::string text = DesktopEntry::text("com.tolvik.orlith.mac", program);
    EXPECT_EQ(DesktopEntry::execProgram(text), std::filesystem::path(program)) << text;
    EXPECT_THAT(text, ::testing::HasSubstr("MimeType=x-scheme-handler/orlith;\n"));
    EXPECT_THAT(text, ::testing::HasSubstr("StartupWMClass=com.tolvik.orlith.mac\n"));
    EXPECT_THAT(text, ::testing::HasSubstr("Icon=com.tolvik.orlith.mac\n"));
    // Every Exec line ends with the closing quote of the program followed by the %u code that
    // receives the link.
    EXPECT_THAT(text, ::testing::HasSubstr("\" %u\n"));
  }
  // Inside quotes a literal percent is doubled: "/a b/%u" becomes "/a b/%%u", so the %u stays part
  // of the path instead of being expanded.
  EXPECT_EQ(DesktopEntry::quotedExecArgument("/a b/%u"), "\"/a b/%%u\"");
}

// A plain path starts with the quoted program; one with a percent sign is started as "/bin/sh -c"
// running exec "$0" "$@", with the program passed as $0 and its percent doubled, as
// "/home/ann/100%% sure/" shows.
TEST(DesktopEntry, AProgramWithAPercentSignIsStartedThroughTheShell) {
  const struct {
    const char* program;
    const char* start;
  } cases[] = {
      {"/opt/Orlith.app/Contents/MacOS/Orlith", "\"/opt/"},
      {"/home/ann/100% sure/Orlith",
       "/bin/sh -c \"exec \\\"\\$0\\\" \\\"\\$@\\\"\" \"/home/ann/100%% sure/"},
      {"/home/ann/a=b %u $x/Orlith", "/bin/sh -c "},
  };
  for (const auto& c : cases) {
    const std::string line = DesktopEntry::execLine(c.program, "%u");
    EXPECT_TRUE(line.starts_with(c.start)) << line;
    EXPECT_TRUE(line.ends_with(" %u")) << line;
    // The program must come back from either form, with the %u code and with none.
    EXPECT_EQ(DesktopEntry::programOfExecLine(line), std::filesystem::path(c.program)) << line;
    EXPECT_EQ(DesktopEntry::programOfExecLine(DesktopEntry::execLine(c.program)),
              std::filesystem::path(c.program));
  }
  // A leading unquoted word is taken as is; "%%" reads as one percent; a %u inside the program or
  // a leading %k gives no program; a shell running any other script, or the wrapper with no
  // program after it, gives /bin/sh; an unterminated quote or empty line gives none.
  const std::pair<const char*, std::optional<std::filesystem::path>> parsed[] = {
      {"/usr/bin/orlith %u", "/usr/bin/orlith"},
      {"\"/a b/100%%\"", "/a b/100%"},
      {"/a/%u", std::nullopt},
      {"/bin/sh -c \"other script\" /a/b", "/bin/sh"},
      {"/bin/sh -c \"exec \\\"$0\\\" \\\"$@\\\"\"", "/bin/sh"},
      // Codes are expanded on the value as written, before quotes are taken apart: one beside a
      // quote takes the quote with it, as it does when the desktop starts the program.
      {"\"/opt/x%\"%\"/Orlith\"", "/opt/x/Orlith"},
      {"'/opt/50%'%'u'/Orlith", "/opt/50u/Orlith"},
      {"/opt/Orlith%", "/opt/Orlith%"},
      {"%k /opt/Orlith", std::nullopt},
      {"\"unterminated", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [exec, program] : parsed)
    EXPECT_EQ(DesktopEntry::programOfExecLine(exec), program) << exec;
}

// Fields are in the order desktop, hidden, enabled, Exec; the entry counts as on only when the
// desktop accepts it, it is neither hidden nor disabled, and its Exec names this program.
TEST(AutostartEntry, CountsAsOnOnlyWhenTheDesktopStartsThisProgramWithIt) {
  const std::filesystem::path program = "/opt/Orlith.app/Contents/MacOS/Orlith";
  const std::string ours = DesktopEntry::execLine(program);
  using Desktop = AutostartEntry::Desktop;
  constexpr LoginItemState off = LoginItemState::notRegistered;
  constexpr LoginItemState on = LoginItemState::enabled;
  const struct {
    const char* name;
    std::optional<AutostartEntry> entry;
    LoginItemState status;
  } cases[] = {
      {"none", std::nullopt, off},
      {"ours", AutostartEntry{Desktop::accepts, false, true, ours}, on},
      {"refused by the desktop", AutostartEntry{Desktop::refuses, false, true, ours}, off},
      {"hidden", AutostartEntry{Desktop::accepts, true, true, ours}, off},
      {"disabled", AutostartEntry{Desktop::accepts, false, false, ours}, off},
      {"no Exec", AutostartEntry{Desktop::accepts, false, true, std::nullopt}, off},
      {"another program", AutostartEntry{Desktop::accepts, false, true, "/usr/bin/other"}, off},
  };
  for (const auto& c : cases)
    EXPECT_EQ(AutostartEntry::status(c.entry, program), c.status) << c.name;
  // The desktop drops a quote with the unknown code beside it: this entry starts /opt/x/Orlith.
  const AutostartEntry beside{Desktop::accepts, false, true, "\"/opt/x%\"%\"/Orlith\""};
  // The literal path with x% does not match, because after the codes are dropped the entry names
  // /opt/x/Orlith.
  EXPECT_EQ(AutostartEntry::status(beside, "/opt/x%/Orlith"), off);
  EXPECT_EQ(AutostartEntry::status(beside, "/opt/x/Orlith"), on);
}

// An entry is rewritten when absent, refused, without a usable Exec, or naming another copy whose
// program is gone; another copy's entry is kept while its program exists unless this copy sits in
// the applications folder.
TEST(DesktopEntry, IsWrittenWhenMissingMovedUnreadableOrClaimedByAnInstalledCopy) {
  using Location = DesktopEntry::ProgramLocation;
  using Desktop = DesktopEntry::Desktop;
  const std::filesystem::path here = "/opt/Applications/Orlith.app/Contents/MacOS/Orlith";
  const std::string ours = DesktopEntry::text("com.tolvik.orlith.mac", here);
  const std::string other = DesktopEntry::text(
      "com.tolvik.orlith.mac", "/home/ann/Downloads/Orlith.app/Contents/MacOS/Orlith");
  // The quoted Exec line that text() writes for here, used to build entries by hand.
  const std::string current = "Exec=\"" + here.string() + "\" %u\n";
  enum class Programs { exist, areGone };
  struct Case {
    const char* name;
    std::optional<std::string> existing;
    Desktop desktop;
    Location location;
    Programs programs;
    bool write;
  } cases[] = {
      {"none yet", std::nullopt, Desktop::accepts, Location::elsewhere, Programs::exist, true},
      {"another copy's, moved away", other, Desktop::accepts, Location::elsewhere,
       Programs::areGone, true},
      {"another copy's", other, Desktop::accepts, Location::elsewhere, Programs::exist, false},
      {"another copy's, this one installed", other, Desktop::accepts, Location::applicationsFolder,
       Programs::exist, true},
      {"ours", ours, Desktop::accepts, Location::applicationsFolder, Programs::exist, false},
      {"ours, refused by the desktop", ours, Desktop::refuses, Location::elsewhere, Programs::exist,
       true},
      {"no Exec", "[Desktop Entry]\nName=Orlith\n", Desktop::accepts, Location::elsewhere,
       Programs::exist, true},
      {"the current line", "[Desktop Entry]\n" + current, Desktop::accepts, Location::elsewhere,
       Programs::exist, false},
      {"an earlier, unquoted line", "[Desktop Entry]\nExec=" + here.string() + " %u\n",
       Desktop::accepts, Location::elsewhere, Programs::exist, true},
      // GLib takes the last of two keys, as the desktop does.
      {"an earlier line as a second Exec key", ours + "Exec=" + here.string() + " %u\n",
       Desktop::accepts, Location::elsewhere, Programs::exist, true},
      {"a line GLib refuses", "[Desktop Entry]\n" + current + "not a key\n", Desktop::accepts,
       Location::elsewhere, Programs::exist, true},
      {"ours only in another group", "[Other]\n" + current + "[Desktop Entry]\nName=Orlith\n",
       Desktop::accepts, Location::elsewhere, Programs::exist, true},
  };
  // existing is built only when a case has text, and the existence check gives the same answer for
  // any path.
  for (const Case& c : cases) {
    std::optional<DesktopEntry::Existing> existing;
    if (c.existing)
      existing = DesktopEntry::Existing{*c.existing, c.desktop};
    EXPECT_EQ(DesktopEntry::needsWriting(
                  existing, here, c.location,
                  [&](const std::filesystem::path&) { return c.programs == Programs::exist; }),
              c.write)
        << c.name;
  }
  // The entry an earlier version wrote for a path with a percent sign, which the desktop refuses.
  const std::filesystem::path percent = "/home/ann/100%/Orlith.app/Contents/MacOS/Orlith";
  auto exists = [](const std::filesystem::path&) { return true; };
  // Rewritten because that older quoted %% line is refused, while the text text() now writes for
  // the same path is left alone.
  EXPECT_TRUE(DesktopEntry::needsWriting(
      DesktopEntry::Existing{
          "[Desktop Entry]\nExec=\"/home/ann/100%%/Orlith.app/Contents/MacOS/Orlith\" %u\n"},
      percent, Location::elsewhere, exists));
  EXPECT_FALSE(DesktopEntry::needsWriting(
      DesktopEntry::Existing{DesktopEntry::text("com.tolvik.orlith.mac", percent)}, percent,
      Location::elsewhere, exists));
}

}  // namespace
}  // namespace orlith
