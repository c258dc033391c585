// The main-thread run queue, thread names and the engine log.
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/im_clock.h"
#include "platform/base/im_log.h"
#include "platform/dispatch/NSTimer.h"
#include "platform/dispatch/dispatch.h"
#include "platform/dispatch/run_loop.h"
#include "sk/sk_log.h"
#include "sk/sk_thread.h"

namespace {

TEST(SkThread, JobsQueuedDuringAFlushRunInThatFlush) {
  std::vector<int> order;
  sk_thread_run([&] {
    order.push_back(1);
    sk_thread_run([&] {
      order.push_back(3);
      sk_thread_run([&] { order.push_back(4); });
    });
  });
  sk_thread_run([&] { order.push_back(2); });
  sk_thread_run_flush();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
  sk_thread_run_flush();  // empty: nothing happens
  EXPECT_EQ(order.size(), 4u);
}

// A job that flushes the queue itself must not run again (it used to start
// the queue over and run itself without end): the inner flush runs only
// what was queued after the outer one took its jobs.
TEST(SkThread, AFlushInsideAJobRunsOnlyLaterJobs) {
  std::vector<int> order;
  sk_thread_run([&] {
    order.push_back(1);
    sk_thread_run([&] { order.push_back(3); });
    sk_thread_run_flush();
    order.push_back(4);
  });
  sk_thread_run([&] { order.push_back(2); });
  sk_thread_run_flush();
  EXPECT_EQ(order, (std::vector<int>{1, 3, 4, 2}));
}

TEST(SkThread, ManyThreadsEachJobRunsOnceInPerThreadOrder) {
  constexpr int kThreads = 8, kJobs = 10000;
  std::vector<std::vector<int>> seen(kThreads);
  std::atomic<int> done{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &seen, &done] {
      for (int j = 0; j < kJobs; ++j) sk_thread_run([t, j, &seen] { seen[t].push_back(j); });
      done.fetch_add(1);
    });
  }
  // Flush while the producers are still pushing, then once more at the end.
  while (done.load() < kThreads) sk_thread_run_flush();
  for (auto& th : threads) th.join();
  sk_thread_run_flush();
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(seen[t].size(), static_cast<size_t>(kJobs)) << t;
    for (int j = 0; j < kJobs; ++j) ASSERT_EQ(seen[t][j], j) << t;
  }
}

// With its wakes on, the main run loop runs a job another thread queues
// before the loop's next tick, which is an hour away: a job queued before the
// wakes were turned on, one queued before the loop runs, and one queued
// while it waits. Each run of the loop is bounded by kBound (widen it on a
// machine that needs it): only a loop that nothing woke runs into it. Off, a
// run of the loop leaves the job for the next flush.
TEST(SkThread, WithWakesOnTheMainLoopRunsJobsQueuedElsewhereBeforeItsTick) {
  constexpr double kBound = 60;  // seconds
  ASSERT_FALSE(im_clock()->isVirtual());
  int ticks = 0;
  auto tick = NSTimer::scheduledTimerWithTimeInterval(3600, true, [&](NSTimer&) { ticks++; });
  enum class queued { before_the_wakes, before_the_loop, while_it_waits };
  for (queued q : {queued::before_the_wakes, queued::before_the_loop, queued::while_it_waits}) {
    SCOPED_TRACE(static_cast<int>(q));
    std::atomic<int> ran{0};
    auto queue = [&ran] { sk_thread_run([&ran] { ran++; }); };
    std::atomic<bool> looping{false};
    std::thread other;
    if (q == queued::before_the_wakes) std::thread(queue).join();
    sk_thread_set_main_loop_wakes(true);
    if (q == queued::before_the_loop) std::thread(queue).join();
    if (q == queued::while_it_waits) {
      dispatch_async(dispatch_get_main_queue(), [&looping] { looping = true; });
      other = std::thread([&] {
        while (!looping) std::this_thread::yield();
        queue();
      });
    }
    EXPECT_TRUE(im_run_loop_run_until([&ran] { return ran > 0; }, kBound));
    if (other.joinable()) other.join();
    sk_thread_set_main_loop_wakes(false);
    sk_thread_run_flush();  // a job the loop left must not outlive `ran`
    EXPECT_EQ(ran, 1);
  }
  int ran = 0;
  std::thread([&ran] { sk_thread_run([&ran] { ran++; }); }).join();
  im_run_loop_drain();
  EXPECT_EQ(ran, 0);
  sk_thread_run_flush();
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(ticks, 0);
  tick->invalidate();
}

TEST(SkThreadDeath, FlushOffTheMainThreadIsAProgrammingError) {
  EXPECT_DEATH(std::thread([] { sk_thread_run_flush(); }).join(), "sk_thread_is_main\\(\\)");
}

TEST(SkThread, MainThreadAndNames) {
  EXPECT_TRUE(sk_thread_is_main());
  std::thread([] {
    EXPECT_FALSE(sk_thread_is_main());
    sk_thread_set_name("Net thread [%s]", "Someone with a long name");
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    EXPECT_STREQ(name, "Net thread [Som");  // Linux keeps 15 characters
  }).join();
}

TEST(SkLog, LongLinesAreCutTo1023Characters) {
  ImLogCapture log;
  std::string text(2000, 'x');
  sk_log(0, "%s\n", text.c_str());
  sk_log(2, "short %d\n", 5);
  auto lines = log.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], std::string(1023, 'x'));
  EXPECT_EQ(lines[1], "short 5");
}

}  // namespace
