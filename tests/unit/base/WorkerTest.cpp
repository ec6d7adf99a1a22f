// runOnWorker: the job runs off the main thread and its outcome comes back on it.
#include <gtest/gtest.h>

#include <glib.h>

#include <future>
#include <memory>
#include <stdexcept>
#include <thread>

#include "base/StartedTask.h"
#include "base/Worker.h"
#include "platform/glib/GlibMainQueue.h"
#include "support/GlibTaskRunner.h"
#include "support/ManualMainQueue.h"
#include "support/RunToCompletion.h"

namespace orlith {
namespace {

using testing::ManualMainQueue;
using testing::runToCompletion;

// These fields record the thread that ran the job and the thread the coroutine continued on, so
// each can be compared with the test thread.
struct ThreadsSeen {
  std::thread::id job;
  std::thread::id resumed;
};

Task<int> squareOnWorker(int value, ThreadsSeen& seen) {
  // seen is captured by reference. The caller keeps it alive until runToCompletion has returned
  // the result.
  const int result = co_await runOnWorker([value, &seen] {
    seen.job = std::this_thread::get_id();
    return value * value;
  });
  seen.resumed = std::this_thread::get_id();
  co_return result;
}

Task<int> failOnWorker() {
  // The job throws on the worker, and JobExceptionReachesTheAwaiter expects the exception to come
  // out of this co_await on the main thread.
  co_return co_await runOnWorker([]() -> int { throw std::runtime_error("disk full"); });
}

Task<int> moveOnlyJob() {
  auto owned = std::make_unique<int>(5);
  // Named, not a temporary in the co_await operand: see runOnWorker about g++ 12.
  auto job = [owned = std::move(owned)] { return *owned + 1; };
  co_return co_await runOnWorker(std::move(job));
}

class WorkerTest : public ::testing::Test {
 protected:
  // The installation makes this manual queue the main queue for the fixture's lifetime, so
  // runToCompletion and runUntilIdle run resumptions on the test thread.
  ManualMainQueue queue;
  MainQueue::Installation installation{queue};
};

TEST_F(WorkerTest, JobRunsOnAWorkerAndResumesOnTheMainThreadWithItsResult) {
  ThreadsSeen seen;
  EXPECT_EQ(runToCompletion(queue, squareOnWorker(12, seen)), 144);
  EXPECT_NE(seen.job, std::this_thread::get_id());
  EXPECT_EQ(seen.resumed, std::this_thread::get_id());
}

TEST_F(WorkerTest, JobExceptionReachesTheAwaiter) {
  EXPECT_THROW(runToCompletion(queue, failOnWorker()), std::runtime_error);
}

TEST_F(WorkerTest, MoveOnlyJobIsAccepted) {
  EXPECT_EQ(runToCompletion(queue, moveOnlyJob()), 6);
}

Task<void> waitOnWorker(std::shared_future<void> release) {
  // The job blocks on the shared future until the test calls set_value, which keeps it running
  // while the StartedTask is destroyed.
  auto job = [release] { release.wait(); };
  co_await runOnWorker(std::move(job));
}

TEST_F(WorkerTest, TaskDestroyedWhileItsJobRunsIsNotResumed) {
  std::promise<void> release;
  {
    // Leaving this scope destroys the task while its job is still blocked on the worker.
    StartedTask<void> started(waitOnWorker(release.get_future().share()));
    EXPECT_FALSE(started.isDone());
  }
  release.set_value();
  // After release, the job finishes and posts its completion. Draining the queue must then finish
  // without a fatal failure even though the awaiting coroutine is gone.
  ASSERT_TRUE(queue.waitForWork(std::chrono::seconds(5)));
  EXPECT_NO_FATAL_FAILURE(queue.runUntilIdle());
}

TEST(GlibWorkerTest, JobResumesOnTheThreadIteratingTheMainContext) {
  GlibMainQueue queue;
  MainQueue::Installation installation(queue);
  ThreadsSeen seen;
  // runOnMainContext drives the GLib main context on this thread, so the resumed thread matches
  // the test thread and the job thread does not.
  EXPECT_EQ(runOnMainContext(squareOnWorker(3, seen)), 9);
  EXPECT_NE(seen.job, std::this_thread::get_id());
  EXPECT_EQ(seen.resumed, std::this_thread::get_id());
}

}  // namespace
}  // namespace orlith
