#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/base/im_thread.h"
#include "platform/dispatch/dispatch.h"

namespace {

TEST(Group, HundredBlocksRunOnceOnSeveralThreadsAndWaitReturnsAfterAll) {
  auto group = dispatch_group_create();
  auto queue = dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0);
  std::vector<std::atomic<int>> runs(100);
  std::mutex m;
  std::set<std::thread::id> threads;
  for (int i = 0; i < 100; ++i) {
    dispatch_group_async(group, queue, [&, i] {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      runs[i]++;
      std::lock_guard<std::mutex> lock(m);
      threads.insert(std::this_thread::get_id());
    });
  }
  EXPECT_EQ(dispatch_group_wait(group, DISPATCH_TIME_FOREVER), 0);
  for (auto& r : runs) EXPECT_EQ(r.load(), 1);
  if (std::thread::hardware_concurrency() >= 2) {
    EXPECT_GE(threads.size(), 2u);
  }
}

TEST(Group, WaitTimesOutAndNotifyRunsAfterLastLeave) {
  auto group = dispatch_group_create();
  dispatch_group_enter(group);
  EXPECT_NE(dispatch_group_wait(group, dispatch_time(DISPATCH_TIME_NOW, 5 * NSEC_PER_MSEC)), 0);
  std::atomic<bool> notified{false};
  auto done = dispatch_semaphore_create(0);
  dispatch_group_notify(group, dispatch_get_global_queue(0, 0), [&] {
    notified = true;
    dispatch_semaphore_signal(done);
  });
  EXPECT_FALSE(notified.load());
  dispatch_group_leave(group);
  dispatch_semaphore_wait(done, DISPATCH_TIME_FOREVER);
  EXPECT_TRUE(notified.load());
}

TEST(Semaphore, ThreeWaitsPassAndTheFourthBlocksUntilSignalled) {
  auto sem = dispatch_semaphore_create(3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(dispatch_semaphore_wait(sem, DISPATCH_TIME_NOW), 0);
  EXPECT_NE(dispatch_semaphore_wait(sem, dispatch_time(DISPATCH_TIME_NOW, 10 * NSEC_PER_MSEC)), 0);
  std::atomic<bool> passed{false};
  std::thread waiter([&] {
    dispatch_semaphore_wait(sem, DISPATCH_TIME_FOREVER);
    passed = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(passed.load());
  std::thread([&] { dispatch_semaphore_signal(sem); }).join();
  waiter.join();
  EXPECT_TRUE(passed.load());
  EXPECT_EQ(dispatch_semaphore_create(-1), nullptr);
}

TEST(SerialQueue, RunsBlocksOneAtATimeInOrder) {
  auto queue = dispatch_queue_create("test.serial");
  std::vector<int> order;
  std::atomic<int> inside{0};
  std::atomic<bool> overlap{false};
  for (int i = 0; i < 200; ++i) {
    dispatch_async(queue, [&, i] {
      if (inside.fetch_add(1) != 0) overlap = true;
      order.push_back(i);
      inside.fetch_sub(1);
    });
  }
  dispatch_sync(queue, [] {});
  EXPECT_FALSE(overlap.load());
  ASSERT_EQ(order.size(), 200u);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(order[i], i);
  // A synchronous block from the queue's own block runs inline.
  bool inner = false;
  dispatch_sync(queue, [&] { dispatch_sync(queue, [&] { inner = true; }); });
  EXPECT_TRUE(inner);
}

TEST(Apply, EveryIndexRunsOnceAndSaturatedPoolStillFinishes) {
  std::vector<std::atomic<int>> hits(1000);
  dispatch_apply(hits.size(), dispatch_get_global_queue(0, 0), [&](size_t i) { hits[i]++; });
  for (auto& h : hits) EXPECT_EQ(h.load(), 1);
  // Nested waits from inside the pool must not starve it.
  auto group = dispatch_group_create();
  std::atomic<int> inner{0};
  for (int i = 0; i < 64; ++i) {
    dispatch_group_async(group, dispatch_get_global_queue(0, 0), [&] {
      dispatch_apply(8, dispatch_get_global_queue(0, 0), [&](size_t) { inner++; });
    });
  }
  dispatch_group_wait(group, DISPATCH_TIME_FOREVER);
  EXPECT_EQ(inner.load(), 64 * 8);
}

TEST(Once, RunsExactlyOnceAcrossThreads) {
  static dispatch_once_t once;
  std::atomic<int> runs{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) threads.emplace_back([&] { dispatch_once(&once, [&] { runs++; }); });
  for (auto& t : threads) t.join();
  EXPECT_EQ(runs.load(), 1);
}

}  // namespace
