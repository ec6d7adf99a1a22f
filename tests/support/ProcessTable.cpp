// Reads of /proc. Plain reads rather than streams: a stream reports a vanished process by
// throwing from inside its buffer. Links only the standard library, as the test guard does.
#include "support/ProcessTable.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

namespace orlith::testing {
namespace {

std::string readProcFile(const std::string& path) {
  std::string text;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return text;
  char buffer[4096];
  ssize_t got = 0;
  while ((got = ::read(fd, buffer, sizeof buffer)) > 0)
    text.append(buffer, static_cast<std::size_t>(got));
  ::close(fd);
  return got < 0 ? std::string() : text;
}

std::string procPath(pid_t pid, const char* file) {
  return "/proc/" + std::to_string(pid) + "/" + file;
}

// The fields of stat after the name in parentheses (which may hold spaces and parentheses),
// starting with the state (field 3); empty once the process has gone.
std::string statFieldsAfterName(pid_t pid) {
  const std::string text = readProcFile(procPath(pid, "stat"));
  const auto close = text.rfind(')');
  return close == std::string::npos ? std::string() : text.substr(close + 1);
}

// Every process id in /proc.
std::vector<pid_t> allProcesses() {
  std::vector<pid_t> pids;
  std::error_code error;
  try {
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
      const std::string name = entry.path().filename();
      if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos)
        pids.push_back(static_cast<pid_t>(std::stol(name)));
    }
  } catch (const std::exception&) {
    // The listing changed under the reader: what was read so far is what a caller's next
    // round builds on.
  }
  return pids;
}

}  // namespace

std::optional<std::filesystem::path> programOf(pid_t pid) {
  std::error_code error;
  auto target = std::filesystem::read_symlink(procPath(pid, "exe"), error);
  if (error)
    return std::nullopt;
  return target;
}

std::filesystem::path ownProgram() {
  return std::filesystem::read_symlink("/proc/self/exe");
}

std::string processName(pid_t pid) {
  std::string name = readProcFile(procPath(pid, "comm"));
  if (!name.empty() && name.back() == '\n')
    name.pop_back();
  return name;
}

std::vector<pid_t> descendantsOf(pid_t root) {
  std::map<pid_t, pid_t> parentOf;
  for (pid_t pid : allProcesses()) {
    std::istringstream fields(statFieldsAfterName(pid));
    char state = 0;
    pid_t parent = 0;
    if (fields >> state >> parent)
      parentOf[pid] = parent;
  }
  std::set<pid_t> below{root};
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& [pid, parent] : parentOf) {
      if (below.contains(parent) && below.insert(pid).second)
        grew = true;
    }
  }
  below.erase(root);
  return {below.begin(), below.end()};
}

std::vector<pid_t> processesRunning(
    const std::function<bool(const std::filesystem::path&)>& matches) {
  std::vector<pid_t> found;
  for (pid_t pid : allProcesses()) {
    if (const auto program = programOf(pid); program && matches(*program))
      found.push_back(pid);
  }
  return found;
}

std::optional<long long> cpuMicrosOf(pid_t pid) {
  std::istringstream fields(statFieldsAfterName(pid));
  std::string skipped;
  // The state (3), fields 4..13, then utime (14) and stime (15).
  for (int field = 3; field <= 13; ++field)
    fields >> skipped;
  long long utime = 0;
  long long stime = 0;
  if (!(fields >> utime >> stime))
    return std::nullopt;
  return (utime + stime) * 1'000'000 / ::sysconf(_SC_CLK_TCK);
}

long pssKilobytesOf(pid_t pid) {
  std::istringstream rollup(readProcFile(procPath(pid, "smaps_rollup")));
  std::string line;
  while (std::getline(rollup, line)) {
    if (line.rfind("Pss:", 0) == 0)
      return std::strtol(line.c_str() + 4, nullptr, 10);
  }
  return 0;
}

std::filesystem::path ownOpenFile(int fd) {
  return std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd));
}

std::string ownMemoryMap() {
  return readProcFile("/proc/self/maps");
}

std::size_t ownThreadCount() {
  std::filesystem::directory_iterator entries("/proc/self/task");
  return static_cast<std::size_t>(std::distance(entries, std::filesystem::directory_iterator()));
}

std::size_t ownDescriptorCount() {
  std::filesystem::directory_iterator entries("/proc/self/fd");
  return static_cast<std::size_t>(std::distance(entries, std::filesystem::directory_iterator()));
}

}  // namespace orlith::testing
