// A fresh directory (mode 0700) under the system's temporary folder, or in memory under /dev/shm,
// removed with everything in it.
#pragma once

#include <filesystem>

namespace orlith {

class TemporaryDirectory {
 public:
  enum class Backing { temporaryFolder, memory };

  explicit TemporaryDirectory(Backing backing = Backing::temporaryFolder);
  // Under a folder of the caller's choosing.
  explicit TemporaryDirectory(const std::filesystem::path& parent);
  ~TemporaryDirectory();
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace orlith
