// The cookie coordinator: strict order, the install that removes stale cookies first, removal
// and cancellation.
#include "session/SessionCookieCoordinator.h"

#include <gtest/gtest.h>

#include "base/StartedTask.h"
#include "session/OrlithWire.h"
#include "support/FakeWebCookieStore.h"
#include "support/ManualMainQueue.h"
#include "support/ManualTime.h"

namespace orlith {
namespace {

using namespace std::chrono_literals;
using testing::FakeWebCookieStore;

// The install test below shows how these hosts are used: session cookies on either host, with or
// without a leading dot, are treated as the coordinator's own, while the same name on
// other.example is left alone.
const ServiceHosts kHosts{"https://orlith.example", "orlith.example", "www.orlith.example"};
// The install test shows which names are covered: velmar_session is removed like orlith_session,
// but orlith_theme is not.
constexpr std::span<const std::string_view> kNames(wire::kSessionCookieNames);

// Builds a secure, httpOnly cookie on path "/" with no expiry, which the fake store's call log
// shows as name=value@domain.
HttpCookie cookie(const char* name, const char* value, const char* domain) {
  HttpCookie made;
  made.name = name;
  made.value = value;
  made.domain = domain;
  made.path = "/";
  made.secure = true;
  made.httpOnly = true;
  return made;
}

class SessionCookieCoordinatorTest : public ::testing::Test {
 protected:
  // Completes held store calls one by one, checking that never two are in flight.
  void drain() {
    // This first run lets each queued operation reach its first store call; with calls not held,
    // heldCount stays zero and the loop never runs.
    queue_.runUntilIdle();
    while (store_->heldCount() > 0) {
      ASSERT_EQ(store_->heldCount(), 1u) << "two store calls in flight at once";
      // After one call is released, running the queue lets the resumed operation issue its next
      // call before the count is checked again.
      store_->releaseOne();
      queue_.runUntilIdle();
    }
  }
  // The expiry is set from the fake clock that the coordinator is also given, so "3600s" means the
  // same instant to both.
  HttpCookie expiring(HttpCookie made, std::chrono::seconds fromNow) const {
    made.expires = time_->wallNow() + fromNow;
    return made;
  }

  testing::ManualMainQueue queue_;
  // This is declared after queue_, so it is built after the queue and torn down before it.
  MainQueue::Installation installation_{queue_};
  std::shared_ptr<testing::ManualTime> time_ = std::make_shared<testing::ManualTime>();
  std::shared_ptr<FakeWebCookieStore> store_ = std::make_shared<FakeWebCookieStore>();
  SessionCookieCoordinator coordinator_{kHosts, time_};
};

TEST_F(SessionCookieCoordinatorTest, OperationsRunStrictlyInTheOrderEnqueued) {
  // With every store call held, drain can catch one operation starting before the previous one has
  // finished.
  store_->holdCalls(true);
  store_->cookies = {cookie("orlith_session", "old", "www.orlith.example")};
  StartedTask<void> first(coordinator_.installSessionCookie(
      cookie("orlith_session", "one", "orlith.example"), kNames, store_));
  StartedTask<void> second(coordinator_.installSessionCookie(
      cookie("orlith_session", "two", "orlith.example"), kNames, store_));
  StartedTask<void> removal(coordinator_.removeSessionCookies("orlith.example", kNames, store_));
  drain();
  ASSERT_TRUE(first.isDone() && second.isDone() && removal.isDone());
  // Each install begins with its own read and removes the cookie that the previous operation
  // added; this shows no read ran before the earlier add.
  const std::vector<std::string> expected = {
      "read",
      "remove orlith_session=old@www.orlith.example",
      "add orlith_session=one@orlith.example",
      "read",
      "remove orlith_session=one@orlith.example",
      "add orlith_session=two@orlith.example",
      "read",
      "remove orlith_session=two@orlith.example",
  };
  EXPECT_EQ(store_->calls, expected);
  EXPECT_TRUE(store_->cookies.empty());
}

TEST_F(SessionCookieCoordinatorTest, InstallSetsTheCookieOnlyWhenTheStoreLacksItAlive) {
  const auto installed = cookie("orlith_session", "v", "orlith.example");
  struct Case {
    const char* what;
    std::optional<HttpCookie> held;
    HttpCookie installing;
    bool sets;
  };
  // "expiry a little later" (3630s against 3600s) adds nothing, while 7200s against 3600s does. An
  // expiry equal to the clock's now counts as expired. Where the held cookie shares name, value
  // and domain, it is never removed first; the log shows only the read and at most one add.
  const Case cases[] = {
      {"identical", expiring(installed, 3600s), expiring(installed, 3600s), false},
      {"identical without expiry", installed, installed, false},
      {"held with a dot",
       [&] {
         auto c = installed;
         c.domain = ".orlith.example";
         return c;
       }(),
       installed, false},
      {"expiry a little later", expiring(installed, 3600s), expiring(installed, 3630s), false},
      {"expiry refreshed", expiring(installed, 3600s), expiring(installed, 7200s), true},
      {"expiry where the store holds none", installed, expiring(installed, 3600s), true},
      {"held one expired", expiring(installed, 0s), expiring(installed, 3600s), true},
      {"none held", std::nullopt, installed, true},
  };
  for (const auto& c : cases) {
    // The same coordinator serves every case, so these resets keep each case's log and store
    // apart.
    store_->calls.clear();
    store_->cookies.clear();
    if (c.held)
      store_->cookies.push_back(*c.held);
    StartedTask<void> install(coordinator_.installSessionCookie(c.installing, kNames, store_));
    drain();
    ASSERT_TRUE(install.isDone()) << c.what;
    std::vector<std::string> expected = {"read"};
    if (c.sets)
      expected.push_back("add " + FakeWebCookieStore::describe(c.installing));
    EXPECT_EQ(store_->calls, expected) << c.what;
  }
}

TEST_F(SessionCookieCoordinatorTest, InstallDeletesStaleSessionCookiesOfItsDomainsOnly) {
  // Stale cookies are removed before the add, here in the order the store lists them.
  store_->cookies = {
      cookie("orlith_session", "old", "www.orlith.example"),
      cookie("velmar_session", "legacy", ".orlith.example"),
      cookie("orlith_theme", "dark", "orlith.example"),
      cookie("orlith_session", "elsewhere", "other.example"),
  };
  StartedTask<void> install(coordinator_.installSessionCookie(
      cookie("orlith_session", "new", "orlith.example"), kNames, store_));
  drain();
  const std::vector<std::string> expected = {
      "read",
      "remove orlith_session=old@www.orlith.example",
      "remove velmar_session=legacy@.orlith.example",
      "add orlith_session=new@orlith.example",
  };
  EXPECT_EQ(store_->calls, expected);
}

TEST_F(SessionCookieCoordinatorTest, CallerCancelledWhileQueuedTouchesNothing) {
  // The held read keeps `first` in the coordinator, so the cancellable install is still queued
  // when stop is requested.
  store_->holdCalls(true);
  store_->cookies = {cookie("orlith_session", "old", "orlith.example")};
  StartedTask<void> first(coordinator_.removeSessionCookies("orlith.example", kNames, store_));
  std::stop_source cancel;
  StartedTask<void> cancelled(coordinator_.installSessionCookie(
      cookie("orlith_session", "new", "orlith.example"), kNames, store_, cancel.get_token()));
  StartedTask<void> after(coordinator_.installSessionCookie(
      cookie("orlith_session", "later", "orlith.example"), kNames, store_));
  // All three operations are enqueued here, and `first` has issued its read.
  queue_.runUntilIdle();
  cancel.request_stop();
  drain();
  ASSERT_TRUE(first.isDone() && cancelled.isDone() && after.isDone());
  // The cancelled install ends without an exception; if it threw, this bare call would fail the
  // test.
  cancelled.takeResult();
  // The cancelled install made no store call, and the later install's read finds the store already
  // empty, so it only adds.
  const std::vector<std::string> expected = {
      "read",
      "remove orlith_session=old@orlith.example",
      "read",
      "add orlith_session=later@orlith.example",
  };
  EXPECT_EQ(store_->calls, expected);
}

TEST_F(SessionCookieCoordinatorTest, RemovalWhoseReadTimedOutFailsInsteadOfRemovingNothing) {
  store_->cookies = {cookie("orlith_session", "v", "orlith.example")};
  // Only the first read times out.
  store_->readsTimingOut = 1;
  StartedTask<void> removal(coordinator_.removeSessionCookies("orlith.example", kNames, store_));
  drain();
  ASSERT_TRUE(removal.isDone());
  // A timed-out read is reported as a failure and not treated as an empty store, so the cookie
  // remains.
  EXPECT_THROW(removal.takeResult(), WebCookieStoreTimeout);
  EXPECT_EQ(store_->cookies.size(), 1u);
}

TEST_F(SessionCookieCoordinatorTest, FailureReachesItsOwnCallerAndTheChainGoesOn) {
  // Because the throw happens inside the coroutine, the error travels in this task alone.
  StartedTask<void> failing(coordinator_.enqueue([](std::stop_token) -> Task<void> {
    throw std::runtime_error("operation failed");
    co_return;
  }));
  StartedTask<void> next(coordinator_.removeSessionCookies("orlith.example", kNames, store_));
  drain();
  ASSERT_TRUE(failing.isDone() && next.isDone());
  EXPECT_THROW(failing.takeResult(), std::runtime_error);
  EXPECT_NO_THROW(next.takeResult());
  // The failing operation touched no store. The removal's read found nothing, so it removed
  // nothing.
  EXPECT_EQ(store_->calls, std::vector<std::string>{"read"});
}

}  // namespace
}  // namespace orlith
