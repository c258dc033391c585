#include <gtest/gtest.h>

#include <thread>

#include "platform/base/im_assert.h"
#include "platform/base/im_clock.h"
#include "platform/base/im_log.h"
#include "platform/base/im_thread.h"

namespace {

int checked_half(int v) {
  IM_ASSERT(v % 2 == 0);
  return v / 2;
}

TEST(AssertDeathTest, ReportsFunctionFileLineAndExpression) {
  EXPECT_EQ(checked_half(4), 2);
  EXPECT_DEATH(checked_half(3),
               "Assertion failed: \\(v % 2 == 0\\), function checked_half, file base_test.cpp, "
               "line [0-9]+\\.");
}

TEST(Log, CaptureSeesFormattedLinesFromAnyThread) {
  ImLogCapture capture;
  im_log("resizing pool to %d\n", 6);
  std::thread([] { im_log("GPU error! %s", "timeout"); }).join();
  auto lines = capture.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "resizing pool to 6");
  EXPECT_EQ(lines[1], "GPU error! timeout");
  EXPECT_TRUE(capture.contains("error!"));
}

TEST(Clock, VirtualClockMovesOnlyWhenTold) {
  auto clock = std::make_shared<ImVirtualClock>(10.0);
  im_clock_set(clock);
  EXPECT_DOUBLE_EQ(im_clock_now(), 10.0);
  clock->advance(0.25);
  EXPECT_DOUBLE_EQ(im_clock_now(), 10.25);
  EXPECT_TRUE(im_clock()->isVirtual());
  im_clock_set(nullptr);
  EXPECT_FALSE(im_clock()->isVirtual());
  double a = im_clock_now(), b = im_clock_now();
  EXPECT_LE(a, b);
}

TEST(Thread, MainThreadIsTheStartingThread) {
  EXPECT_TRUE(im_is_main_thread());
  bool other = true;
  std::thread([&] { other = im_is_main_thread(); }).join();
  EXPECT_FALSE(other);
}

}  // namespace
