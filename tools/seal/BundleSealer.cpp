// Bundle sealing and manifest signing.
#include "BundleSealer.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <system_error>

#include "base/Base64.h"
#include "base/BundleInfo.h"
#include "base/FileContents.h"
#include "base/files/AtomicFile.h"
#include "update/trust/BundleSeal.h"
#include "update/trust/UpdateTeam.h"

namespace orlith {
namespace {

// Walks every entry under Contents without following links, and refuses the seal at the first
// symbolic link. It strips group and other write permission from each entry that has either bit
// set.
void clearForeignWriteBits(const std::filesystem::path& contents) {
  namespace fs = std::filesystem;
  const auto foreign = fs::perms::group_write | fs::perms::others_write;
  for (auto it = fs::recursive_directory_iterator(contents); it != fs::end(it); ++it) {
    const fs::file_status status = it->symlink_status();
    if (fs::is_symlink(status)) {
      throw BundleSealError(it->path().string() + ": symbolic links cannot be sealed");
    }
    // Only entries that carry one of the two bits are changed, so a tree that is already tidy is
    // left untouched.
    if ((status.permissions() & foreign) != fs::perms::none) {
      fs::permissions(it->path(), foreign, fs::perm_options::remove);
    }
  }
}

}  // namespace

void BundleSealer::seal(const std::filesystem::path& bundle, const std::string& teamIdentifier,
                        const SealingKey& key, const Json& entitlements) {
  // Pairs the identifier with the base64 public key taken from the signing key, so the sealed team
  // names the key that signs the seal.
  const UpdateTeam team{teamIdentifier, key.publicKeyText()};
  if (!BundleSeal::isWellFormed(team)) {
    throw BundleSealError("the team identifier must be ten characters of 0-9 and A-Z");
  }
  if (!entitlements.is_object()) {
    throw BundleSealError("entitlements must be a JSON object");
  }
  const auto identifier = BundleInfo::load(bundle).identifier();
  if (!identifier) {
    throw BundleSealError(bundle.string() + ": Info.plist has no CFBundleIdentifier");
  }
  const std::filesystem::path contents = bundle / "Contents";
  const std::filesystem::path signatureFolder = contents / "_CodeSignature";
  // create_directory does nothing when the folder already exists. The mode is forced to 0755 in
  // either case.
  std::filesystem::create_directory(signatureFolder);
  std::filesystem::permissions(signatureFolder, std::filesystem::perms(0755));
  // Runs before the files are described, so a symbolic link fails the seal before any seal file is
  // written.
  clearForeignWriteBits(contents);

  BundleSealDocument document;
  document.identifier = *identifier;
  document.team = team;
  document.entitlements = entitlements;
  document.files = BundleSeal::describe(bundle, SealLinkPolicy::refuse);
  const std::string resources = document.encode();
  // An unchanged bundle keeps its seal, so that a rebuild which changed nothing changes nothing.
  try {
    // Returns early only when the existing seal verifies for the same identifier and team, and its
    // stored CodeResources equals the freshly encoded document byte for byte. A throw from verify
    // or from the read falls through to resealing.
    BundleSeal::verify(bundle, document.identifier, team);
    if (readFileContents(signatureFolder / "CodeResources", BundleSeal::kMaximumResourcesSize) ==
        resources) {
      return;
    }
  } catch (const std::exception&) {
    // Not sealed, or sealed otherwise: seal it now.
  }
  // Resources are written before the signature over them. Both files are replaced atomically with
  // mode 0644.
  writeFileAtomically(signatureFolder / "CodeResources", resources, 0644);
  writeFileAtomically(signatureFolder / "CodeSignature", key.sign(resources), 0644);
}

// Places the inner manifest, unchanged, as a JSON string under signedPayload. The base64 Ed25519
// signature of exactly those bytes goes under signature. Returns the compact dump.
std::string BundleSealer::signManifest(std::string_view innerManifest, const SealingKey& key) {
  return Json{{"ok", true},
              {"signedPayload", std::string(innerManifest)},
              {"signature", base64Encode(key.sign(innerManifest))}}
      .dump();
}

}  // namespace orlith
