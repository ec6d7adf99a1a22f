// Descriptor-relative file helpers.
#include "base/files/DescriptorFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <vector>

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
  struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
  };
  UniqueFd own(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!own) {
    throwErrno(errno);
  }
  const std::unique_ptr<DIR, DirCloser> dir(::fdopendir(own.get()));
  if (!dir) {
    throwErrno(errno);
  }
  // The listing owns the descriptor from here on.
  own.release();
  std::vector<std::string> names;
  errno = 0;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") {
      names.push_back(name);
    }
    errno = 0;
  }
  if (errno != 0) {
    throwErrno(errno);
  }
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

UniqueFd DescriptorFiles::makeFolder(int parent, const std::string& name, mode_t mode,
                                     ExistingFolder existing) {
  const bool made = ::mkdirat(parent, name.c_str(), 0700) == 0;
  if (!made && (errno != EEXIST || existing == ExistingFolder::fail)) {
    throwErrno(errno);
  }
  UniqueFd folder = openDirectory(parent, name);
  if (!folder) {
    throwErrno(errno);
  }
  // The umask only takes bits away; the exact mode comes from fchmod on the folder made.
  if (made && ::fchmod(folder.get(), mode) != 0) {
    throwErrno(errno);
  }
  return folder;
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
