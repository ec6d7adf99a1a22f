// Folder trees walked and removed relative to open descriptors: a link inside the tree is visited
// or removed, never followed, so nothing outside the tree can be reached through it.
#pragma once

#include <sys/stat.h>

#include <functional>
#include <string>

namespace orlith {

class DescriptorTree final {
 public:
  DescriptorTree() = delete;

  // Gets the folder holding an entry, the entry's name, its status (a link's own) and, for a
  // folder, the folder opened; -1 for anything else.
  using Visit =
      std::function<void(int parent, const std::string& name, const struct stat& info, int opened)>;

  // Visits every entry below the open folder `folder`, a folder's entries before the folder
  // itself. An entry gone before it is looked at is passed over. Throws std::system_error.
  static void walk(int folder, const Visit& visit);
  // Removes `name` in the open folder `folder` and everything below it. Absent is not an error.
  // Throws std::system_error.
  static void remove(int folder, const std::string& name);
  // Removes every entry of the open folder, leaving the folder itself. Throws std::system_error.
  static void removeContents(int folder);
};

}  // namespace orlith
