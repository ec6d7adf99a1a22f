// The checked runtime folder of the web views, walked with descriptors so that no step follows
// a link.
#include "workspace/surface/RuntimeWebFolder.h"

#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <system_error>

#include "base/files/DescriptorFiles.h"
#include "base/files/UniqueFd.h"

namespace orlith {
namespace {

// This user's alone, no one else may enter it, and its contents live in memory.
bool isOwnersAloneInMemory(int fd) {
  struct stat status {};
  struct statfs system {};
  if (::fstat(fd, &status) != 0 || !onlyOwnerCanEnter(status, ::geteuid()) ||
      ::fstatfs(fd, &system) != 0)
    return false;
  return system.f_type == TMPFS_MAGIC || system.f_type == RAMFS_MAGIC;
}

std::optional<UniqueFd> openOwnersAloneChild(int parent, const char* name) {
  // A folder made here gets its mode whatever the umask took away; one found is taken only as
  // it is.
  UniqueFd child;
  try {
    child = DescriptorFiles::makeFolder(parent, name, 0700, ExistingFolder::open);
  } catch (const std::system_error&) {
    return std::nullopt;
  }
  if (!isOwnersAloneInMemory(child.get()))
    return std::nullopt;
  return child;
}

}  // namespace

std::optional<std::filesystem::path> RuntimeWebFolder::open(const std::filesystem::path& runtime) {
  if (runtime.empty() || !runtime.is_absolute())
    return std::nullopt;
  const UniqueFd folder = DescriptorFiles::openDirectory(runtime.string());
  if (!folder || !isOwnersAloneInMemory(folder.get()))
    return std::nullopt;
  auto app = openOwnersAloneChild(folder.get(), "orlith");
  if (!app)
    return std::nullopt;
  auto web = openOwnersAloneChild(app->get(), "web");
  if (!web)
    return std::nullopt;
  return runtime / "orlith" / "web";
}

}  // namespace orlith
