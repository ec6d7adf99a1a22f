// Whole bundle trees copied by descriptor through the tree writer: no link, owner, setuid or
// setgid carried over. A tree is removed with DescriptorTree::remove.
#pragma once

#include <string>

namespace orlith {

class UpdateTreeFiles final {
 public:
  UpdateTreeFiles() = delete;

  // Copies the folder name in sourceFolder to the same or another name in targetFolder, which
  // must not exist yet. A link or special file in the tree throws std::system_error (ELOOP or
  // EPERM); so does any file error.
  static void copy(int sourceFolder, const std::string& sourceName, int targetFolder,
                   const std::string& targetName);
  static void copy(const std::string& sourcePath, const std::string& targetPath);
  // The entries of one open folder into another, existing one.
  static void copyContents(int sourceFolder, int targetFolder);
};

}  // namespace orlith
