// Preferences kept in one JSON file, every change written atomically before the setter returns.
//
// The file is a JSON object from key to value: strings, Booleans and numbers as themselves, data
// as {"$data": "<base64>"}. Entries of any other form (written by a later version, say) read as
// absent and are written back unchanged.
//
// Several processes may share the file (one user with two sessions): a write changes only its
// own key in the file as it is now, under an advisory lock, and reload() makes the copy follow
// what the others wrote.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

#include "base/Json.h"
#include "base/Preferences.h"
#include "base/files/UniqueFd.h"

namespace orlith {

class JsonFilePreferences final : public Preferences {
 public:
  enum class LoadOutcome {
    Loaded,
    Missing,
    // The file is damaged: not a JSON object, not a regular file, too large, one the person
    // cannot read at all (its mode denies it), or a link that can never lead to one (a loop,
    // a name too long). It starts empty, and before the first write the file (the link itself) is
    // renamed to "<name>.corrupt" (or "<name>.corrupt.N" when that is taken) so that nothing is
    // lost silently.
    Corrupt,
    // The file could not be read for a passing reason (no descriptor left, an I/O error, a
    // folder on the path closed to the person or looping, a lease held past its break time). It
    // starts empty and is left where it is: each write reads it again first and fails while it
    // does not read.
    Unreadable,
  };

  // Writes happen on the main thread: how long one waits for another process's write.
  static constexpr std::chrono::milliseconds kLockTimeout{1000};

  // Loads the file. Temporary files that an interrupted write left beside it are removed.
  explicit JsonFilePreferences(std::filesystem::path file,
                               std::chrono::milliseconds lockTimeout = kLockTimeout);

  // <XDG config dir>/orlith/preferences.json
  static std::filesystem::path defaultPath();

  const std::filesystem::path& file() const { return file_; }
  LoadOutcome loadOutcome() const { return loadOutcome_; }

  std::optional<PreferenceValue> value(const std::string& key) const override;
  bool isUnreadable() const override { return unread_; }

  // Reads the file again, after another process may have replaced it, and emits changed() for
  // each key whose entry now differs. A file that is gone reads as empty; one that is damaged or
  // unreadable leaves the copy as it was.
  void reload();

 protected:
  void refresh() override { reload(); }
  // A write takes the lock (an flock on the file's folder, and on ".<name>.lock" beside the file
  // where an earlier version left one), waiting at most the lock time-out, reads the file,
  // changes the one key and replaces the file atomically in the same folder (created with mode
  // 0700 when missing). When that fails (full disk, the lock held too long, a file unreadable
  // as LoadOutcome says) the old file stays as it was, the in-memory value is unchanged and
  // std::system_error is thrown. After a write timed out, later writes fail at once for as long
  // as that holder keeps the lock. A string that is not valid UTF-8 cannot be stored:
  // std::invalid_argument.
  void store(const std::string& key, const PreferenceValue& value) override;
  void erase(const std::string& key) override;
  // The same, with the new value made from the one in the file under the lock.
  bool modify(const std::string& key, const PreferenceChange& change) override;

 public:
  // The wait of a write that timed out, which outlives that write (see store()).
  struct LockWaiter;

 private:
  // What a locked write makes of the key's entry in the file as it is now; none removes it.
  using EntryEdit = std::function<std::optional<Json>(const std::optional<Json>& entry)>;

  struct Read {
    // Empty unless Loaded.
    Json document;
    LoadOutcome outcome;
    // Why it was Unreadable.
    std::error_code error;
  };
  Read readDocument() const;
  // Applies `edit` under the lock and replaces the file when that changed the entry; whether it
  // did.
  bool rewriteEntry(const std::string& key, const EntryEdit& edit);
  // Takes the document as the copy and emits changed() for the keys it changes, but `except`.
  void adopt(Json document, const std::string* except);
  void setCorruptFileAside();
  void removeStrayTemporaryFiles() const;
  std::filesystem::path folder() const;
  std::filesystem::path earlierLockPath() const;
  // Opened afresh for each lock: the folder's, and the earlier versions' lock file if any.
  std::vector<UniqueFd> lockDescriptors() const;

  std::filesystem::path file_;
  std::chrono::milliseconds lockTimeout_;
  Json document_ = Json::object();
  LoadOutcome loadOutcome_ = LoadOutcome::Missing;
  // The copy holds nothing of the file yet: the start found it Unreadable.
  bool unread_ = false;
  // At most one: the wait of the last write that timed out, while it lasts.
  std::shared_ptr<LockWaiter> lockWaiter_;
};

}  // namespace orlith
