// The main-thread run queue, thread names and the engine log.
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/im_log.h"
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
