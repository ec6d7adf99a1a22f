#include "app/gtk/DesktopIntegration.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <filesystem>
#include <memory>

#include "app/DesktopEntry.h"
#include "base/BundleInfo.h"
#include "base/FileContents.h"
#include "base/files/DescriptorFiles.h"
#include "platform/glib/GObjectPtr.h"
#include "ui/OrlithMark.h"
#include "update/trust/UpdateInstallationLocation.h"

namespace orlith {

namespace {

namespace fs = std::filesystem;

// An entry is a few hundred bytes; a larger file is not one.
constexpr std::size_t kMaxEntrySize = 64 * 1024;

std::optional<std::string> readFile(const fs::path& path) {
  try {
    return readFileContents(path, kMaxEntrySize);
  } catch (const std::system_error&) {
    return std::nullopt;
  }
}

// Replaced atomically, so a reader never sees half an entry. Failures are silent (see install).
bool replaceFile(const fs::path& path, std::string_view bytes) {
  try {
    DescriptorFiles::makeFolderChain(path.parent_path(), 0700);
    // The applications folder may be a link the person made.
    writeFileAtomically(path, bytes, 0644, FolderLink::follow);
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

// The entry on disk and whether GIO loads it, as GLib reads the text.
std::optional<DesktopEntry::Existing> existingEntry(const fs::path& path) {
  std::optional<std::string> text = readFile(path);
  if (!text)
    return std::nullopt;
  DesktopEntry::Existing existing{*text, DesktopEntry::Desktop::refuses};
  std::unique_ptr<GKeyFile, decltype(&g_key_file_free)> file(g_key_file_new(), g_key_file_free);
  if (g_key_file_load_from_data(file.get(), text->data(), text->size(), G_KEY_FILE_NONE, nullptr)) {
    GObjectPtr<GDesktopAppInfo> info(g_desktop_app_info_new_from_keyfile(file.get()));
    if (info)
      existing.desktop = DesktopEntry::Desktop::accepts;
  }
  return existing;
}

// The mark's PNG; empty when its resource is missing.
std::string artwork() {
  // The artwork's resource is registered by the first mark made.
  { OrlithMark registersArtwork(0); }
  GBytes* raw = g_resources_lookup_data(OrlithMark::artworkResourcePath(),
                                        G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  if (raw == nullptr)
    return {};
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(raw, &size));
  std::string bytes(data, size);
  g_bytes_unref(raw);
  return bytes;
}

}  // namespace

void DesktopIntegration::install(const std::string& applicationId) {
  std::optional<fs::path> bundle = BundleInfo::mainBundlePath();
  std::optional<std::string> executable = BundleInfo::main().executableName();
  if (!bundle || !executable)
    return;
  install(applicationId, *bundle / "Contents" / "MacOS" / *executable,
          UpdateInstallationLocation::isStandardApplication(*bundle)
              ? DesktopEntry::ProgramLocation::applicationsFolder
              : DesktopEntry::ProgramLocation::elsewhere,
          g_get_user_data_dir(), [] { return artwork(); });
}

void DesktopIntegration::install(const std::string& applicationId, const fs::path& program,
                                 DesktopEntry::ProgramLocation location, const fs::path& dataHome,
                                 const std::function<std::string()>& icon) {
  const fs::path entryPath = dataHome / "applications" / (applicationId + ".desktop");
  const std::string mimeType(DesktopEntry::kSchemeMimeType);
  GObjectPtr<GAppInfo> handler(g_app_info_get_default_for_type(mimeType.c_str(), FALSE));
  const bool mustWriteEntry =
      DesktopEntry::needsWriting(existingEntry(entryPath), program, location,
                                 [](const fs::path& path) { return fs::exists(path); });
  if (!mustWriteEntry && handler)
    return;
  if (std::string bytes = icon(); !bytes.empty())
    replaceFile(dataHome / "icons" / "hicolor" / "256x256" / "apps" / (applicationId + ".png"),
                bytes);
  if (mustWriteEntry && !replaceFile(entryPath, DesktopEntry::text(applicationId, program)))
    return;
  GObjectPtr<GDesktopAppInfo> info(g_desktop_app_info_new_from_filename(entryPath.c_str()));
  if (!info)
    return;
  // Failing here leaves the scheme to whoever had it; the app itself runs on.
  g_app_info_set_as_default_for_type(G_APP_INFO(info.get()), mimeType.c_str(), nullptr);
}

}  // namespace orlith
