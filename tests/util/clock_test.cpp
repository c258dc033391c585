#include "util/clock.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/base/im_clock.h"

namespace {

class ClockTest : public testing::Test {
 protected:
  void SetUp() override { im_clock_set(clock_); }
  void TearDown() override { im_clock_set(nullptr); }
  std::shared_ptr<ImVirtualClock> clock_ = std::make_shared<ImVirtualClock>(1000.0);
};

TEST_F(ClockTest, CountsWholeMillisecondsFromInit) {
  clock_init();
  EXPECT_EQ(clock_seconds(), 0.0f);
  clock_->advance(0.0004);
  EXPECT_EQ(clock_seconds(), 0.0f);
  clock_->advance(0.0007);  // 1.1 ms
  EXPECT_EQ(clock_seconds(), 0.001f);
  clock_->advance(2.5);
  EXPECT_EQ(clock_seconds(), 2.501f);
  clock_init();
  EXPECT_EQ(clock_seconds(), 0.0f);
}

TEST_F(ClockTest, AClockSetBackBeforeTheStartReadsZero) {
  clock_init();
  clock_->setNow(10.0);
  EXPECT_EQ(clock_seconds(), 0.0f);
}

}  // namespace
