// Preferences in one atomically replaced JSON file, shared with other processes under a lock.
#include "base/JsonFilePreferences.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include "base/Base64.h"
#include "base/FileContents.h"
#include "base/files/DescriptorFiles.h"
#include "base/files/SystemError.h"
#include "base/files/UniqueFd.h"

namespace orlith {

// The thread of a write that gave up waiting for the lock, blocked in flock until the holder
// lets go; it closes the descriptor then, which releases the lock again.
struct JsonFilePreferences::LockWaiter {
  std::mutex mutex;
  std::condition_variable done;
  // The waiter's while it waits; handed back unless the write gave up.
  UniqueFd fd;
  // Set once the flock returned.
  std::optional<int> error;
  bool abandoned = false;

  void run() {
    int result;
    do {
      result = ::flock(fd.get(), LOCK_EX) == 0 ? 0 : errno;
    } while (result == EINTR);
    std::lock_guard lock(mutex);
    if (abandoned) {
      fd.reset();
    }
    error = result;
    done.notify_one();
  }

  bool finished() {
    std::lock_guard lock(mutex);
    return error.has_value();
  }
};

namespace {

constexpr std::string_view kDataMember = "$data";
// Preferences are small; a larger file is not one of ours.
constexpr std::size_t kMaxFileSize = 16 << 20;

// The flocks that make up the preferences lock, taken in order and held until destruction.
// Every process that writes the file takes them, so a read, change and replace is never
// interleaved with another's.
class FileLock {
 public:
  // Takes the locks of `descriptors`, which it owns from here on. Throws std::system_error
  // when one cannot be taken, with ETIMEDOUT when another holds it past `timeout` (at once for
  // a time-out of zero, and at once while the holder that made an earlier write of `waiter`'s
  // owner time out keeps it).
  FileLock(std::vector<UniqueFd> descriptors, std::chrono::milliseconds timeout,
           std::shared_ptr<JsonFilePreferences::LockWaiter>& waiter, const std::string& what)
      : fds_(std::move(descriptors)) {
    if (waiter && waiter->finished()) {
      waiter.reset();
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (std::size_t index = 0; index < fds_.size(); ++index) {
      int error = lockNow(fds_[index].get());
      if (error == EWOULDBLOCK && timeout.count() > 0 && !waiter) {
        error = waitForLock(index, deadline, waiter);
      }
      if (error == EWOULDBLOCK) {
        error = ETIMEDOUT;
      }
      if (error != 0) {
        throwErrno(error, error == ETIMEDOUT ? "another process keeps " + what + " locked"
                                             : "cannot lock " + what);
      }
    }
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  static int lockNow(int fd) {
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      if (errno != EINTR) {
        return errno;
      }
    }
    return 0;
  }

  // A blocking flock waits in the kernel's queue, so a process that writes often cannot starve
  // this one as polling would let it. It waits on a thread of its own. A time-out leaves that
  // thread as the owner's one waiter, holding the descriptor until it gets the lock and closes
  // it again; until then the owner's writes fail at once rather than stall the window each.
  int waitForLock(std::size_t index, std::chrono::steady_clock::time_point deadline,
                  std::shared_ptr<JsonFilePreferences::LockWaiter>& waiter) {
    auto wait = std::make_shared<JsonFilePreferences::LockWaiter>();
    wait->fd = std::move(fds_[index]);
    try {
      std::thread([wait] { wait->run(); }).detach();
    } catch (const std::system_error&) {
      fds_[index] = std::move(wait->fd);
      return EAGAIN;
    }
    std::unique_lock lock(wait->mutex);
    if (wait->done.wait_until(lock, deadline, [&] { return wait->error.has_value(); })) {
      fds_[index] = std::move(wait->fd);
      return *wait->error;
    }
    // The descriptor is the thread's to close now.
    wait->abandoned = true;
    waiter = std::move(wait);
    return ETIMEDOUT;
  }

  // Closing them, also when the constructor throws, releases the locks.
  std::vector<UniqueFd> fds_;
};

std::optional<PreferenceValue> decodeEntry(const Json& entry) {
  if (entry.is_string()) {
    return PreferenceValue(std::in_place_type<std::string>, entry.get<std::string>());
  }
  if (entry.is_boolean()) {
    return PreferenceValue(std::in_place_type<bool>, entry.get<bool>());
  }
  if (entry.is_number()) {
    return PreferenceValue(std::in_place_type<double>, entry.get<double>());
  }
  if (entry.is_object() && entry.size() == 1) {
    auto it = entry.find(kDataMember);
    if (it != entry.end() && it->is_string()) {
      if (auto bytes = base64Decode(it->get_ref<const std::string&>())) {
        return PreferenceValue(std::in_place_type<PreferenceData>, std::move(*bytes));
      }
    }
  }
  return std::nullopt;
}

// Whether the mode lets the person read the file, as the kernel would judge it.
bool modeLetsRead(const struct stat& info) {
  if (info.st_uid == ::geteuid()) {
    return (info.st_mode & S_IRUSR) != 0;
  }
  bool inGroup = info.st_gid == ::getegid();
  if (const int count = ::getgroups(0, nullptr); !inGroup && count > 0) {
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    const int listed = ::getgroups(count, groups.data());
    inGroup = listed > 0 && std::find(groups.begin(), groups.begin() + listed, info.st_gid) !=
                                groups.begin() + listed;
  }
  return (info.st_mode & (inGroup ? S_IRGRP : S_IROTH)) != 0;
}

// Whether a file that failed to read with `error` is damaged rather than unreadable for now: not
// a regular file, too large, one the person cannot read at all (another user's, or without read
// permission: what a `sudo` run leaves), or a link of its own that leads to no file for a reason
// no wait mends (a loop, a name too long). A folder on the path that is closed to the person, or
// loops, hides the file from stat too, and is passing: nothing there can be set aside.
bool isDamaged(const std::filesystem::path& file, std::error_code error) {
  if (error == std::errc::file_too_large) {
    return true;
  }
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) {
    const int followError = errno;
    // lstat resolves every folder above the file but not the file's own entry: when it finds a
    // link there, the loop or the long name is in that link.
    struct stat entry {};
    return (followError == ELOOP || followError == ENAMETOOLONG) &&
           ::lstat(file.c_str(), &entry) == 0 && S_ISLNK(entry.st_mode);
  }
  return !S_ISREG(info.st_mode) || (error == std::errc::permission_denied && !modeLetsRead(info));
}

Json encodeEntry(const PreferenceValue& value) {
  return std::visit(
      [](const auto& alternative) -> Json {
        using T = std::decay_t<decltype(alternative)>;
        if constexpr (std::is_same_v<T, PreferenceData>) {
          return Json{{kDataMember, base64Encode(alternative)}};
        } else {
          return Json(alternative);
        }
      },
      value);
}

}  // namespace

JsonFilePreferences::JsonFilePreferences(std::filesystem::path file,
                                         std::chrono::milliseconds lockTimeout)
    : file_(std::move(file)), lockTimeout_(lockTimeout) {
  removeStrayTemporaryFiles();
  Read read = readDocument();
  document_ = std::move(read.document);
  loadOutcome_ = read.outcome;
  unread_ = read.outcome == LoadOutcome::Unreadable;
}

std::filesystem::path JsonFilePreferences::defaultPath() {
  return std::filesystem::path(g_get_user_config_dir()) / "orlith" / "preferences.json";
}

std::filesystem::path JsonFilePreferences::folder() const {
  return file_.parent_path().empty() ? std::filesystem::path(".") : file_.parent_path();
}

std::filesystem::path JsonFilePreferences::earlierLockPath() const {
  return file_.parent_path() / ("." + file_.filename().string() + ".lock");
}

std::vector<UniqueFd> JsonFilePreferences::lockDescriptors() const {
  // A folder holds no lock once its holders are gone, whoever made it: no file that another user
  // left (one `sudo` run) can stop the person's writes.
  UniqueFd folderFd(::open(folder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folderFd) {
    throwErrno(errno, "cannot open " + folder().string());
  }
  std::vector<UniqueFd> descriptors;
  descriptors.push_back(std::move(folderFd));
  // Earlier versions lock the file beside the preferences instead; taken too where it exists, so
  // both versions exclude each other while an update runs one beside the other. One that cannot
  // be opened (another user's) can be held by no writer of this user's either.
  UniqueFd earlierFd(
      ::open(earlierLockPath().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (earlierFd) {
    descriptors.push_back(std::move(earlierFd));
  }
  return descriptors;
}

JsonFilePreferences::Read JsonFilePreferences::readDocument() const {
  try {
    Json document = parseJson(readFileContents(file_, kMaxFileSize));
    if (document.is_object()) {
      return {std::move(document), LoadOutcome::Loaded, {}};
    }
  } catch (const std::system_error& error) {
    if (error.code() == std::errc::no_such_file_or_directory ||
        error.code() == std::errc::not_a_directory) {
      return {Json::object(), LoadOutcome::Missing, {}};
    }
    if (!isDamaged(file_, error.code())) {
      return {Json::object(), LoadOutcome::Unreadable, error.code()};
    }
  } catch (const JsonDecodeError&) {
    // Treated as a corrupt file, below.
  }
  return {Json::object(), LoadOutcome::Corrupt, {}};
}

std::optional<PreferenceValue> JsonFilePreferences::value(const std::string& key) const {
  auto it = document_.find(key);
  if (it == document_.end()) {
    return std::nullopt;
  }
  return decodeEntry(*it);
}

void JsonFilePreferences::reload() {
  Read read = readDocument();
  if (read.outcome == LoadOutcome::Loaded || read.outcome == LoadOutcome::Missing) {
    adopt(std::move(read.document), nullptr);
  }
}

void JsonFilePreferences::adopt(Json document, const std::string* except) {
  std::vector<std::string> changedKeys;
  for (const auto& [key, entry] : document_.items()) {
    auto now = document.find(key);
    if ((now == document.end() || *now != entry) && (!except || key != *except)) {
      changedKeys.push_back(key);
    }
  }
  for (const auto& [key, entry] : document.items()) {
    if (!document_.contains(key) && (!except || key != *except)) {
      changedKeys.push_back(key);
    }
  }
  document_ = std::move(document);
  unread_ = false;
  for (const std::string& key : changedKeys) {
    notifyChanged(key);
  }
}

void JsonFilePreferences::store(const std::string& key, const PreferenceValue& value) {
  rewriteEntry(key, [&](const std::optional<Json>&) { return encodeEntry(value); });
}

void JsonFilePreferences::erase(const std::string& key) {
  rewriteEntry(key, [](const std::optional<Json>&) { return std::nullopt; });
}

bool JsonFilePreferences::modify(const std::string& key, const PreferenceChange& change) {
  return rewriteEntry(key, [&](const std::optional<Json>& entry) -> std::optional<Json> {
    const std::optional<PreferenceValue> current = entry ? decodeEntry(*entry) : std::nullopt;
    std::optional<PreferenceValue> next = change(current);
    if (next == current) {
      // Unchanged, an entry of a form this version does not read included.
      return entry;
    }
    return next ? std::optional<Json>(encodeEntry(*next)) : std::nullopt;
  });
}

bool JsonFilePreferences::rewriteEntry(const std::string& key, const EntryEdit& edit) {
  DescriptorFiles::makeFolderChain(folder(), 0700);
  FileLock lock(lockDescriptors(), lockTimeout_, lockWaiter_, folder().string());
  // The file as the other processes left it: only this key is this write's to change.
  auto [document, outcome, error] = readDocument();
  if (outcome == LoadOutcome::Unreadable) {
    // What the others wrote is not known, and a write now would replace it.
    throwErrno(error.value(), "cannot read " + file_.string());
  }
  if (outcome == LoadOutcome::Corrupt) {
    // What this process last read is the best left of it; the file itself is kept aside.
    document = document_;
  }
  std::optional<Json> entry;
  if (auto it = document.find(key); it != document.end()) {
    entry = *it;
  }
  std::optional<Json> next = edit(entry);
  if (next == entry) {
    if (outcome != LoadOutcome::Corrupt) {
      adopt(std::move(document), nullptr);
    }
    return false;
  }
  if (next) {
    document[key] = std::move(*next);
  } else {
    document.erase(key);
  }
  std::string text;
  try {
    text = document.dump(2) + "\n";
  } catch (const Json::type_error&) {
    throw std::invalid_argument("Preferences: a key or string is not valid UTF-8");
  }
  if (outcome == LoadOutcome::Corrupt) {
    setCorruptFileAside();
  }
  // The configuration folder may be a link the person made.
  writeFileAtomically(file_, text, 0600, FolderLink::follow);
  adopt(std::move(document), &key);
  return true;
}

void JsonFilePreferences::setCorruptFileAside() {
  const std::string name = file_.string();
  for (int index = 0; index < 100; ++index) {
    std::string aside = name + ".corrupt" + (index == 0 ? "" : "." + std::to_string(index));
    if (::renameat2(AT_FDCWD, name.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) {
      return;
    }
    if (errno == ENOENT) {
      // Nothing is left to keep.
      return;
    }
    if (errno != EEXIST) {
      throwErrno(errno, "cannot keep the unreadable " + file_.string() + " aside");
    }
  }
  throwErrno(EEXIST, "cannot keep the unreadable " + file_.string() + " aside");
}

void JsonFilePreferences::removeStrayTemporaryFiles() const {
  std::error_code error;
  const std::filesystem::path directory = folder();
  if (!std::filesystem::is_directory(directory, error)) {
    return;
  }
  try {
    // A write in progress holds the lock and its temporary file is not stray: the sweep waits
    // for no one and is left to a later start.
    std::shared_ptr<LockWaiter> noWaiter;
    FileLock lock(lockDescriptors(), std::chrono::milliseconds(0), noWaiter, directory.string());
    std::string prefix = temporaryFilePrefix(file_);
    // Best effort: a folder that cannot be listed is reported by the first write instead.
    for (std::filesystem::directory_iterator it(directory, error), end; !error && it != end;
         it.increment(error)) {
      if (it->path().filename().string().starts_with(prefix)) {
        std::filesystem::remove(it->path(), error);
        error.clear();
      }
    }
  } catch (const std::system_error&) {
    // Locked by another process's write, or the folder cannot be opened: nothing is swept now.
  }
}

}  // namespace orlith
