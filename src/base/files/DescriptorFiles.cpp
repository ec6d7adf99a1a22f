// Descriptor-relative file helpers.
#include "base/files/DescriptorFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "base/files/DescriptorTree.h"
#include "base/files/SystemError.h"

namespace orlith {

UniqueFd DescriptorFiles::openDirectory(int folder, const std::string& name) {
  return UniqueFd(::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

UniqueFd DescriptorFiles::openDirectory(const std::string& path) {
  return UniqueFd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

UniqueFd DescriptorFiles::openRegularFile(int folder, const std::string& name) {
  UniqueFd file(
      ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  struct stat info {};
  if (!file || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return UniqueFd();
  }
  return file;
}

std::vector<std::string> DescriptorFiles::namesIn(int folder) {
  std::vector<std::string> names = DescriptorTree::namesIn(folder);
  std::sort(names.begin(), names.end());
  return names;
}

std::optional<std::string> DescriptorFiles::readAtMost(int fd, std::size_t limit) {
  std::string content;
  std::vector<char> block(64 * 1024);
  while (content.size() <= limit) {
    const ssize_t got = ::read(fd, block.data(), block.size());
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      return std::nullopt;
    }
    if (got == 0) {
      break;
    }
    content.append(block.data(), static_cast<std::size_t>(got));
  }
  if (content.size() > limit + 1) {
    content.resize(limit + 1);
  }
  return content;
}

void DescriptorFiles::writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      throwErrno(errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

std::optional<struct stat> DescriptorFiles::statAt(int folder, const std::string& name) {
  struct stat info {};
  if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    return std::nullopt;
  }
  return info;
}

void DescriptorFiles::makeFolderChain(const std::filesystem::path& folder, mode_t mode) {
  std::filesystem::path partial;
  for (const auto& component : folder) {
    partial /= component;
    // An entry that exists, whatever it is, is for the caller to judge.
    if (::mkdir(partial.c_str(), mode) != 0 && errno != EEXIST) {
      throwErrno(errno);
    }
  }
}

bool onlyOwnerCanChange(const struct stat& info, uid_t user) {
  return S_ISDIR(info.st_mode) && info.st_uid == user && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool onlyOwnerCanEnter(const struct stat& info, uid_t user) {
  return S_ISDIR(info.st_mode) && info.st_uid == user && (info.st_mode & 07777) == 0700;
}

}  // namespace orlith
