// Threads of net loops: a loop that returned leaves its thread for the next
// one, join waits for the loop itself, and the pool keeps a bounded number.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "sk/sk_net_thread.h"

namespace {

// Holds loops in their body until released, so a test decides how many
// run at once.
struct gate {
  std::mutex mutex;
  std::condition_variable cv;
  bool open = false;
  void wait() {
    std::unique_lock<std::mutex> lock(mutex);
    cv.wait(lock, [this] { return open; });
  }
  void release() {
    std::lock_guard<std::mutex> lock(mutex);
    open = true;
    cv.notify_all();
  }
};

TEST(NetThread, AnEndedLoopLeavesItsThreadToTheNext) {
  std::thread::id first, second;
  sk_net_thread a;
  a.start([&] { first = std::this_thread::get_id(); });
  a.join();
  EXPECT_FALSE(a.joinable());
  ASSERT_GE(sk_net_thread::kept(), 1u);
  const size_t kept = sk_net_thread::kept();
  sk_net_thread b;
  b.start([&] { second = std::this_thread::get_id(); });
  b.join();
  EXPECT_EQ(first, second);
  EXPECT_NE(first, std::this_thread::get_id());
  EXPECT_EQ(sk_net_thread::kept(), kept);
}

TEST(NetThread, JoinWaitsForTheLoopAndItsCaptures) {
  // The loop's last act and the release of what it captured both happen
  // before join returns.
  auto owned = std::make_shared<int>(7);
  std::weak_ptr<int> watch = owned;
  std::atomic<int> steps{0};
  gate g;
  sk_net_thread t;
  t.start([&, owned = std::move(owned)] {
    g.wait();
    steps = *owned;
  });
  EXPECT_TRUE(t.joinable());
  g.release();
  t.join();
  EXPECT_EQ(steps.load(), 7);
  EXPECT_TRUE(watch.expired());
}

TEST(NetThread, LoopsRunTogetherOnThreadsOfTheirOwnAndThePoolStaysBounded) {
  for (size_t n : {size_t{1}, size_t{3}, sk_net_thread::kept_max + 3}) {
    gate g;
    std::mutex mutex;
    std::vector<std::thread::id> ids;
    std::vector<sk_net_thread> loops(n);
    for (sk_net_thread& t : loops)
      t.start([&] {
        {
          std::lock_guard<std::mutex> lock(mutex);
          ids.push_back(std::this_thread::get_id());
        }
        g.wait();
      });
    g.release();
    for (sk_net_thread& t : loops) t.join();
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end()) << n << " loops at once";
    EXPECT_EQ(ids.size(), n);
    EXPECT_LE(sk_net_thread::kept(), sk_net_thread::kept_max) << n << " loops at once";
    EXPECT_GE(sk_net_thread::kept(), std::min(n, sk_net_thread::kept_max)) << n << " loops at once";
  }
}

}  // namespace
