// Timers on a GLib main context.
#include "platform/glib/GlibScheduler.h"

#include <glib-unix.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <stdexcept>

#include "base/files/SystemError.h"
#include "base/files/UniqueFd.h"

namespace orlith {

namespace {

struct TimerCallback {
  std::function<void()> action;
  bool repeating;
};

// Runs the action, then returns CONTINUE for a repeating timer so GLib fires it again after the
// same interval. It returns REMOVE for a one-shot timer, which destroys the source and lets
// freeCallback delete the TimerCallback.
gboolean fire(gpointer data) noexcept {
  // GLib keeps the callback data alive through the dispatch even if the action cancels its own
  // timer, so `callback` stays valid after the call.
  auto* callback = static_cast<TimerCallback*>(data);
  callback->action();
  return callback->repeating ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

void freeCallback(gpointer data) {
  delete static_cast<TimerCallback*>(data);
}

// A one-shot timerfd and its action; the descriptor closes with the source.
struct BoottimeCallback {
  // Owns the timerfd that the source polls; the descriptor closes only when freeBoottimeCallback
  // deletes this struct as the source is freed.
  UniqueFd fd;
  std::function<void()> action;
};

// The timerfd yields an 8-byte expiration count once it has fired. The timer is one-shot, so after
// the action runs the source is removed.
gboolean fireBoottime(gint fd, GIOCondition, gpointer data) noexcept {
  std::uint64_t expirations = 0;
  // Nonblocking: a spurious wake-up reads nothing and waits on.
  if (::read(fd, &expirations, sizeof expirations) != sizeof expirations)
    return G_SOURCE_CONTINUE;
  static_cast<BoottimeCallback*>(data)->action();
  return G_SOURCE_REMOVE;
}

void freeBoottimeCallback(gpointer data) {
  delete static_cast<BoottimeCallback*>(data);
}

class SourceTimer final : public TimerHandle::Timer {
 public:
  // Takes over the reference from g_*_source_new; the attached context holds its own. Destroying
  // this object only unrefs, and does not stop the timer.
  explicit SourceTimer(GSource* source) : source_(source, &g_source_unref) {}
  // Destroying the source detaches it and frees its callback data, so a cancelled action never
  // runs.
  void cancel() noexcept override {
    if (!g_source_is_destroyed(source_.get()))
      g_source_destroy(source_.get());
  }
  bool isActive() const noexcept override { return !g_source_is_destroyed(source_.get()); }

 private:
  std::unique_ptr<GSource, decltype(&g_source_unref)> source_;
};

}  // namespace

// A null context means the default main context; either one is reffed for as long as the scheduler
// lives.
GlibScheduler::GlibScheduler(GMainContext* context)
    : context_(g_main_context_ref(context != nullptr ? context : g_main_context_default()),
               &g_main_context_unref) {}

TimerHandle GlibScheduler::scheduleAfter(std::chrono::milliseconds delay,
                                         std::function<void()> action) {
  return schedule(delay, std::move(action), Repeat::once);
}

TimerHandle GlibScheduler::scheduleAfter(std::chrono::milliseconds delay,
                                         std::function<void()> action, TimerClock clock) {
  // g_timeout sources already count on the monotonic clock, so only the boot clock needs a
  // timerfd.
  if (clock == TimerClock::monotonic)
    return schedule(delay, std::move(action), Repeat::once);
  // Not the alarm clock: the timer counts suspended time, it does not wake the machine.
  UniqueFd fd(::timerfd_create(CLOCK_BOOTTIME, TFD_CLOEXEC | TFD_NONBLOCK));
  if (!fd)
    throwErrno(errno);
  // An absolute due time on the boot clock, so the time asleep counts toward it.
  timespec now{};
  ::clock_gettime(CLOCK_BOOTTIME, &now);
  // A zero it_value disarms a timerfd, so a delay of 0 or less becomes 1 ms, or the timer would
  // never fire.
  const auto wait = std::max(delay, std::chrono::milliseconds(1));
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait);
  itimerspec due{};
  due.it_value.tv_sec = now.tv_sec + static_cast<time_t>(seconds.count());
  due.it_value.tv_nsec =
      now.tv_nsec + static_cast<long>(std::chrono::nanoseconds(wait - seconds).count());
  // Carries over a nanosecond overflow. With now.tv_nsec 900,000,000 and a wait of 1500 ms, the
  // sum is 1,400,000,000, so tv_sec gains one more and tv_nsec becomes 400,000,000.
  if (due.it_value.tv_nsec >= 1'000'000'000L) {
    due.it_value.tv_sec += 1;
    due.it_value.tv_nsec -= 1'000'000'000L;
  }
  if (::timerfd_settime(fd.get(), TFD_TIMER_ABSTIME, &due, nullptr) != 0)
    throwErrno(errno);
  GSource* source = g_unix_fd_source_new(fd.get(), G_IO_IN);
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, G_SOURCE_FUNC(fireBoottime),
                        new BoottimeCallback{std::move(fd), std::move(action)},
                        &freeBoottimeCallback);
  g_source_attach(source, context_.get());
  return TimerHandle(std::make_unique<SourceTimer>(source));
}

TimerHandle GlibScheduler::scheduleRepeating(std::chrono::milliseconds interval,
                                             std::function<void()> action) {
  // A zero interval would fire on every main-loop iteration, so it is refused.
  if (interval <= std::chrono::milliseconds::zero()) {
    throw std::invalid_argument("a repeating timer needs a positive interval");
  }
  return schedule(interval, std::move(action), Repeat::everyInterval);
}

TimerHandle GlibScheduler::schedule(std::chrono::milliseconds delay, std::function<void()> action,
                                    Repeat repeat) {
  // Negative delays become 0, which fires on the next iteration. Delays beyond what a guint holds
  // are capped at about 49.7 days.
  const auto milliseconds = std::clamp<std::chrono::milliseconds::rep>(
      delay.count(), 0, std::numeric_limits<guint>::max());
  GSource* source = g_timeout_source_new(static_cast<guint>(milliseconds));
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, &fire,
                        new TimerCallback{std::move(action), repeat == Repeat::everyInterval},
                        &freeCallback);
  g_source_attach(source, context_.get());
  return TimerHandle(std::make_unique<SourceTimer>(source));
}

}  // namespace orlith
