// Descriptor-relative tree copy and removal.
#include "update/trust/UpdateTreeFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <vector>

#include "base/files/DescriptorFiles.h"
#include "base/files/SystemError.h"
#include "update/trust/UpdateTreeWriter.h"

namespace orlith {
namespace {

// Per-file byte limit handed to the writer: 2^40 bytes.
constexpr std::uint64_t kFileLimit = 1ULL << 40;

// components is the path below the writer's root. Each entry is pushed before it is written and
// popped afterwards, so a normal return leaves the vector as the caller gave it. A folder is
// created before its contents are copied, depth first.
void copyInto(int source, UpdateTreeWriter& writer, std::vector<std::string>& components) {
  for (const std::string& name : DescriptorFiles::namesIn(source)) {
    const auto info = DescriptorFiles::statAt(source, name);
    if (!info) {
      throwErrno(errno);
    }
    components.push_back(name);
    if (S_ISDIR(info->st_mode)) {
      const UniqueFd folder = DescriptorFiles::openDirectory(source, name);
      if (!folder) {
        throwErrno(errno);
      }
      writer.makeDirectory(components);
      copyInto(folder.get(), writer, components);
    } else if (S_ISREG(info->st_mode)) {
      const UniqueFd file = DescriptorFiles::openRegularFile(source, name);
      if (!file) {
        throwErrno(errno);
      }
      const int fd = file.get();
      // Retries reads interrupted by a signal and returns 0 at the end of the file, which is how
      // the writer knows to stop.
      const auto read = [fd](char* buffer, std::size_t size) -> std::size_t {
        for (;;) {
          const ssize_t got = ::read(fd, buffer, size);
          if (got >= 0) {
            return static_cast<std::size_t>(got);
          }
          if (errno != EINTR) {
            throwErrno(errno);
          }
        }
      };
      // Only the owner-execute bit decides the mode; the group and other bits, setuid and setgid
      // are not carried over.
      const TreeFileMode mode =
          (info->st_mode & S_IXUSR) != 0 ? TreeFileMode::executable : TreeFileMode::regular;
      writer.writeFile(components, mode, read, kFileLimit);
    } else {
      // A link fails with ELOOP, and any other type, such as a FIFO, socket or device, fails with
      // EPERM. The copy stops at the first such entry.
      throwErrno(S_ISLNK(info->st_mode) ? ELOOP : EPERM);
    }
    components.pop_back();
  }
}

// Splits a path into an open descriptor on its parent and its last component: "/a/b" gives an open
// "/a" and the name "b".
std::pair<UniqueFd, std::string> openParentOf(const std::string& path) {
  const std::filesystem::path full(path);
  UniqueFd parent = DescriptorFiles::openDirectory(full.parent_path().string());
  if (!parent) {
    throwErrno(errno);
  }
  return {std::move(parent), full.filename().string()};
}

}  // namespace

void UpdateTreeFiles::copy(int sourceFolder, const std::string& sourceName, int targetFolder,
                           const std::string& targetName) {
  const UniqueFd source = DescriptorFiles::openDirectory(sourceFolder, sourceName);
  if (!source) {
    throwErrno(errno);
  }
  UpdateTreeWriter writer(targetFolder);
  std::vector<std::string> components{targetName};
  // makeDirectory would reuse an existing folder, so the target is tested first so that copying
  // over an existing name fails with EEXIST.
  if (DescriptorFiles::statAt(targetFolder, targetName)) {
    throwErrno(EEXIST);
  }
  writer.makeDirectory(components);
  copyInto(source.get(), writer, components);
}

void UpdateTreeFiles::copy(const std::string& sourcePath, const std::string& targetPath) {
  const auto [source, sourceName] = openParentOf(sourcePath);
  const auto [target, targetName] = openParentOf(targetPath);
  copy(source.get(), sourceName, target.get(), targetName);
}

void UpdateTreeFiles::copyContents(int sourceFolder, int targetFolder) {
  UpdateTreeWriter writer(targetFolder);
  std::vector<std::string> components;
  // With no leading component, entries land directly in targetFolder. An existing folder there is
  // reused, while an existing file makes the writer's exclusive create fail.
  copyInto(sourceFolder, writer, components);
}

}  // namespace orlith
