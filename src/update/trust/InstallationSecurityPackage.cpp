// Package checks of InstallationSecurity: zip extraction into the work root, a bundle's
// Info.plist, the bundle fingerprint and the signed manifest sent with a package.
#include <sys/stat.h>

#include <set>
#include <vector>

#include "base/FileContents.h"
#include "base/Sha256.h"
#include "base/Text.h"
#include "base/files/DescriptorFiles.h"
#include "base/files/SystemError.h"
#include "update/trust/InstallationSecurity.h"
#include "update/trust/UpdateFailure.h"
#include "update/trust/UpdateFailureText.h"
#include "update/trust/UpdateManifestPolicy.h"
#include "update/trust/UpdateSignatureVerifier.h"
#include "update/trust/UpdateTreeWriter.h"
#include "update/trust/UpdateWire.h"

namespace orlith {
namespace {

// Refusal texts specific to packages; the others come from update_text.
constexpr const char* kUnsafePaths = "The update archive contains unsafe paths.";
constexpr const char* kLinks = "The update archive contains unsupported links.";
constexpr const char* kBadExecutable = "The application's executable is invalid.";
constexpr const char* kMetadataInvalid = "The signed update metadata is invalid.";
// 1 MiB cap on Info.plist, passed to readFileContents as its limit.
constexpr std::size_t kMaximumInfoPlistSize = 1'048'576;

// Components after dropping empty ones; nothing when a component is "..".
std::optional<std::vector<std::string>> components(std::string_view name) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  // The loop runs up to start == size so that a last part is taken: "a/./b/" gives "a", ".", "b"
  // (the empty tail is dropped), while "a//b/../c" stops with nothing on reaching "..".
  while (start <= name.size()) {
    // find gives npos when no slash remains, and min turns that into the end of the name.
    const std::size_t end = std::min(name.find('/', start), name.size());
    const std::string_view part = name.substr(start, end - start);
    if (part == "..") {
      return std::nullopt;
    }
    if (!part.empty()) {
      parts.emplace_back(part);
    }
    start = end + 1;
  }
  return parts;
}

bool isUnsafeName(const std::optional<std::string>& name) {
  // Unsafe means absent, empty, not UTF-8, absolute, holding a backslash, or having a ".."
  // component; "." parts and repeated slashes are allowed and dropped later.
  return !name || name->empty() || !isValidUtf8(*name) || name->front() == '/' ||
         name->find('\\') != std::string::npos || !components(*name);
}

// Two entries that would land on one path (a repeated name, a file and a folder of one name, or
// a file that a later name passes through) are unsafe paths, not a file-system error later.
class LandingPaths {
 public:
  // False when the entry collides with one before it.
  bool add(const std::string& name, ArchiveEntryKind kind) {
    // Dereferencing is sound because checkNames calls add only for names that isUnsafeName
    // accepted.
    auto parts = *components(name);
    // Dropping "." makes "a/./b" and "a/b" the same landing path.
    std::erase(parts, ".");
    std::string path;
    for (std::size_t i = 0; i < parts.size(); ++i) {
      path += (i == 0 ? "" : "/") + parts[i];
      const bool last = i + 1 == parts.size();
      // Every prefix is a folder, so a prefix already recorded as a file means a later name passes
      // through a file, such as file "a" followed by "a/b".
      if (!last) {
        if (files_.contains(path)) {
          return false;
        }
        folders_.insert(path);
      }
    }
    // A full path may appear only once, whatever its kind, so a repeated folder entry is refused
    // as well.
    if (!names_.insert(path).second) {
      return false;
    }
    if (kind != ArchiveEntryKind::directory) {
      // A file cannot take a path already used as a folder, such as "a/b" followed by file "a".
      if (folders_.contains(path)) {
        return false;
      }
      files_.insert(path);
    } else {
      folders_.insert(path);
    }
    return true;
  }

 private:
  // Full path of each entry; files_ holds the file entries, and folders_ holds both folder entries
  // and every prefix implied by a longer name.
  std::set<std::string> names_;
  std::set<std::string> files_;
  std::set<std::string> folders_;
};

// Reader failures are what a listing tool's failed exit was: the package is not trusted.
template <typename Action>
auto guarded(Action&& action) -> decltype(action()) {
  // UpdateFailure passes through unchanged; any other std::exception from the reader becomes the
  // generic security-check failure.
  try {
    return action();
  } catch (const UpdateFailure&) {
    throw;
  } catch (const std::exception&) {
    throw UpdateFailure(update_text::kSecurityCheck);
  }
}

void checkNames(const std::filesystem::path& package, const UpdateArchiveReader& reader,
                const UpdateExtractionLimits& limits) {
  // The first pass reads only the listing; nothing is written until every entry has been judged.
  const auto cursor = guarded([&] { return reader.openZip(package); });
  bool unsafe = false;
  bool links = false;
  std::size_t count = 0;
  std::uint64_t declared = 0;
  LandingPaths landing;
  while (const auto entry = guarded([&] { return cursor->next(); })) {
    // Counting comes first, so with a limit of 2 the third entry throws.
    if (++count > limits.maximumEntries) {
      throw UpdateFailure(update_text::kSecurityCheck);
    }
    // Only positive declared sizes are summed, and the sum is checked after each entry: with a
    // limit of 100, sizes 60 and then 50 throw at the second entry; any negative size is refused
    // outright.
    if (entry->size > 0) {
      declared += static_cast<std::uint64_t>(entry->size);
    }
    if (entry->size < 0 || declared > limits.maximumBytes) {
      throw UpdateFailure(update_text::kSecurityCheck);
    }
    const bool plain =
        entry->kind == ArchiveEntryKind::file || entry->kind == ArchiveEntryKind::directory;
    // Links are refused as links; only what would be written can collide.
    unsafe = unsafe || isUnsafeName(entry->name) || entry->kind == ArchiveEntryKind::special ||
             (plain && !landing.add(*entry->name, entry->kind));
    links = links || entry->kind == ArchiveEntryKind::symbolicLink ||
            entry->kind == ArchiveEntryKind::hardLink;
  }
  // Names and links are gathered over the whole listing, so an archive with both is reported as
  // unsafe paths.
  if (unsafe) {
    throw UpdateFailure(kUnsafePaths);
  }
  if (links) {
    throw UpdateFailure(kLinks);
  }
}

void writeApplication(const std::filesystem::path& package, const std::filesystem::path& root,
                      const UpdateArchiveReader& reader, const UpdateExtractionLimits& limits) {
  // UpdateTreeWriter works through the descriptor of the root opened here.
  const UniqueFd rootFolder = DescriptorFiles::openDirectory(root.string());
  if (!rootFolder) {
    throwErrno(errno);
  }
  UpdateTreeWriter writer(rootFolder.get());
  const auto cursor = guarded([&] { return reader.openZip(package); });
  std::uint64_t written = 0;
  while (const auto entry = guarded([&] { return cursor->next(); })) {
    // The package may have been swapped since the first pass; nothing unchecked is written.
    const bool plain =
        entry->kind == ArchiveEntryKind::file || entry->kind == ArchiveEntryKind::directory;
    if (isUnsafeName(entry->name) || !plain) {
      throw UpdateFailure(update_text::kSecurityCheck);
    }
    auto parts = *components(*entry->name);
    std::erase(parts, ".");
    // Everything else in the archive is allowed but not used: the root's own files stay ours.
    if (parts.size() < 2 || parts.front() != update_wire::kApplicationFileName) {
      continue;
    }
    if (entry->kind == ArchiveEntryKind::directory) {
      writer.makeDirectory(parts);
      continue;
    }
    // Only the owner-execute bit of the archived mode is used; the other bits are not carried
    // over.
    const TreeFileMode mode =
        (entry->mode & S_IXUSR) != 0 ? TreeFileMode::executable : TreeFileMode::regular;
    // Each file is given the byte budget left after earlier files, and its reads go through
    // guarded so reader errors become the security-check failure.
    written += writer.writeFile(
        parts, mode,
        [&](char* buffer, std::size_t size) {
          return guarded([&] { return cursor->read(buffer, size); });
        },
        limits.maximumBytes - written);
  }
}

}  // namespace

std::filesystem::path InstallationSecurity::extract(
    const std::filesystem::path& package, const std::filesystem::path& root,
    std::string_view version, const UpdateTeam& team, const UpdateArchiveReader& reader,
    const UpdateLocations& locations, const UpdateExtractionLimits& limits) {
  // A .dmg package is refused before anything is read.
  if (package.extension() == ".dmg") {
    throw UpdateFailure(std::string(kDiskImageRefusal));
  }
  checkNames(package, reader, limits);
  try {
    writeApplication(package, root, reader, limits);
  } catch (const std::system_error& error) {
    // file_too_large while writing is reported as the security-check failure; other system errors
    // pass on unchanged.
    if (error.code() == std::errc::file_too_large) {
      throw UpdateFailure(update_text::kSecurityCheck);
    }
    throw;
  }
  const std::filesystem::path candidate = root / update_wire::kApplicationFileName;
  // The extracted bundle must pass as the offered version before its path is returned.
  validateCandidate(candidate, version, team, locations);
  return candidate;
}

PlistDictionary InstallationSecurity::bundleMetadata(const std::filesystem::path& bundle) {
  // One byte over the limit is enough to refuse; readFileContents reports more as EFBIG.
  std::string bytes;
  try {
    bytes = readFileContents(bundle / "Contents" / "Info.plist", kMaximumInfoPlistSize);
  } catch (const std::system_error& error) {
    if (error.code() == std::errc::file_too_large) {
      throw UpdateFailure(update_text::kWrongIdentity);
    }
    throw;
  }
  const PlistValue root = parsePropertyList(bytes);
  // Anything but a dictionary at the top level is the wrong-identity failure.
  if (root.dictionary() == nullptr) {
    throw UpdateFailure(update_text::kWrongIdentity);
  }
  return *root.dictionary();
}

std::string InstallationSecurity::bundleFingerprint(const std::filesystem::path& bundle) {
  const PlistDictionary metadata = bundleMetadata(bundle);
  const PlistValue* value = metadata.find("CFBundleExecutable");
  const std::string* executable = value ? value->string() : nullptr;
  // The executable name must be one plain component, so the path hashed below stays inside
  // Contents/MacOS.
  if (executable == nullptr || executable->empty() || executable->find('/') != std::string::npos ||
      *executable == "." || *executable == "..") {
    throw UpdateFailure(kBadExecutable);
  }
  Sha256 fingerprint;
  // Each file's hex SHA-256 is fed in this order into an outer SHA-256, so a change to the plist,
  // the executable or the signature's resource list changes the fingerprint.
  for (const std::filesystem::path& file :
       {bundle / "Contents" / "Info.plist", bundle / "Contents" / "MacOS" / *executable,
        bundle / "Contents" / "_CodeSignature" / "CodeResources"}) {
    fingerprint.update(sha256HexOfFile(file));
  }
  return fingerprint.finishHex();
}

DesktopUpdateManifest InstallationSecurity::verifiedManifest(std::string_view document,
                                                             std::string_view architecture,
                                                             const UpdateLocations& locations,
                                                             const UpdateTrustedHosts& hosts) {
  // Deliberately the same failure as a missing key: the app sent something no manifest is.
  if (document.size() > update_wire::kMaximumManifestSize) {
    throw UpdateFailure(update_text::kKeyMissing);
  }
  // The key is read from the running app's own bundle resources; no bundle, or no entry at that
  // path, is the missing-key failure.
  const std::optional<std::filesystem::path>& own = locations.ownBundle;
  const std::filesystem::path keyFile =
      own ? *own / "Contents" / "Resources" / update_wire::kPublicKeyResource
          : std::filesystem::path();
  struct stat info {};
  if (!own || ::lstat(keyFile.c_str(), &info) != 0) {
    throw UpdateFailure(update_text::kKeyMissing);
  }
  std::string key = readFileContents(keyFile, 64 * 1024);
  // Surrounding whitespace is trimmed: "  ab\n" has its first kept byte at 2 and its last at 3,
  // giving "ab".
  const std::size_t first = key.find_first_not_of(" \t\n\r\f\v");
  key = first == std::string::npos
            ? std::string()
            : key.substr(first, key.find_last_not_of(" \t\n\r\f\v") - first + 1);
  // The outer document is decoded and its signature verified with the key; only the inner manifest
  // that verify returns is used from here on.
  const DesktopUpdateManifest outer = DesktopUpdateManifest::decode(document);
  const DesktopUpdateManifest inner = UpdateSignatureVerifier::verify(outer, key, hosts);
  // The inner manifest must also pass policy for this architecture and carry a well-formed SHA-256
  // and a download URL on a trusted host; any miss is kMetadataInvalid.
  if (!UpdateManifestPolicy::isValid(inner, architecture) || !inner.sha256 ||
      !UpdateSignatureVerifier::validSHA256(*inner.sha256) || !inner.downloadUrl ||
      !UpdateManifestPolicy::trustedDownloadURL(*inner.downloadUrl, hosts)) {
    throw UpdateFailure(kMetadataInvalid);
  }
  return inner;
}

}  // namespace orlith
