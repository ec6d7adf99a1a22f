// Descriptor-relative tree writing.
#include "update/trust/UpdateTreeWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "base/files/DescriptorFiles.h"
#include "base/files/SystemError.h"

namespace orlith {
namespace {

// Each component must be a single plain name, so a path can neither climb out of the root nor name
// several levels at once.
void checkName(const std::string& name) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
    throwErrno(EINVAL);
  }
}

// The folder name inside folder, made 0755 when missing.
UniqueFd enter(int folder, const std::string& name) {
  checkName(name);
  try {
    // An existing folder is opened rather than refused, which is what lets makeDirectory and
    // openParent reuse folders.
    return DescriptorFiles::makeFolder(folder, name, 0755, ExistingFolder::open);
  } catch (const std::system_error& error) {
    // A link where a folder belongs is no folder.
    if (error.code().value() == ELOOP) {
      throwErrno(ENOTDIR);
    }
    throw;
  }
}

}  // namespace

UniqueFd UpdateTreeWriter::openParent(const std::vector<std::string>& components) {
  // The root is borrowed, so it is duplicated first. The loop replaces, and so closes, folder as
  // it descends, and that must never close the caller's descriptor.
  UniqueFd folder(::fcntl(root_, F_DUPFD_CLOEXEC, 0));
  if (!folder) {
    throwErrno(errno);
  }
  // Walks every component but the last, creating missing folders 0755. For {"a","b","f"} it enters
  // a, then b, and returns b.
  for (std::size_t i = 0; i + 1 < components.size(); ++i) {
    folder = enter(folder.get(), components[i]);
  }
  return folder;
}

void UpdateTreeWriter::makeDirectory(const std::vector<std::string>& components) {
  if (components.empty()) {
    throwErrno(EINVAL);
  }
  const UniqueFd parent = openParent(components);
  // The returned descriptor is dropped at once; only the folder's creation or check is wanted.
  enter(parent.get(), components.back());
}

std::uint64_t UpdateTreeWriter::writeFile(const std::vector<std::string>& components,
                                          TreeFileMode mode, const Source& source,
                                          std::uint64_t limit) {
  if (components.empty()) {
    throwErrno(EINVAL);
  }
  // The last name is checked here because openParent stops before it and the openat below uses it
  // directly.
  checkName(components.back());
  const UniqueFd parent = openParent(components);
  // O_EXCL and O_NOFOLLOW make the create fail on an existing file or a link at the name. The file
  // stays 0600 until it is complete.
  const UniqueFd file(::openat(parent.get(), components.back().c_str(),
                               O_CREAT | O_EXCL | O_NOFOLLOW | O_WRONLY | O_CLOEXEC, 0600));
  if (!file) {
    throwErrno(errno);
  }
  std::uint64_t total = 0;
  std::string block(256 * 1024, '\0');
  for (;;) {
    const std::size_t got = source(block.data(), block.size());
    if (got == 0) {
      break;
    }
    total += got;
    // The limit is tested before each write, so a file never holds more than limit bytes. With a
    // limit of 10 and two reads of 8 bytes, the first read is written and the second throws.
    if (total > limit) {
      throwErrno(EFBIG);
    }
    DescriptorFiles::writeAll(file.get(), std::string_view(block).substr(0, got));
  }
  // The final mode is set only after all the data has been written.
  if (::fchmod(file.get(), mode == TreeFileMode::executable ? 0755 : 0644) != 0) {
    throwErrno(errno);
  }
  return total;
}

}  // namespace orlith
