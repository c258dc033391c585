// The worker pool grows past its base for blocked work, and gives those
// threads back once the burst is over.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/dispatch/dispatch.h"
#include "platform/dispatch/run_loop.h"
#include "platform/dispatch/worker_pool.h"

namespace {

using im_dispatch::WorkerPool;

TEST(WorkerPool, ThreadsAddedForABurstOfBlockedWorkExitOnceIdle) {
  WorkerPool& pool = WorkerPool::shared();
  const size_t base = pool.baseThreads();
  const size_t n = base + 8;
  auto release = dispatch_semaphore_create(0);
  auto done = dispatch_group_create();
  std::atomic<size_t> started{0};
  for (size_t i = 0; i < n; ++i) {
    dispatch_group_async(done, dispatch_get_global_queue(0, 0), [&] {
      ++started;
      dispatch_semaphore_wait(release, DISPATCH_TIME_FOREVER);
    });
  }
  // Every block blocks at once: only a pool grown past its base runs them all.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (started < n && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(started.load(), n);
  EXPECT_GE(pool.threadCount(), n);
  for (size_t i = 0; i < n; ++i) dispatch_semaphore_signal(release);
  ASSERT_EQ(dispatch_group_wait(done, DISPATCH_TIME_FOREVER), 0);

  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (pool.threadCount() > base && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_LE(pool.threadCount(), base) << "idle threads above the base exit";
  // The pool still works after giving threads back.
  std::atomic<int> ran{0};
  dispatch_apply(100, dispatch_get_global_queue(0, 0), [&](size_t) { ++ran; });
  EXPECT_EQ(ran.load(), 100);
}

TEST(WorkerPool, WaitUntilIdleWaitsForQueuedAndRunningJobsButNotBlockedOnes) {
  WorkerPool& pool = WorkerPool::shared();
  ASSERT_TRUE(pool.waitUntilIdle(std::chrono::seconds(10)));
  // More jobs than workers, each slow: idle only once the last has run.
  std::atomic<size_t> ran{0};
  const size_t n = pool.baseThreads() * 3;
  for (size_t i = 0; i < n; ++i) {
    dispatch_async(dispatch_get_global_queue(0, 0), [&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      ++ran;
    });
  }
  EXPECT_TRUE(pool.waitUntilIdle(std::chrono::seconds(20)));
  EXPECT_EQ(ran.load(), n);
  // A slow job: the wait gives up at its limit.
  dispatch_async(dispatch_get_global_queue(0, 0), [] { std::this_thread::sleep_for(std::chrono::milliseconds(400)); });
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(pool.waitUntilIdle(std::chrono::milliseconds(100)));
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(100));
  EXPECT_TRUE(pool.waitUntilIdle(std::chrono::seconds(10)));
  // A job blocked on the main queue, which nobody serves here, is not waited for.
  dispatch_async(dispatch_get_global_queue(0, 0), [] { dispatch_sync(dispatch_get_main_queue(), [] {}); });
  EXPECT_TRUE(pool.waitUntilIdle(std::chrono::seconds(10)));
  im_run_loop_drain();
}

// A job queued for after the current one wakes no other worker: the
// worker that queued it runs it once its own job is over. A worker looking
// for work meanwhile (one whose idle wait just timed out, say) may take it
// first, so of a few tries at least one must run on the queuing worker.
// From a thread outside the pool it is an ordinary job.
TEST(WorkerPool, AJobQueuedAfterTheCurrentOneRunsOnTheWorkerThatQueuedIt) {
  WorkerPool& pool = WorkerPool::shared();
  ASSERT_TRUE(pool.waitUntilIdle(std::chrono::seconds(10)));
  std::thread::id queuer, runner, outside;
  auto done = dispatch_semaphore_create(0);
  bool onQueuer = false;
  for (int attempt = 0; attempt < 5 && !onQueuer; ++attempt) {
    dispatch_async(dispatch_get_global_queue(0, 0), [&] {
      queuer = std::this_thread::get_id();
      pool.submitAfterCurrent(im_dispatch::PoolPriority::Low, [&] {
        runner = std::this_thread::get_id();
        dispatch_semaphore_signal(done);
      });
    });
    ASSERT_EQ(dispatch_semaphore_wait(done, DISPATCH_TIME_FOREVER), 0);
    onQueuer = runner == queuer;
  }
  EXPECT_TRUE(onQueuer);
  pool.submitAfterCurrent(im_dispatch::PoolPriority::Low, [&] {
    outside = std::this_thread::get_id();
    dispatch_semaphore_signal(done);
  });
  ASSERT_EQ(dispatch_semaphore_wait(done, DISPATCH_TIME_FOREVER), 0);
  EXPECT_NE(outside, std::this_thread::get_id());
}

}  // namespace
