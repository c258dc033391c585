#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/im_clock.h"
#include "platform/base/im_thread.h"
#include "platform/dispatch/NSTimer.h"
#include "platform/dispatch/dispatch.h"

namespace {

class VirtualTime : public ::testing::Test {
 protected:
  void SetUp() override {
    clock_ = std::make_shared<ImVirtualClock>(100.0);
    im_clock_set(clock_);
    im_run_loop_drain();
  }
  void TearDown() override {
    im_run_loop_drain();
    im_clock_set(nullptr);
  }
  std::shared_ptr<ImVirtualClock> clock_;
};

TEST(MainQueue, BlocksRunInFifoOrderWhenDrained) {
  std::vector<int> order;
  for (int i = 0; i < 50; ++i) dispatch_async(dispatch_get_main_queue(), [&, i] { order.push_back(i); });
  // Blocks queued by a running block run in the same drain.
  dispatch_async(dispatch_get_main_queue(), [&] {
    dispatch_async(dispatch_get_main_queue(), [&] { order.push_back(50); });
  });
  EXPECT_EQ(im_run_loop_drain(), 52u);
  ASSERT_EQ(order.size(), 51u);
  for (int i = 0; i <= 50; ++i) EXPECT_EQ(order[i], i);
}

TEST(MainQueue, SyncFromWorkerCompletesWhileMainDrainsAndRunsInlineOnMain) {
  std::atomic<bool> ran_on_main{false};
  std::atomic<bool> returned{false};
  std::thread worker([&] {
    dispatch_sync(dispatch_get_main_queue(), [&] { ran_on_main = im_is_main_thread(); });
    returned = true;
  });
  EXPECT_TRUE(im_run_loop_run_until([&] { return returned.load(); }, 10.0));
  worker.join();
  EXPECT_TRUE(ran_on_main.load());
  bool inline_ran = false;
  dispatch_sync(dispatch_get_main_queue(), [&] { inline_ran = true; });
  EXPECT_TRUE(inline_ran);
}

TEST_F(VirtualTime, TimersFireInOrderWithoutSleeping) {
  std::vector<std::string> fired;
  auto slow = NSTimer::scheduledTimerWithTimeInterval(3.0, false, [&](NSTimer&) { fired.push_back("3s"); });
  int ticks = 0;
  auto fast = NSTimer::scheduledTimerWithTimeInterval(1.0, true, [&](NSTimer& t) {
    fired.push_back("tick@" + std::to_string(static_cast<int>(im_clock_now() - 100.0)));
    if (++ticks == 4) t.invalidate();
  });
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, 2500 * NSEC_PER_MSEC), dispatch_get_main_queue(),
                 [&] { fired.push_back("after"); });
  auto real_start = std::chrono::steady_clock::now();
  im_run_loop_run_for(10.0);
  auto real = std::chrono::steady_clock::now() - real_start;
  // The 3 s one-shot and the third tick share a deadline: the earlier
  // scheduled timer fires first.
  EXPECT_EQ(fired, (std::vector<std::string>{"tick@1", "tick@2", "after", "3s", "tick@3", "tick@4"}));
  EXPECT_FALSE(fast->isValid());
  EXPECT_FALSE(slow->isValid());
  EXPECT_DOUBLE_EQ(im_clock_now(), 110.0);
  EXPECT_LT(std::chrono::duration<double>(real).count(), 5.0);
}

TEST_F(VirtualTime, InvalidatedTimerNeverFiresAndRunUntilTimesOut) {
  int fired = 0;
  auto timer = NSTimer::scheduledTimerWithTimeInterval(0.5, true, [&](NSTimer&) { ++fired; });
  timer->invalidate();
  EXPECT_FALSE(im_run_loop_run_until([] { return false; }, 0.05));
  im_run_loop_run_for(5.0);
  EXPECT_EQ(fired, 0);
}

// A drain with nothing queued takes no lock, so what other threads and
// earlier steps changed must still be found: timers added before an
// earlier one, removed, re-armed by firing or added from another thread,
// and blocks queued from another thread.
TEST_F(VirtualTime, DrainFindsWhatIsDueAfterEveryKindOfChange) {
  std::vector<std::string> fired;
  auto note = [&](const char* name) { return [&fired, name](NSTimer&) { fired.push_back(name); }; };
  auto late = NSTimer::scheduledTimerWithTimeInterval(2.0, false, note("late"));
  auto early = NSTimer::scheduledTimerWithTimeInterval(1.0, false, note("early"));  // before `late`
  auto gone = NSTimer::scheduledTimerWithTimeInterval(0.5, false, note("gone"));
  gone->invalidate();
  int ticks = 0;
  auto tick = NSTimer::scheduledTimerWithTimeInterval(0.75, true, [&](NSTimer& t) {
    fired.push_back("tick");
    if (++ticks == 2) t.invalidate();
  });
  std::thread([&] {
    dispatch_after(dispatch_time(DISPATCH_TIME_NOW, 2500 * NSEC_PER_MSEC), dispatch_get_main_queue(),
                   [&] { fired.push_back("after"); });
    dispatch_async(dispatch_get_main_queue(), [&] { fired.push_back("block"); });
  }).join();
  struct Step {
    double at;
    std::vector<std::string> fired;
  };
  const Step steps[] = {
      {100.0, {"block"}}, {100.6, {}},         {100.8, {"tick"}},  {101.0, {"early"}},
      {101.4, {}},        {101.5, {"tick"}},   {102.0, {"late"}},  {102.5, {"after"}},
      {103.0, {}},
  };
  for (const Step& step : steps) {
    clock_->setNow(step.at);
    im_run_loop_drain();
    EXPECT_EQ(fired, step.fired) << "at " << step.at;
    fired.clear();
  }
}

// Reading the process clock skips its lock only for the real clock itself,
// not for another clock, nor for one derived from the real one.
TEST(ProcessClock, NowReadsTheInstalledClock) {
  class Shifted : public ImRealClock {
   public:
    double now() const override { return ImRealClock::now() + 1e6; }
  };
  struct Case {
    std::shared_ptr<ImClock> clock;
    double ahead;  // of the steady clock, in seconds (within a minute)
  };
  const Case cases[] = {
      {std::make_shared<ImVirtualClock>(42.0), 0},
      {std::make_shared<Shifted>(), 1e6},
      {nullptr, 0},
      {std::make_shared<ImRealClock>(), 0},
  };
  for (const Case& c : cases) {
    im_clock_set(c.clock);
    const double steady = ImRealClock().now();
    const double now = im_clock_now();
    if (c.clock && c.clock->isVirtual()) {
      EXPECT_EQ(now, 42.0);
    } else {
      EXPECT_GE(now - steady, c.ahead);
      EXPECT_LT(now - steady, c.ahead + 60);
    }
  }
  im_clock_set(nullptr);
}

}  // namespace
