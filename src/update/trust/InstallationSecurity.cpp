// Code trust: own team, bundle seals, callers and running sources, architectures, the pinned
// update key and the profile contract.
#include "update/trust/InstallationSecurity.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <vector>

#include "base/Base64.h"
#include "base/BundleInfo.h"
#include "base/FileContents.h"
#include "base/Sha256.h"
#include "base/files/DescriptorFiles.h"
#include "update/trust/BundleSeal.h"
#include "update/trust/ElfArchitecture.h"
#include "update/trust/ProcessTable.h"
#include "update/trust/UpdateFailure.h"
#include "update/trust/UpdateFailureText.h"
#include "update/trust/UpdateInstallerIdentity.h"
#include "update/trust/UpdatePath.h"
#include "update/trust/UpdateWire.h"

// Linux 6.5 added it; older headers lack the number.
#ifndef SO_PEERPIDFD
#define SO_PEERPIDFD 77
#endif

namespace orlith {
namespace {

// User-facing failure messages carried by UpdateFailure for each refusal below.
constexpr const char* kSignatureUnreadable =
    "The update application's signature could not be read.";
constexpr const char* kOwnSignatureInvalid = "The updater's code signature is invalid.";
constexpr const char* kRequirementInvalid = "The updater trust requirement is invalid.";
constexpr const char* kNotCurrentUser = "The update caller is not the current user.";
constexpr const char* kCallerInvalid = "The update caller's signature is invalid.";
constexpr const char* kOtherCopy =
    "Close the other running Orlith copy before installing this update.";
constexpr const char* kCallerGone = "The update caller is no longer running.";
constexpr const char* kCallerArchitecture = "The update caller has an unsupported architecture.";
constexpr const char* kBundleArchitecture =
    "The update application does not support this architecture.";
constexpr const char* kKeyInvalid = "The updater verification key is invalid.";
constexpr const char* kKeyChanged = "The application's update verification key has changed.";
constexpr const char* kContractUnreadable = "The application's sandbox contract could not be read.";
constexpr const char* kSandboxChanged = "The update would change the application's sandbox.";
constexpr const char* kProfileChanged = "The update would change the saved-profile trust contract.";

// Caps how much of the update key resource is read.
constexpr std::size_t kMaximumKeyFileSize = 64 * 1024;
// preserveProfileContract reads index 0 as the sandbox flag, so the sandbox key must stay first.
constexpr std::array<std::string_view, 3> kProfileContractKeys = {
    "com.apple.security.app-sandbox", "keychain-access-groups", "com.apple.application-identifier"};

const std::string kApplication(UpdateInstallerIdentity::kApplication);

// lstat is used, so a symbolic link to a folder does not count as a folder.
bool isDirectory(const std::filesystem::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Maps failures onto UpdateFailure: a path that is not a folder is unreadable, a malformed team is
// an invalid requirement, and any seal or system error becomes a code verification failure. Other
// exception types pass through.
BundleSealDocument verifiedSeal(const std::filesystem::path& bundle, std::string_view identifier,
                                const UpdateTeam& team) {
  if (!isDirectory(bundle)) {
    throw UpdateFailure(kSignatureUnreadable);
  }
  if (!BundleSeal::isWellFormed(team)) {
    throw UpdateFailure(kRequirementInvalid);
  }
  try {
    return BundleSeal::verify(bundle, identifier, team);
  } catch (const BundleSealError&) {
    throw UpdateFailure(update_text::kCodeVerificationFailed);
  } catch (const std::system_error&) {
    throw UpdateFailure(update_text::kCodeVerificationFailed);
  }
}

// The running program of a live process is the sealed executable of an app bundle of the team,
// proven by hashing the running inode and by the pidfd still being live afterwards.
std::filesystem::path guestBundle(const PinnedProcess& process, const UpdateTeam& team) {
  // Liveness is checked both before and after the hash, so a process that ended during the check
  // is refused.
  if (process.isTerminated()) {
    throw UpdateFailure(kCallerInvalid);
  }
  const auto executable = process.executable();
  const auto bundle = executable ? ProcessTable::bundleOfExecutable(*executable) : std::nullopt;
  if (!bundle) {
    throw UpdateFailure(kCallerInvalid);
  }
  BundleSealDocument document;
  try {
    // Any seal failure of the caller's bundle is reported as an invalid caller, whatever its
    // cause.
    document = verifiedSeal(*bundle, kApplication, team);
  } catch (const UpdateFailure&) {
    throw UpdateFailure(kCallerInvalid);
  }
  // The running executable must appear in the seal as a file entry under MacOS/ with the same file
  // name.
  const auto entry = document.files.find("MacOS/" + executable->filename().string());
  // The executable is opened through the process rather than by its path, so the hash covers what
  // is running even if the path was replaced.
  const UniqueFd running = process.openExecutable();
  if (entry == document.files.end() || entry->second.kind != SealEntryKind::file || !running) {
    throw UpdateFailure(kCallerInvalid);
  }
  try {
    if (sha256HexOf(running.get()) != entry->second.digest) {
      throw UpdateFailure(kCallerInvalid);
    }
  } catch (const std::system_error&) {
    throw UpdateFailure(kCallerInvalid);
  }
  // If the process ended while hashing, the hash may not describe a live sealed program any more,
  // so the caller is refused.
  if (process.isTerminated()) {
    throw UpdateFailure(kCallerInvalid);
  }
  return *bundle;
}

// Reads entitlements from a seal without checking its signature; a missing seal or entitlements
// that are not an object are reported as an unreadable contract.
Json sealEntitlements(const std::filesystem::path& bundle) {
  if (!isDirectory(bundle)) {
    throw UpdateFailure(kSignatureUnreadable);
  }
  const auto document = BundleSeal::readUnverified(bundle);
  if (!document || !document->entitlements.is_object()) {
    throw UpdateFailure(kContractUnreadable);
  }
  return document->entitlements;
}

// Returns an empty view for all-whitespace input; "  abc\n" becomes "abc".
std::string_view trimAsciiWhitespace(std::string_view text) {
  constexpr std::string_view kWhitespace = " \t\n\r\f\v";
  const std::size_t first = text.find_first_not_of(kWhitespace);
  if (first == std::string_view::npos) {
    return {};
  }
  const std::size_t last = text.find_last_not_of(kWhitespace);
  return text.substr(first, last - first + 1);
}

// A missing key or a value that is not a string both give nullopt.
std::optional<std::string> plistString(const PlistDictionary& dictionary, std::string_view key) {
  const PlistValue* value = dictionary.find(key);
  if (value == nullptr || value->string() == nullptr) {
    return std::nullopt;
  }
  return *value->string();
}

}  // namespace

// The team is taken from the bundle's own unverified seal, and is then returned only after the
// whole bundle verifies against that same team and its Info.plist identifier, so the seal must be
// signed by the key it names.
UpdateTeam InstallationSecurity::ownTeam(const UpdateLocations& locations) {
  if (!locations.ownBundle) {
    throw UpdateFailure(kSignatureUnreadable);
  }
  const auto document = BundleSeal::readUnverified(*locations.ownBundle);
  if (!document || !BundleSeal::isWellFormed(document->team)) {
    throw UpdateFailure(kOwnSignatureInvalid);
  }
  std::string identifier;
  try {
    identifier = BundleInfo::load(*locations.ownBundle).identifier().value_or("");
  } catch (const std::exception&) {
    // A bundle without a readable identifier is checked against the empty one, and fails.
    identifier.clear();
  }
  validateCode(*locations.ownBundle, identifier, document->team);
  return document->team;
}

void InstallationSecurity::validateCode(const std::filesystem::path& bundle,
                                        std::string_view identifier, const UpdateTeam& team) {
  verifiedSeal(bundle, identifier, team);
}

// The peer must run as this process's effective user; a failing call or an unexpected credential
// size is refused the same way.
AuthenticatedCaller InstallationSecurity::authenticatedCaller(int connection,
                                                              const UpdateTeam& team) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 ||
      size != sizeof credentials || credentials.uid != ::geteuid()) {
    throw UpdateFailure(kNotCurrentUser);
  }
  // SO_PEERPIDFD names the peer itself. Without it the pid from SO_PEERCRED is pinned now; a
  // peer that exited before this line and whose pid was reused already is still caught, because
  // the reuser is not a sealed copy of the app or, if it is, it is a genuine one.
  int pidfd = -1;
  socklen_t pidfdSize = sizeof pidfd;
  std::optional<PinnedProcess> process;
  // On success the returned pidfd is owned by the UniqueFd. The pid fallback is used only when the
  // option is unknown (ENOPROTOOPT or EINVAL); other errors leave process empty and the caller is
  // refused.
  if (::getsockopt(connection, SOL_SOCKET, SO_PEERPIDFD, &pidfd, &pidfdSize) == 0 && pidfd >= 0) {
    process.emplace(credentials.pid, UniqueFd(pidfd));
  } else if (errno == ENOPROTOOPT || errno == EINVAL) {
    process = PinnedProcess::open(credentials.pid);
  }
  if (!process) {
    throw UpdateFailure(kCallerInvalid);
  }
  // The pinned process is moved into the result, so its pidfd stays open for later checks against
  // the same caller.
  std::filesystem::path bundle = guestBundle(*process, team);
  validateCode(bundle, kApplication, team);
  return {std::move(bundle), std::move(*process)};
}

void InstallationSecurity::validateRunningSource(const std::filesystem::path& source,
                                                 const PinnedProcess& process,
                                                 const UpdateTeam& team) {
  // The process's bundle, with symbolic links resolved, must be the standardized source path. Then
  // its running executable and the source seal are checked under the team.
  if (process.isTerminated()) {
    throw UpdateFailure(update_text::kHandoffInvalid);
  }
  const auto bundle = ProcessTable::bundleOf(process);
  const auto resolved = bundle ? UpdatePath::resolvingSymlinks(*bundle) : std::nullopt;
  if (!resolved || *resolved != UpdatePath::standardized(source)) {
    throw UpdateFailure(update_text::kHandoffInvalid);
  }
  guestBundle(process, team);
  validateCode(source, kApplication, team);
}

void InstallationSecurity::validateRunningSource(const std::filesystem::path& source, pid_t pid,
                                                 const UpdateTeam& team) {
  // Pins the pid before delegating; a process that cannot be pinned is treated as an invalid
  // handoff.
  const auto process = PinnedProcess::open(pid);
  if (!process) {
    throw UpdateFailure(update_text::kHandoffInvalid);
  }
  validateRunningSource(source, *process, team);
}

std::vector<pid_t> InstallationSecurity::runningApplications(const UpdateLocations& locations) {
  // Collects this user's processes running the application. With an instance scope set, processes
  // that cannot be pinned, or whose bundle lies outside the scope, are dropped.
  std::vector<pid_t> running = ProcessTable::processesOfBundle(kApplication, ::geteuid());
  if (locations.instanceScope) {
    std::erase_if(running, [&](pid_t pid) {
      const auto process = PinnedProcess::open(pid);
      const auto bundle = process ? ProcessTable::bundleOf(*process) : std::nullopt;
      return !bundle || !UpdatePath::isWithin(*bundle, *locations.instanceScope);
    });
  }
  return running;
}

void InstallationSecurity::refuseOtherApplicationInstances(pid_t sourcePID,
                                                           const UpdateLocations& locations) {
  // Only sourcePID may be running; any other matching pid refuses, and an empty list passes.
  for (const pid_t pid : runningApplications(locations)) {
    if (pid != sourcePID) {
      throw UpdateFailure(kOtherCopy);
    }
  }
}

std::string InstallationSecurity::callerArchitecture(pid_t pid) {
  const auto process = PinnedProcess::open(pid);
  if (!process || process->isTerminated()) {
    throw UpdateFailure(kCallerGone);
  }
  // The architecture is read from the running executable's descriptor. A process that ended
  // meanwhile is reported as gone rather than as unsupported.
  const UniqueFd program = process->openExecutable();
  const auto architecture =
      program ? ElfArchitecture::ofFile(program.get()) : std::optional<std::string_view>();
  if (process->isTerminated()) {
    throw UpdateFailure(kCallerGone);
  }
  if (!architecture) {
    throw UpdateFailure(kCallerArchitecture);
  }
  return std::string(*architecture);
}

void InstallationSecurity::validateArchitecture(const std::filesystem::path& bundle,
                                                std::string_view architecture) {
  // Only the two wire architecture names are accepted, before the bundle is read.
  if (architecture != update_wire::kArchitectureArm64 &&
      architecture != update_wire::kArchitectureX64) {
    throw UpdateFailure(kBundleArchitecture);
  }
  std::optional<std::string> executable;
  try {
    executable = BundleInfo::load(bundle).executableName();
  } catch (const std::exception&) {
    throw UpdateFailure(kBundleArchitecture);
  }
  // The executable name from Info.plist must be a single path component, so names such as "a/b",
  // "." or ".." cannot reach outside Contents/MacOS.
  if (!executable || executable->empty() || executable->find('/') != std::string::npos ||
      *executable == "." || *executable == "..") {
    throw UpdateFailure(kBundleArchitecture);
  }
  const UniqueFd folder = DescriptorFiles::openDirectory((bundle / "Contents" / "MacOS").string());
  const UniqueFd program =
      folder ? DescriptorFiles::openRegularFile(folder.get(), *executable) : UniqueFd();
  const auto found =
      program ? ElfArchitecture::ofFile(program.get()) : std::optional<std::string_view>();
  // The ELF architecture of the named executable must equal the requested one exactly.
  if (!found || *found != architecture) {
    throw UpdateFailure(kBundleArchitecture);
  }
}

std::string InstallationSecurity::updatePublicKey(const UpdateLocations& locations) {
  if (!locations.ownBundle) {
    throw UpdateFailure(update_text::kKeyMissing);
  }
  const std::filesystem::path file =
      *locations.ownBundle / "Contents" / "Resources" / update_wire::kPublicKeyResource;
  struct stat info {};
  // A missing key file, or one that cannot be stat'd, is reported as a missing key rather than an
  // invalid one.
  if (::lstat(file.c_str(), &info) != 0) {
    throw UpdateFailure(update_text::kKeyMissing);
  }
  const std::string text = readFileContents(file, kMaximumKeyFileSize);
  const std::string trimmed(trimAsciiWhitespace(text));
  const auto key = base64DecodeText(trimmed, Base64Whitespace::refuse);
  // After trimming surrounding whitespace, the text must decode strictly to 32 bytes. The trimmed
  // text is returned, not the decoded bytes, so it can be compared with plist strings as text.
  if (!key || key->size() != 32) {
    throw UpdateFailure(kKeyInvalid);
  }
  return trimmed;
}

void InstallationSecurity::validatePinnedKey(const std::filesystem::path& bundle,
                                             const UpdateLocations& locations) {
  const PlistDictionary metadata = bundleMetadata(bundle);
  const auto pinned = plistString(metadata, "OrlithUpdatePublicKey");
  const std::string key = updatePublicKey(locations);
  // The comparison is textual, so a candidate that pins the same key in a different Base64 layout
  // is still refused.
  if (!pinned || *pinned != key) {
    throw UpdateFailure(kKeyChanged);
  }
}

void InstallationSecurity::preserveProfileContract(const std::filesystem::path& candidate,
                                                   const std::filesystem::path& target) {
  const Json installed = sealEntitlements(target);
  const Json offered = sealEntitlements(candidate);
  // The offered bundle must declare the sandbox key as boolean true. A missing key, a non-boolean
  // value or false is refused, even if the installed bundle matches.
  const auto sandbox = offered.find(kProfileContractKeys[0]);
  if (sandbox == offered.end() || !sandbox->is_boolean() || !sandbox->get<bool>()) {
    throw UpdateFailure(kSandboxChanged);
  }
  for (const std::string_view key : kProfileContractKeys) {
    const auto before = installed.find(key);
    const auto after = offered.find(key);
    const bool hadIt = before != installed.end();
    const bool hasIt = after != offered.end();
    // Each contract key must be present in both bundles or absent from both, and equal as JSON
    // when present. Example: the installed app has no keychain-access-groups and the offer adds
    // one, so the update is refused.
    if (hadIt != hasIt || (hadIt && *before != *after)) {
      throw UpdateFailure(kProfileChanged);
    }
  }
}

void InstallationSecurity::validateCandidate(const std::filesystem::path& candidate,
                                             std::string_view version, const UpdateTeam& team,
                                             const UpdateLocations& locations) {
  // The seal is verified first, so the metadata checks below run on a bundle whose contents
  // matched its seal at that point.
  validateCode(candidate, kApplication, team);
  const PlistDictionary metadata = bundleMetadata(candidate);
  // Identifier and short version must both match exactly; a missing or non-string value gives
  // nullopt and fails the comparison.
  if (plistString(metadata, "CFBundleIdentifier") != kApplication ||
      plistString(metadata, "CFBundleShortVersionString") != std::string(version)) {
    throw UpdateFailure(update_text::kWrongIdentity);
  }
  validatePinnedKey(candidate, locations);
  // No separate assessment follows: the seal check above is the platform's assessment here.
}

}  // namespace orlith
