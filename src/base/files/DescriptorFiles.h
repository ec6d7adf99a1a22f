// Small descriptor-relative file operations that every subsystem shares: nothing here follows a
// symbolic link below the folder it is given.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/files/UniqueFd.h"

namespace orlith {

// What makeFolder does with an entry already at the name.
enum class ExistingFolder { fail, open };

class DescriptorFiles final {
 public:
  DescriptorFiles() = delete;

  // openat(O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); an invalid descriptor on failure,
  // with errno set.
  static UniqueFd openDirectory(int folder, const std::string& name);
  static UniqueFd openDirectory(const std::string& path);
  // A regular file opened read-only without following a link and without blocking on a FIFO.
  static UniqueFd openRegularFile(int folder, const std::string& name);
  // Up to limit + 1 bytes, so a caller can tell a file that is too long; nothing on a read error.
  static std::optional<std::string> readAtMost(int fd, std::size_t limit);
  // Writes every byte, retrying short writes and signals. Throws std::system_error.
  static void writeAll(int fd, std::string_view bytes);
  static std::optional<struct stat> statAt(int folder, const std::string& name);
  // The names in a folder, sorted, "." and ".." left out. The folder is opened afresh through
  // its descriptor, so listing never moves the caller's own position. Throws std::system_error.
  static std::vector<std::string> namesIn(int folder);
  // Makes the folder `name` in `parent` with exactly `mode`, whatever the umask takes, and returns
  // it opened as openDirectory opens. An entry already there fails with EEXIST, or with
  // ExistingFolder::open is opened as it is, its mode untouched. Throws std::system_error.
  static UniqueFd makeFolder(int parent, const std::string& name, mode_t mode,
                             ExistingFolder existing = ExistingFolder::fail);
  // Makes `folder` and each missing folder above it with `mode` (less the umask). An existing
  // entry is left as it is, whatever it is (links among them followed), for the caller to judge.
  // Throws std::system_error.
  static void makeFolderChain(const std::filesystem::path& folder, mode_t mode);
};

// The two rules a folder of the user's is held to. Both want a real folder (no link) of `user`:
// one that nobody else can change (group and others may still read and enter it: 0755 passes)...
bool onlyOwnerCanChange(const struct stat& info, uid_t user);
// ...and one that nobody else can even enter, exactly mode 0700, as a runtime folder must be.
bool onlyOwnerCanEnter(const struct stat& info, uid_t user);

}  // namespace orlith
