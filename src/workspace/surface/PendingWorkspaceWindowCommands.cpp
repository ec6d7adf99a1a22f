// Parking of command types between windows.
#include "workspace/surface/PendingWorkspaceWindowCommands.h"

#include <algorithm>

namespace orlith {

bool PendingWorkspaceWindowCommands::enqueue(std::string_view type, std::int64_t sessionRevision,
                                             TimePoint now) {
  // Other types return before the clear below, so they leave stale parked types in place.
  if (type != "billing-return" && type != "search")
    return false;
  if (sessionRevision_ != sessionRevision || isExpired(now))
    clear();
  // Taken after the clear, so a stale store counts as empty: a type parked at 0 s, then another at
  // 31 s, returns true.
  const bool wasEmpty = commands_.empty();
  if (std::find(commands_.begin(), commands_.end(), type) == commands_.end() &&
      commands_.size() < kMaxParked) {
    commands_.emplace_back(type);
  }
  sessionRevision_ = sessionRevision;
  // Only the first park since a clear sets it, so later types do not extend the 30 s.
  if (!createdAt_)
    createdAt_ = now;
  return wasEmpty;
}

std::vector<std::string> PendingWorkspaceWindowCommands::take(std::int64_t sessionRevision,
                                                              TimePoint now) {
  std::vector<std::string> taken;
  if (sessionRevision_ == sessionRevision && createdAt_ && !isExpired(now))
    taken = std::move(commands_);
  clear();
  return taken;
}

void PendingWorkspaceWindowCommands::clear() {
  commands_.clear();
  sessionRevision_.reset();
  createdAt_.reset();
}

}  // namespace orlith
