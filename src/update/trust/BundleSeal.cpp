// Reading, describing and verifying bundle seals.
#include "update/trust/BundleSeal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <system_error>
#include <vector>

#include "base/Base64.h"
#include "base/PropertyList.h"
#include "base/Sha256.h"
#include "base/files/DescriptorFiles.h"
#include "update/trust/Ed25519.h"
#include "update/trust/UpdateSignatureVerifier.h"

namespace orlith {
namespace {

// The only seal format this code writes, and the only one decode accepts; a seal declaring any
// other value is rejected before its fields are read.
constexpr int kSealFormat = 1;
// verifyAt starts at depth 0 and refuses once depth exceeds this, so the outer bundle plus four
// levels of nested bundles can be verified, and a fifth nested level fails.
constexpr int kMaximumNesting = 4;

// Every refusal in this file is thrown as BundleSealError, so callers such as verifiedSeal can
// catch seal rejections as a single type.
[[noreturn]] void refuse(const std::string& what) {
  throw BundleSealError(what);
}

// Names in a folder, sorted, without "." and "..".
std::vector<std::string> namesIn(int folder) {
  // A listing failure becomes a seal refusal rather than escaping as std::system_error, so the
  // walk fails with the seal's own error type.
  try {
    return DescriptorFiles::namesIn(folder);
  } catch (const std::system_error&) {
    refuse("a folder cannot be listed");
  }
}

void checkMode(const struct stat& info, const std::string& path) {
  // Setuid and setgid bits are refused on every checked entry, including the bundle folder and
  // Contents itself.
  if ((info.st_mode & (S_ISUID | S_ISGID)) != 0) {
    refuse(path + ": setuid or setgid");
  }
  // Symbolic links are exempt from the group/other write test because their permission bits do not
  // govern access (on Linux they read as 0777), so testing them would refuse every link.
  if (!S_ISLNK(info.st_mode) && (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    refuse(path + ": writable by group or others");
  }
}

// Compares the opened descriptor's device and inode with the earlier stat, so a name replaced
// between the stat and the open is caught; a failing fstat also counts as a mismatch.
bool sameObject(int fd, const struct stat& expected) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 && info.st_dev == expected.st_dev &&
         info.st_ino == expected.st_ino;
}

// A relative link target that, taken from the link's folder, stays inside Contents/.
bool staysInside(const std::string& folder, const std::string& target) {
  // Empty and absolute targets are refused before any resolving.
  if (target.empty() || target.front() == '/') {
    return false;
  }
  // parts is shared by both push calls: the link's folder is pushed first, then the target is
  // resolved against it, and a ".." that pops past Contents/ fails. Example: folder "A/B", target
  // "../../x" pops B and A, then keeps x, so true; "../../../x" hits ".." on an empty stack, so
  // false.
  std::vector<std::string> parts;
  auto push = [&parts](std::string_view text) {
    std::size_t start = 0;
    // Using <= still handles the text after the last slash, or the whole text when there is no
    // slash; empty segments from "//" or a trailing slash are skipped.
    while (start <= text.size()) {
      // find returns npos when no slash remains; min clamps that to the end of the text.
      const std::size_t end = std::min(text.find('/', start), text.size());
      const std::string_view part = text.substr(start, end - start);
      if (part == "..") {
        if (parts.empty()) {
          // This returns false from the lambda only; the && below turns it into the function's
          // result.
          return false;
        }
        parts.pop_back();
      } else if (!part.empty() && part != ".") {
        parts.emplace_back(part);
      }
      start = end + 1;
    }
    return true;
  };
  return push(folder) && push(target);
}

// A nested bundle is sealed by the SHA-256 of its own CodeResources, opened by descriptor beneath
// the already opened nested folder; its contents are checked later, when verifyAt recurses into
// it.
std::string nestedResourcesDigest(int bundleFolder, const std::string& path) {
  UniqueFd contents = DescriptorFiles::openDirectory(bundleFolder, "Contents");
  UniqueFd signature =
      contents ? DescriptorFiles::openDirectory(contents.get(), "_CodeSignature") : UniqueFd();
  UniqueFd resources =
      signature ? DescriptorFiles::openRegularFile(signature.get(), "CodeResources") : UniqueFd();
  if (!resources) {
    refuse(path + ": nested bundle is not sealed");
  }
  return sha256HexOf(resources.get());
}

// Records every entry below folder into out, keyed by its path relative to Contents/ (for example
// "MacOS/app"), refusing on the first entry it cannot accept.
void walk(int folder, const std::string& prefix, SealLinkPolicy links, SealEntries& out) {
  for (const std::string& name : namesIn(folder)) {
    const std::string path = prefix.empty() ? name : prefix + "/" + name;
    // The seal's own two files are left out, because the seal cannot hold a digest of itself.
    if (path == BundleSeal::kResourcesPath || path == BundleSeal::kSignaturePath) {
      continue;
    }
    const auto info = DescriptorFiles::statAt(folder, name);
    if (!info) {
      refuse(path + ": cannot be read");
    }
    checkMode(*info, path);
    SealEntry entry;
    if (S_ISDIR(info->st_mode)) {
      const UniqueFd child = DescriptorFiles::openDirectory(folder, name);
      // The folder is opened by name and its identity is compared with the stat, so the recursion
      // follows the object that was checked.
      if (!child || !sameObject(child.get(), *info)) {
        refuse(path + ": folder changed while read");
      }
      // A nested bundle is recorded by its seal digest only and is not descended into; its own
      // files are left to its own seal.
      if (BundleSeal::isNestedBundleName(name)) {
        entry.kind = SealEntryKind::bundle;
        entry.digest = nestedResourcesDigest(child.get(), path);
        out.emplace(path, std::move(entry));
        continue;
      }
      entry.kind = SealEntryKind::directory;
      out.emplace(path, std::move(entry));
      walk(child.get(), path, links, out);
    } else if (S_ISREG(info->st_mode)) {
      const UniqueFd file = DescriptorFiles::openRegularFile(folder, name);
      if (!file || !sameObject(file.get(), *info)) {
        refuse(path + ": file changed while read");
      }
      entry.kind = SealEntryKind::file;
      entry.digest = sha256HexOf(file.get());
      // Only the owner execute bit is recorded; group and other execute bits do not affect the
      // entry.
      entry.executable = (info->st_mode & S_IXUSR) != 0;
      out.emplace(path, std::move(entry));
    } else if (S_ISLNK(info->st_mode)) {
      if (links == SealLinkPolicy::refuse) {
        refuse(path + ": symbolic links cannot be sealed");
      }
      // readlinkat does not NUL-terminate its output and truncates silently. A result that fills
      // the whole buffer may be cut short, so it is refused.
      std::string target(4096, '\0');
      const ssize_t size = ::readlinkat(folder, name.c_str(), target.data(), target.size());
      if (size < 0 || static_cast<std::size_t>(size) >= target.size()) {
        refuse(path + ": link cannot be read");
      }
      target.resize(static_cast<std::size_t>(size));
      // The target is resolved from prefix, the folder that holds the link, not from the link's
      // own path.
      if (!staysInside(prefix, target)) {
        refuse(path + ": link leaves the bundle");
      }
      entry.kind = SealEntryKind::link;
      entry.linkTarget = std::move(target);
      out.emplace(path, std::move(entry));
    } else {
      // FIFOs, sockets and device nodes are refused.
      refuse(path + ": special file");
    }
  }
}

// The bundle folder itself and its Contents/, checked and opened.
UniqueFd openContents(const std::filesystem::path& bundle) {
  // Only the bundle folder is opened by path; everything below it is reached through descriptors.
  const UniqueFd root = DescriptorFiles::openDirectory(bundle.string());
  struct stat info {};
  if (!root || ::fstat(root.get(), &info) != 0) {
    refuse("the bundle cannot be opened");
  }
  checkMode(info, ".");
  // The bundle folder must contain exactly one name, "Contents"; an empty bundle folder fails as
  // well.
  if (namesIn(root.get()) != std::vector<std::string>{"Contents"}) {
    refuse("the bundle holds more than Contents");
  }
  UniqueFd contents = DescriptorFiles::openDirectory(root.get(), "Contents");
  if (!contents || ::fstat(contents.get(), &info) != 0) {
    refuse("Contents cannot be opened");
  }
  checkMode(info, "Contents");
  return contents;
}

// A missing _CodeSignature folder, a missing or unreadable file, or content over limit all yield
// nullopt, which callers report as an unsealed bundle.
std::optional<std::string> readSealFile(int contents, const std::string& name, std::size_t limit) {
  const UniqueFd folder = DescriptorFiles::openDirectory(contents, "_CodeSignature");
  const UniqueFd file = folder ? DescriptorFiles::openRegularFile(folder.get(), name) : UniqueFd();
  if (!file) {
    return std::nullopt;
  }
  auto bytes = DescriptorFiles::readAtMost(file.get(), limit);
  if (!bytes || bytes->size() > limit) {
    return std::nullopt;
  }
  return bytes;
}

// A missing or oversized file, a parse error, or a missing or non-string CFBundleIdentifier all
// give nullopt; that never compares equal to a seal's identifier.
std::optional<std::string> plistIdentifier(int contents) {
  const UniqueFd file = DescriptorFiles::openRegularFile(contents, "Info.plist");
  const auto bytes = file ? DescriptorFiles::readAtMost(file.get(), kMaxPropertyListFileSize)
                          : std::optional<std::string>();
  if (!bytes || bytes->size() > kMaxPropertyListFileSize) {
    return std::nullopt;
  }
  try {
    const PlistValue root = parsePropertyList(*bytes);
    const PlistDictionary* dictionary = root.dictionary();
    const PlistValue* identifier = dictionary ? dictionary->find("CFBundleIdentifier") : nullptr;
    if (identifier == nullptr || identifier->string() == nullptr) {
      return std::nullopt;
    }
    return *identifier->string();
  } catch (const PropertyListError&) {
    return std::nullopt;
  }
}

// Each kind maps to one JSON shape, and decodeEntry accepts exactly these shapes with no extra
// keys.
Json encodeEntry(const SealEntry& entry) {
  switch (entry.kind) {
    case SealEntryKind::file:
      return Json{{"sha256", entry.digest}, {"exec", entry.executable}};
    case SealEntryKind::directory:
      return Json{{"dir", true}};
    case SealEntryKind::bundle:
      return Json{{"bundle", entry.digest}};
    case SealEntryKind::link:
      return Json{{"link", entry.linkTarget}};
  }
  // This is reached only for a kind value outside the four enumerators.
  return Json::object();
}

SealEntry decodeEntry(const std::string& path, const Json& value) {
  if (!value.is_object()) {
    throw JsonDecodeError(path, "a seal entry must be an object");
  }
  SealEntry entry;
  // Each shape requires exactly its own key count, so an entry with extra keys falls through to
  // "unknown seal entry".
  if (value.size() == 2 && value.contains("sha256") && value.contains("exec")) {
    entry.kind = SealEntryKind::file;
    entry.digest = requireString(value, "sha256");
    entry.executable = requireBool(value, "exec");
  } else if (value.size() == 1 && value.contains("dir")) {
    if (!requireBool(value, "dir")) {
      throw JsonDecodeError(path, "\"dir\" must be true");
    }
    entry.kind = SealEntryKind::directory;
  } else if (value.size() == 1 && value.contains("bundle")) {
    entry.kind = SealEntryKind::bundle;
    entry.digest = requireString(value, "bundle");
  } else if (value.size() == 1 && value.contains("link")) {
    entry.kind = SealEntryKind::link;
    entry.linkTarget = requireString(value, "link");
  } else {
    throw JsonDecodeError(path, "unknown seal entry");
  }
  // Digests are format-checked only for file and bundle entries; directories and links carry none.
  const bool digestKind = entry.kind == SealEntryKind::file || entry.kind == SealEntryKind::bundle;
  if (digestKind && !UpdateSignatureVerifier::validSHA256(entry.digest)) {
    throw JsonDecodeError(path, "bad digest");
  }
  return entry;
}

// Checks run in this order: nesting depth, team key, bundle layout, the signature over the raw
// seal bytes, then decoding, identity, Info.plist, the walk compared with the seal, and finally
// each nested bundle.
BundleSealDocument verifyAt(const std::filesystem::path& bundle, std::string_view identifier,
                            const UpdateTeam& team, int depth) {
  if (depth > kMaximumNesting) {
    refuse("bundles nested too deeply");
  }
  // The team key is decoded strictly and validated before any bundle file is opened.
  const auto key = base64DecodeText(team.publicKey, Base64Whitespace::refuse);
  if (!key || !Ed25519::isValidPublicKey(*key)) {
    refuse("the team key is invalid");
  }
  const UniqueFd contents = openContents(bundle);
  const auto resources =
      readSealFile(contents.get(), "CodeResources", BundleSeal::kMaximumResourcesSize);
  // The limit equals the signature size, so a longer file reads as absent; a shorter one is
  // refused by the size check below.
  const auto signature = readSealFile(contents.get(), "CodeSignature", Ed25519::kSignatureSize);
  if (!resources || !signature) {
    refuse("the bundle is not sealed");
  }
  // The signature is checked over the exact bytes read, before JSON parsing, so only signed input
  // reaches the decoder.
  if (signature->size() != Ed25519::kSignatureSize ||
      !Ed25519::verify(*key, *resources, *signature)) {
    refuse("the seal is not signed by the team");
  }
  BundleSealDocument document;
  try {
    document = BundleSealDocument::decode(*resources);
  } catch (const JsonDecodeError&) {
    refuse("the seal is malformed");
  }
  // Both the identifier requested by the caller and the team passed in must match what the seal
  // records.
  if (document.identifier != identifier || document.team != team) {
    refuse("the seal names another identifier or team");
  }
  if (plistIdentifier(contents.get()) != document.identifier) {
    refuse("Info.plist names another identifier");
  }
  SealEntries actual;
  walk(contents.get(), "", SealLinkPolicy::allowRelative, actual);
  // The whole maps are compared, so an added, missing or changed entry, including a changed
  // digest, executable bit, link target or kind, rejects the bundle.
  if (actual != document.files) {
    refuse("the bundle's contents differ from its seal");
  }
  // A nested bundle's CodeResources digest has already matched the outer seal. Here its own
  // signature, layout and contents are verified under the same team, using the identifier from its
  // Info.plist.
  for (const auto& [path, entry] : actual) {
    if (entry.kind != SealEntryKind::bundle) {
      continue;
    }
    // Paths in the seal are relative to Contents/, so the nested bundle's path is rebuilt from
    // there.
    const std::filesystem::path nested = bundle / "Contents" / path;
    const UniqueFd nestedContents = openContents(nested);
    const auto nestedIdentifier = plistIdentifier(nestedContents.get());
    if (!nestedIdentifier) {
      refuse(path + ": nested bundle has no identifier");
    }
    verifyAt(nested, *nestedIdentifier, team, depth + 1);
  }
  return document;
}

}  // namespace

std::string BundleSealDocument::encode() const {
  Json entries = Json::object();
  for (const auto& [path, entry] : files) {
    entries[path] = encodeEntry(entry);
  }
  const Json document{{"format", kSealFormat},
                      {"identifier", identifier},
                      {"teamIdentifier", team.identifier},
                      {"teamPublicKey", team.publicKey},
                      {"entitlements", entitlements},
                      {"files", entries}};
  return document.dump();
}

// All fields are required. entitlements must be an object, and every file entry is decoded by
// decodeEntry, which may throw JsonDecodeError with the entry's path.
BundleSealDocument BundleSealDocument::decode(std::string_view json) {
  const Json root = parseJson(json);
  if (!root.is_object()) {
    throw JsonDecodeError("", "a seal must be an object");
  }
  if (requireInt64(root, "format") != kSealFormat) {
    throw JsonDecodeError("format", "unknown seal format");
  }
  BundleSealDocument document;
  document.identifier = requireString(root, "identifier");
  document.team.identifier = requireString(root, "teamIdentifier");
  document.team.publicKey = requireString(root, "teamPublicKey");
  document.entitlements = requireObject(root, "entitlements");
  for (const auto& [path, value] : requireObject(root, "files").items()) {
    document.files.emplace(path, decodeEntry(path, value));
  }
  return document;
}

// The team identifier must be exactly ten characters of 0-9 or A-Z (for example "AB12CD34EF"
// passes, "ab12cd34ef" fails), and its key must decode strictly to Ed25519's public-key size.
bool BundleSeal::isWellFormed(const UpdateTeam& team) {
  if (team.identifier.size() != 10) {
    return false;
  }
  for (const char c : team.identifier) {
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'))) {
      return false;
    }
  }
  const auto key = base64DecodeText(team.publicKey, Base64Whitespace::refuse);
  return key && key->size() == Ed25519::kPublicKeySize;
}

bool BundleSeal::isNestedBundleName(std::string_view name) {
  // The length test keeps a bare ".app" or ".xpc" from counting; "X.app" is a nested bundle.
  return name.size() > 4 && (name.ends_with(".app") || name.ends_with(".xpc"));
}

// Runs the same walk that verification uses, with the caller's link policy, but checks no
// signature, seal or identifier.
SealEntries BundleSeal::describe(const std::filesystem::path& bundle, SealLinkPolicy links) {
  const UniqueFd contents = openContents(bundle);
  SealEntries entries;
  walk(contents.get(), "", links, entries);
  return entries;
}

// Decodes CodeResources without checking its signature, the bundle layout or its contents; the
// result must not be trusted until a verify call succeeds, as ownTeam does by passing the decoded
// team to validateCode.
std::optional<BundleSealDocument> BundleSeal::readUnverified(const std::filesystem::path& bundle) {
  const UniqueFd contents = DescriptorFiles::openDirectory((bundle / "Contents").string());
  const auto resources = contents
                             ? readSealFile(contents.get(), "CodeResources", kMaximumResourcesSize)
                             : std::optional<std::string>();
  if (!resources) {
    return std::nullopt;
  }
  try {
    return BundleSealDocument::decode(*resources);
  } catch (const JsonDecodeError&) {
    return std::nullopt;
  }
}

BundleSealDocument BundleSeal::verify(const std::filesystem::path& bundle,
                                      std::string_view identifier, const UpdateTeam& team) {
  // Verification starts at depth 0; nested bundles add one each.
  return verifyAt(bundle, identifier, team, 0);
}

}  // namespace orlith
