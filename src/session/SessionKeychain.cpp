// The session's keyring item, its calls serialised on one thread.
#include "session/SessionKeychain.h"

#include <exception>
#include <functional>
#include <mutex>
#include <optional>

#include "base/MainQueue.h"
#include "session/OrlithWire.h"

namespace orlith {
namespace {

// Runs one job on the keychain's thread and resumes the awaiter through the main queue.
template <class R>
class KeychainThreadAwaiter {
 public:
  KeychainThreadAwaiter(std::shared_ptr<WorkerPool> thread, std::function<R()> job)
      : thread_(std::move(thread)), job_(std::move(job)) {}

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> awaiting) {
    pending_.arm(awaiting);
    thread_->submit([job = std::move(job_), result = result_, slot = pending_.slot()] {
      result->emplace(job());
      // With no queue installed the program is shutting down and nothing is left to resume.
      if (MainQueue* queue = MainQueue::installed())
        queue->post([slot] { detail::resumeSlot(slot); });
    });
  }
  R await_resume() { return std::move(**result_); }

 private:
  std::shared_ptr<WorkerPool> thread_;
  std::function<R()> job_;
  std::shared_ptr<std::optional<R>> result_ = std::make_shared<std::optional<R>>();
  detail::PendingResume pending_;
};

template <class R>
Task<R> onKeychainThread(std::shared_ptr<WorkerPool> thread, std::function<R()> job) {
  KeychainThreadAwaiter<R> awaiter(std::move(thread), std::move(job));
  co_return co_await awaiter;
}

}  // namespace

// What the item should hold, as last reported to the keychain's callers. Touched on the
// keychain's thread, and by the store's late-change report on another.
struct SessionKeychain::Reported {
  enum class Kind { unknown, item, noItem };

  void learn(const SecretReadResult& read) {
    std::lock_guard lock(mutex);
    if (kind != Kind::unknown || read.kind == SecretReadResult::Kind::failure)
      return;
    kind = read.kind == SecretReadResult::Kind::data ? Kind::item : Kind::noItem;
    data = read.data;
  }
  void wrote(const std::string& written) {
    std::lock_guard lock(mutex);
    kind = Kind::item;
    data = written;
  }
  void removing() {
    std::lock_guard lock(mutex);
    kind = Kind::noItem;
    data.clear();
  }
  // After a change nobody was told of, on the keychain's thread: the item back to what was
  // reported. With nothing reported yet, what changed was a write reported failed, which must
  // leave no item.
  void putBack(SecretStore& store, const SecretItemKey& key) {
    std::optional<std::string> reported;
    {
      std::lock_guard lock(mutex);
      if (kind == Kind::unknown)
        kind = Kind::noItem;
      if (kind == Kind::item)
        reported = data;
    }
    try {
      if (reported)
        writeItem(store, key, *reported);
      else
        store.remove(key);
    } catch (const std::exception&) {
      // Nothing further to try; a later call's outcome is reported as it comes.
    }
  }

  std::mutex mutex;
  Kind kind = Kind::unknown;
  std::string data;
};

std::string SessionKeychain::serviceFor(const std::optional<std::string>& bundleIdentifier) {
  std::string service = bundleIdentifier ? *bundleIdentifier : std::string(wire::kBundleIdFallback);
  return service + ".session";
}

SessionKeychain::SessionKeychain(std::shared_ptr<SecretStore> store, std::string service)
    : store_(std::move(store)),
      key_{std::move(service), std::string(kAccount)},
      thread_(std::make_shared<WorkerPool>(1)),
      reported_(std::make_shared<Reported>()) {
  // Queued behind every call already asked for, so it puts back what the last of them reported.
  store_->addLateChangeHandler(
      [store = std::weak_ptr<SecretStore>(store_), key = key_,
       thread = std::weak_ptr<WorkerPool>(thread_),
       reported = std::weak_ptr<Reported>(reported_)](const SecretItemKey& changed) {
        std::shared_ptr<WorkerPool> onThread = thread.lock();
        if (!onThread || !(changed == key))
          return;
        onThread->submit([store, key, reported] {
          std::shared_ptr<SecretStore> owner = store.lock();
          if (std::shared_ptr<Reported> settled = reported.lock(); owner && settled)
            settled->putBack(*owner, key);
        });
      });
}

Task<SecretReadResult> SessionKeychain::read() {
  std::function<SecretReadResult()> job = [store = store_, key = key_, reported = reported_] {
    try {
      SecretReadResult result = store->read(key);
      reported->learn(result);
      return result;
    } catch (const std::exception&) {
      return SecretReadResult::failed();
    }
  };
  return onKeychainThread(thread_, std::move(job));
}

Task<bool> SessionKeychain::write(std::string data) {
  std::function<bool()> job = [store = store_, key = key_, data = std::move(data),
                               reported = reported_] {
    try {
      if (!writeItem(*store, key, data))
        return false;
      reported->wrote(data);
      return true;
    } catch (const std::exception&) {
      return false;
    }
  };
  return onKeychainThread(thread_, std::move(job));
}

Task<bool> SessionKeychain::remove() {
  std::function<bool()> job = [store = store_, key = key_, reported = reported_] {
    // Asked for whatever the keyring answers: the session has ended either way.
    reported->removing();
    try {
      return store->remove(key) != SecretRemoveStatus::failed;
    } catch (const std::exception&) {
      return false;
    }
  };
  return onKeychainThread(thread_, std::move(job));
}

bool SessionKeychain::writeItem(SecretStore& store, const SecretItemKey& key,
                                const std::string& data) {
  switch (store.update(key, data)) {
    case SecretUpdateStatus::updated:
      return true;
    case SecretUpdateStatus::failed:
      return false;
    case SecretUpdateStatus::notFound:
      break;
  }
  switch (store.add(key, data)) {
    case SecretAddStatus::added:
      return true;
    case SecretAddStatus::failed:
      return false;
    case SecretAddStatus::duplicate:
      return store.update(key, data) == SecretUpdateStatus::updated;
  }
  return false;
}

}  // namespace orlith
