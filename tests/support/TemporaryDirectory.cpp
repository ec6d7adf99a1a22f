// Temporary directories for tests.
#include "support/TemporaryDirectory.h"

#include <stdlib.h>

#include <string>
#include <system_error>

namespace orlith {

// A login session's runtime folder is in memory; /dev/shm is where a test finds memory.
TemporaryDirectory::TemporaryDirectory(Backing backing)
    : TemporaryDirectory(backing == Backing::memory ? std::filesystem::path("/dev/shm")
                                                    : std::filesystem::temp_directory_path()) {}

TemporaryDirectory::TemporaryDirectory(const std::filesystem::path& parent) {
  std::string pattern = (parent / "orlith-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "mkdtemp");
  }
  path_ = pattern;
}

TemporaryDirectory::~TemporaryDirectory() {
  std::error_code error;
  // Tests may have made parts read-only; as root that does not stop removal.
  std::filesystem::remove_all(path_, error);
}

}  // namespace orlith
