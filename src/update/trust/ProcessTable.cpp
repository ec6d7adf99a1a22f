// Scanning /proc for bundles.
#include "update/trust/ProcessTable.h"

#include <string>
#include <system_error>

#include "base/BundleInfo.h"
#include "base/files/DescriptorFiles.h"

namespace orlith {
namespace {

// Parses a /proc entry name as a pid. Any non-digit rejects the name, so entries such as "self"
// are skipped. Digits are refused once the running value passes 4,194,304, which keeps the long
// from overflowing. For example, "123" builds up as 1, then 12, then 123.
std::optional<pid_t> pidOfName(const char* name) {
  long value = 0;
  for (const char* c = name; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9' || value > 4'194'304) {
      return std::nullopt;
    }
    value = value * 10 + (*c - '0');
  }
  // An empty name or "0" leaves the value at 0 and gives nothing.
  return value > 0 ? std::optional<pid_t>(static_cast<pid_t>(value)) : std::nullopt;
}

}  // namespace

// The bundle counts only when its Info.plist names this very file as its executable. A helper
// binary that merely sits inside a bundle's folders, whose name differs from the plist's
// executable name, gives nothing.
std::optional<std::filesystem::path> ProcessTable::bundleOfExecutable(
    const std::filesystem::path& executable) {
  const auto bundle = BundleInfo::bundlePathOfExecutable(executable);
  if (!bundle) {
    return std::nullopt;
  }
  try {
    const auto name = BundleInfo::load(*bundle).executableName();
    if (!name || *name != executable.filename().string()) {
      return std::nullopt;
    }
  } catch (const std::exception&) {
    // An unreadable Info.plist is no bundle at all for this purpose.
    return std::nullopt;
  }
  return bundle;
}

std::optional<std::filesystem::path> ProcessTable::bundleOf(const PinnedProcess& process) {
  const auto executable = process.executable();
  // A process whose executable cannot be resolved has no bundle.
  return executable ? bundleOfExecutable(*executable) : std::nullopt;
}

// Collects the pids from /proc that belong to user and whose bundle identifier equals identifier.
// Entries that vanish or cannot be read are skipped rather than failing the scan.
std::vector<pid_t> ProcessTable::processesOfBundle(std::string_view identifier, uid_t user) {
  std::vector<pid_t> found;
  std::vector<std::string> names;
  try {
    const UniqueFd proc = DescriptorFiles::openDirectory("/proc");
    if (!proc) {
      return found;
    }
    names = DescriptorFiles::namesIn(proc.get());
  } catch (const std::system_error&) {
    // An unreadable /proc shows no process.
    return found;
  }
  for (const std::string& name : names) {
    const auto pid = pidOfName(name.c_str());
    if (!pid) {
      continue;
    }
    // The process is pinned before its owner and bundle are examined.
    const auto process = PinnedProcess::open(*pid);
    if (!process || process->owner() != user) {
      continue;
    }
    const auto bundle = bundleOf(*process);
    // Termination is checked after the bundle lookup, so a process that ended during it is not
    // counted.
    if (!bundle || process->isTerminated()) {
      continue;
    }
    try {
      if (BundleInfo::load(*bundle).identifier() == std::string(identifier)) {
        found.push_back(*pid);
      }
    } catch (const std::exception&) {
      // A bundle that cannot be read is skipped, as an unreadable /proc entry is.
      continue;
    }
  }
  return found;
}

}  // namespace orlith
