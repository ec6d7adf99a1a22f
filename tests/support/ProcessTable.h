// What the tests, the test guard and the benchmarks read of /proc: a process's program, name,
// descendants, CPU time and memory, and this process's own program, open files, mappings,
// threads and descriptors.
// Every read of a process that has gone meanwhile gives nothing rather than throwing.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orlith::testing {

// The program `pid` runs; nothing once it has gone or when it is not ours to read.
std::optional<std::filesystem::path> programOf(pid_t pid);
// The program of this test process.
std::filesystem::path ownProgram();
// The short name of `pid` (its comm); empty once it has gone.
std::string processName(pid_t pid);
// Every process below `root`, not `root` itself, by their parent links.
std::vector<pid_t> descendantsOf(pid_t root);
// Every process whose program satisfies `matches`.
std::vector<pid_t> processesRunning(
    const std::function<bool(const std::filesystem::path&)>& matches);
// utime + stime of `pid` in microseconds, threads that ended included; nothing once it is gone.
std::optional<long long> cpuMicrosOf(pid_t pid);
// The proportional set size of `pid` in kilobytes; zero once it has gone.
long pssKilobytesOf(pid_t pid);
// The file this process has open as `fd`.
std::filesystem::path ownOpenFile(int fd);
// This process's memory map as the kernel lists it, one mapping a line.
std::string ownMemoryMap();
// This process's threads right now.
std::size_t ownThreadCount();
// This process's open descriptors right now; counts the one it opens to list them too, the same
// on every call.
std::size_t ownDescriptorCount();

}  // namespace orlith::testing
