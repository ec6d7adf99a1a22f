// Threads and descriptors of the test process from /proc.
#include "support/OwnProcess.h"

#include <filesystem>
#include <iterator>

namespace orlith::testing {

namespace {

std::size_t entriesOf(const char* folder) {
  std::filesystem::directory_iterator entries(folder);
  return static_cast<std::size_t>(std::distance(entries, std::filesystem::directory_iterator()));
}

}  // namespace

std::size_t ownThreadCount() {
  return entriesOf("/proc/self/task");
}

std::size_t ownDescriptorCount() {
  return entriesOf("/proc/self/fd");
}

}  // namespace orlith::testing
