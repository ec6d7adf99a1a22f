// Fixture bundles for the trust tests: app bundles with their nested service and updater,
// sealed with a fresh team key by the real sealing code, and small ELF headers.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "BundleSealer.h"
#include "SealingKey.h"
#include "base/Json.h"
#include "update/trust/UpdateTeam.h"

namespace orlith::test {

// Parent folders are created as needed and the file is truncated. The chmod runs after the stream
// has closed, so `mode` is set exactly rather than reduced by the umask.
inline void writeFile(const std::filesystem::path& file, const std::string& bytes,
                      mode_t mode = 0644) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
  ::chmod(file.c_str(), mode);
}

// Reads every byte, binary; a file that cannot be opened reads as an empty string.
inline std::string readFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The first bytes of a 64-bit little-endian ELF file for the machine (62 x86-64, 183 AArch64).
inline std::string elfHeader(unsigned machine, unsigned char elfClass = 2) {
  // Sixty-four zero bytes, the size of a 64-bit ELF header; fields not set below stay zero.
  std::string header(64, '\0');
  header[0] = 0x7f;
  header[1] = 'E';
  header[2] = 'L';
  header[3] = 'F';
  // Class 2 is 64-bit; passing 1 gives a 32-bit header.
  header[4] = static_cast<char>(elfClass);
  header[5] = 1;  // little-endian
  // ELF version 1.
  header[6] = 1;
  header[16] = 2;  // ET_EXEC
  // e_machine is stored little-endian at offset 18: 183 gives byte 183 then 0, and 62 gives 62
  // then 0.
  header[18] = static_cast<char>(machine & 0xff);
  header[19] = static_cast<char>(machine >> 8);
  return header;
}

// The defaults describe the main application bundle; helper bundles override identifier,
// executable and resource key.
struct BundleSpec {
  std::string identifier = "com.tolvik.orlith.mac";
  std::string executable = "Orlith";
  std::string version = "1.0.0";
  std::optional<std::string> pinnedKey;  // OrlithUpdatePublicKey
  // An x86-64 ELF header stands in for the executable's contents.
  std::string program = elfHeader(62);
  std::optional<std::string> resourceKey;  // Resources/UpdatePublicKey.txt
};

// Everything else keeps its default: version "1.0.0", an x86-64 program, and no key in Info.plist.
inline BundleSpec helperSpec(std::string identifier, std::string executable,
                             std::optional<std::string> resourceKey = std::nullopt) {
  BundleSpec spec;
  spec.identifier = std::move(identifier);
  spec.executable = std::move(executable);
  spec.resourceKey = std::move(resourceKey);
  return spec;
}

inline std::string infoPlist(const BundleSpec& spec) {
  std::string plist =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
      "<key>CFBundleIdentifier</key><string>" +
      spec.identifier + "</string>\n<key>CFBundleExecutable</key><string>" + spec.executable +
      "</string>\n<key>CFBundleShortVersionString</key><string>" + spec.version + "</string>\n";
  // The key entry is written only when a pinned key is set.
  if (spec.pinnedKey) {
    plist += "<key>OrlithUpdatePublicKey</key><string>" + *spec.pinnedKey + "</string>\n";
  }
  return plist + "</dict>\n</plist>\n";
}

inline void makeBundle(const std::filesystem::path& bundle, const BundleSpec& spec) {
  writeFile(bundle / "Contents/Info.plist", infoPlist(spec));
  writeFile(bundle / "Contents/MacOS" / spec.executable, spec.program, 0755);
  // Resources is created even when no key file goes into it.
  std::filesystem::create_directories(bundle / "Contents/Resources");
  if (spec.resourceKey) {
    writeFile(bundle / "Contents/Resources/UpdatePublicKey.txt", *spec.resourceKey);
  }
}

// Both the keychain group and the application identifier are prefixed with the team id.
inline Json applicationEntitlements(const std::string& teamId) {
  return Json{{"com.apple.security.app-sandbox", true},
              {"keychain-access-groups", Json::array({teamId + ".com.tolvik.orlith.mac"})},
              {"com.apple.application-identifier", teamId + ".com.tolvik.orlith.mac"}};
}

class TestTeam {
 public:
  // A fresh key is generated for each TestTeam, so bundles sealed by two instances never share a
  // key.
  explicit TestTeam(std::string id = "ABCDE12345") : id_(std::move(id)) {}

  const std::string& id() const { return id_; }
  const SealingKey& key() const { return key_; }
  // The public half of this team's key, as the update trust code takes it.
  UpdateTeam team() const { return {id_, key_.publicKeyText()}; }
  void seal(const std::filesystem::path& bundle, const Json& entitlements = Json::object()) const {
    BundleSealer::seal(bundle, id_, key_, entitlements);
  }

  // Orlith.app with its sealed service and updater inside, the app sealed last.
  void makeApplication(const std::filesystem::path& app, BundleSpec spec,
                       const std::optional<Json>& entitlements = std::nullopt) const {
    makeBundle(app, spec);
    const auto installer = app / "Contents/XPCServices/OrlithUpdateInstaller.xpc";
    const auto updater = app / "Contents/Helpers/OrlithUpdater.app";
    // The helpers carry the app's pinned key as their resource key file, not in their Info.plist.
    makeBundle(installer, helperSpec("com.tolvik.orlith.mac.UpdateInstaller",
                                     "OrlithUpdateInstaller", spec.pinnedKey));
    makeBundle(updater,
               helperSpec("com.tolvik.orlith.mac.Updater", "OrlithUpdater", spec.pinnedKey));
    seal(installer);
    seal(updater);
    // Helpers are sealed with empty entitlements; the app gets the given ones or, when none are
    // passed, the default application entitlements.
    seal(app, entitlements.value_or(applicationEntitlements(id_)));
  }

 private:
  std::string id_;
  SealingKey key_ = SealingKey::generate();
};

}  // namespace orlith::test
