// The registry of downloads in progress.
#include "workspace/surface/ActiveDownloads.h"

namespace orlith {

// Ids are kept in a set, so inserting one already present changes nothing, and a single remove
// then clears it.
void ActiveDownloads::insert(const std::string& id) {
  std::lock_guard lock(activeDownloadsLock_);
  activeDownloadRegistry_.insert(id);
}

void ActiveDownloads::remove(const std::string& id) {
  std::lock_guard lock(activeDownloadsLock_);
  activeDownloadRegistry_.erase(id);
}

// The answer may be stale once the lock is released, since another thread can insert right after.
bool ActiveDownloads::isEmpty() const {
  std::lock_guard lock(activeDownloadsLock_);
  return activeDownloadRegistry_.empty();
}

std::size_t ActiveDownloads::count() const {
  std::lock_guard lock(activeDownloadsLock_);
  return activeDownloadRegistry_.size();
}

}  // namespace orlith
