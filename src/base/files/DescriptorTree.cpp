// Descriptor-relative tree walking and removal.
#include "base/files/DescriptorTree.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "base/files/DescriptorFiles.h"
#include "base/files/SystemError.h"
#include "base/files/UniqueFd.h"

namespace orlith {
namespace {

void removeEntry(int parent, const std::string& name, const struct stat& info) {
  if (::unlinkat(parent, name.c_str(), S_ISDIR(info.st_mode) ? AT_REMOVEDIR : 0) != 0 &&
      errno != ENOENT) {
    throwErrno(errno);
  }
}

}  // namespace

void DescriptorTree::walk(int folder, const Visit& visit) {
  for (const std::string& name : DescriptorFiles::namesIn(folder)) {
    struct stat info {};
    if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) {
        continue;
      }
      throwErrno(errno);
    }
    if (!S_ISDIR(info.st_mode)) {
      visit(folder, name, info, -1);
      continue;
    }
    const UniqueFd below = DescriptorFiles::openDirectory(folder, name);
    if (!below) {
      throwErrno(errno);
    }
    walk(below.get(), visit);
    visit(folder, name, info, below.get());
  }
}

void DescriptorTree::remove(int folder, const std::string& name) {
  struct stat info {};
  if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) {
      return;
    }
    throwErrno(errno);
  }
  if (S_ISDIR(info.st_mode)) {
    const UniqueFd below = DescriptorFiles::openDirectory(folder, name);
    if (!below) {
      throwErrno(errno);
    }
    removeContents(below.get());
  }
  removeEntry(folder, name, info);
}

void DescriptorTree::removeContents(int folder) {
  walk(folder, [](int parent, const std::string& name, const struct stat& info, int) {
    removeEntry(parent, name, info);
  });
}

}  // namespace orlith
