#include "app/DesktopEntry.h"

#include <glib.h>

#include <memory>
#include <vector>

namespace orlith {

namespace {

constexpr const char* kGroup = G_KEY_FILE_DESKTOP_GROUP;

// Runs its first argument with the rest: `exec "$0" "$@"`.
constexpr std::string_view kShell = "/bin/sh";
constexpr std::string_view kShellScript = "exec \"$0\" \"$@\"";

// Stands in the expanded value for what a field code gives only at launch (a file or link, the
// entry's icon, name or path): a program that holds it is not one program.
constexpr char kLaunchText = '\x01';

struct StrvFree {
  void operator()(gchar** strings) const { g_strfreev(strings); }
};
struct KeyFileFree {
  void operator()(GKeyFile* file) const { g_key_file_free(file); }
};
using KeyFile = std::unique_ptr<GKeyFile, KeyFileFree>;
struct CharsFree {
  void operator()(gchar* text) const { g_free(text); }
};
using Chars = std::unique_ptr<gchar, CharsFree>;

// Field codes expanded as the desktop launches the value: on the value as written, before it is
// split into words, so a code takes the character after the percent sign with it, a quote
// included. %% is a percent sign; a code the desktop does not know or no longer uses is dropped.
std::string expandedForLaunch(std::string_view exec) {
  constexpr std::string_view kLaunchCodes = "fFuUick";
  std::string out;
  for (std::size_t i = 0; i < exec.size(); ++i) {
    if (exec[i] != '%' || i + 1 == exec.size()) {
      out += exec[i];
      continue;
    }
    const char code = exec[++i];
    if (code == '%')
      out += '%';
    else if (kLaunchCodes.find(code) != std::string_view::npos)
      out += kLaunchText;
  }
  return out;
}

}  // namespace

std::string DesktopEntry::quotedExecArgument(std::string_view argument) {
  std::string quoted = "\"";
  for (char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\')
      quoted += '\\';
    // A field code would be expanded: a literal percent sign is doubled.
    if (c == '%')
      quoted += '%';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

std::string DesktopEntry::text(std::string_view applicationId,
                               const std::filesystem::path& program) {
  const std::string id(applicationId);
  const std::string mimeTypes = std::string(kSchemeMimeType) + ";";
  KeyFile file(g_key_file_new());
  GKeyFile* entry = file.get();
  g_key_file_set_string(entry, kGroup, G_KEY_FILE_DESKTOP_KEY_TYPE,
                        G_KEY_FILE_DESKTOP_TYPE_APPLICATION);
  g_key_file_set_string(entry, kGroup, G_KEY_FILE_DESKTOP_KEY_NAME, "Orlith");
  g_key_file_set_string(entry, kGroup, G_KEY_FILE_DESKTOP_KEY_COMMENT, "The Orlith workspace");
  g_key_file_set_string(entry, kGroup, G_KEY_FILE_DESKTOP_KEY_EXEC,
                        execLine(program, "%u").c_str());
  g_key_file_set_string(entry, kGroup, G_KEY_FILE_DESKTOP_KEY_ICON, id.c_str());
  g_key_file_set_string(entry, kGroup, G_KEY_FILE_DESKTOP_KEY_STARTUP_WM_CLASS, id.c_str());
  g_key_file_set_boolean(entry, kGroup, G_KEY_FILE_DESKTOP_KEY_STARTUP_NOTIFY, TRUE);
  g_key_file_set_boolean(entry, kGroup, G_KEY_FILE_DESKTOP_KEY_TERMINAL, FALSE);
  g_key_file_set_string(entry, kGroup, G_KEY_FILE_DESKTOP_KEY_CATEGORIES, "Office;Network;");
  g_key_file_set_string(entry, kGroup, G_KEY_FILE_DESKTOP_KEY_MIME_TYPE, mimeTypes.c_str());
  Chars text(g_key_file_to_data(entry, nullptr, nullptr));
  return text.get();
}

std::string DesktopEntry::execLine(const std::filesystem::path& program,
                                   std::string_view fieldCodes) {
  std::string line = quotedExecArgument(program.string());
  if (program.string().find('%') != std::string::npos)
    line = std::string(kShell) + " -c " + quotedExecArgument(kShellScript) + " " + line;
  if (!fieldCodes.empty())
    line += " " + std::string(fieldCodes);
  return line;
}

std::optional<std::filesystem::path> DesktopEntry::programOfExecLine(std::string_view exec) {
  gint argc = 0;
  gchar** raw = nullptr;
  if (!g_shell_parse_argv(expandedForLaunch(exec).c_str(), &argc, &raw, nullptr))
    return std::nullopt;
  std::unique_ptr<gchar*, StrvFree> argv(raw);
  std::vector<std::string_view> words(argv.get(), argv.get() + argc);
  std::size_t first = 0;
  if (words.size() >= 4 && words[0] == kShell && words[1] == "-c" && words[2] == kShellScript)
    first = 3;
  if (words.size() <= first)
    return std::nullopt;
  const std::string_view program = words[first];
  if (program.empty() || program.find(kLaunchText) != std::string_view::npos)
    return std::nullopt;
  return std::filesystem::path(program);
}

std::optional<std::string> DesktopEntry::execValue(std::string_view entryText) {
  KeyFile file(g_key_file_new());
  if (!g_key_file_load_from_data(file.get(), entryText.data(), entryText.size(), G_KEY_FILE_NONE,
                                 nullptr))
    return std::nullopt;
  Chars exec(g_key_file_get_string(file.get(), kGroup, G_KEY_FILE_DESKTOP_KEY_EXEC, nullptr));
  if (!exec)
    return std::nullopt;
  return std::string(exec.get());
}

std::optional<std::filesystem::path> DesktopEntry::execProgram(std::string_view entryText) {
  std::optional<std::string> exec = execValue(entryText);
  return exec ? programOfExecLine(*exec) : std::nullopt;
}

bool DesktopEntry::needsWriting(const std::optional<Existing>& existing,
                                const std::filesystem::path& program, ProgramLocation location,
                                const std::function<bool(const std::filesystem::path&)>& exists) {
  if (!existing || existing->desktop == Desktop::refuses)
    return true;
  // Judged as the desktop reads it: an entry GLib cannot load, or whose Exec (the last of the
  // entry's group, as GLib takes it) starts nothing that is there, is nobody's.
  std::optional<std::string> exec = execValue(existing->text);
  std::optional<std::filesystem::path> current = exec ? programOfExecLine(*exec) : std::nullopt;
  if (!current || !exists(*current))
    return true;
  // This program's own entry as an earlier version wrote it (one the desktop may not load).
  if (*current == program)
    return *exec != execLine(program, "%u");
  return location == ProgramLocation::applicationsFolder;
}

}  // namespace orlith
