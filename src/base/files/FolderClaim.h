// The one claimed-folder type: a folder its owner holds for as long as it works in it, with an
// advisory lock on the folder itself. The kernel drops the lock with the owner's last descriptor
// however the process ends, so whether anyone still uses the folder survives the owner's death as
// a fact: a sweep that gets the lock without waiting knows the folder is stale.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>

#include "base/files/UniqueFd.h"

namespace orlith {

class FolderClaim {
 public:
  enum class Sweep { removed, inUse, kept, absent };

  // Holds nothing.
  FolderClaim() = default;

  // Makes the folder `name` in the open folder `parent` (never an existing one) with exactly
  // `mode`, and claims it. A sweep may take the folder between its making and its claim; it is
  // made again then, so a caller never holds the claim of a folder that is gone. `afterMaking`
  // runs between the two steps (tests force that race with it). Throws std::system_error.
  static FolderClaim create(int parent, const std::string& name, mode_t mode,
                            const std::function<void()>& afterMaking = {});
  // Claims the existing folder `name` in `parent`, opened without following a link. Any number
  // of owners may claim one folder. Throws std::system_error, ENOENT when the folder was swept
  // away before the claim held.
  static FolderClaim claim(int parent, const std::string& name);
  // The same for a path; its parent is opened as the path says.
  static FolderClaim claim(const std::filesystem::path& folder);

  // Removes the folder `name` in `parent`, everything in it and nothing through a link, when no
  // owner claims it and `removable` (asked with the folder open and no owner able to claim it
  // meanwhile) agrees; otherwise the folder is left as it is. Throws std::system_error.
  static Sweep removeUnclaimed(int parent, const std::string& name,
                               const std::function<bool(int folder)>& removable = {});

  // Removes the claimed folder: everything in it through the claim's own descriptor, then its
  // name `name` in `parent` only while that still names this folder. The claim lasts until this
  // object goes, so no sweep takes the folder meanwhile. Holding nothing, removes nothing.
  // Throws std::system_error.
  void remove(int parent, const std::string& name) const;
  // The same for a path; its parent is opened as the path says.
  void remove(const std::filesystem::path& folder) const;

  bool holds() const { return static_cast<bool>(fd_); }
  int descriptor() const { return fd_.get(); }
  // Keeps the claim until the process ends, whatever becomes of this object: for a folder that
  // must outlive its owner's work but not be swept while the process runs.
  void keepForProcessLife() { fd_.release(); }

 private:
  explicit FolderClaim(UniqueFd fd) : fd_(std::move(fd)) {}

  UniqueFd fd_;
};

}  // namespace orlith
