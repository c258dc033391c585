// The time-lapse recorder gathers the regions the canvas reports while it
// is the current recorder, and only then.
#include <gtest/gtest.h>

#include "canvas/SketchViewHost.h"
#include "live/IMVideoRecorder.h"
#include "platform/uikit/UIView.h"

namespace {

TEST(VideoRecorderTest, CurrentRecorderGathersTheCanvasReports) {
  IMVideoRecorder::connectCanvas();
  SketchViewHost::markRecorderDirty(CGRectMake(0, 0, 5, 5));  // nobody records: dropped
  auto view = UIView::make(CGRectMake(0, 0, 100, 100));
  auto first = IMVideoRecorder::createWithView(view);
  EXPECT_EQ(IMVideoRecorder::currentRecorder(), first);
  EXPECT_EQ(first->view(), view);
  EXPECT_TRUE(CGRectIsNull(first->dirty()));
  SketchViewHost::markRecorderDirty(CGRectMake(10, 10, 5, 5));
  SketchViewHost::markRecorderDirty(CGRectMake(40, 0, 10, 10));
  EXPECT_TRUE(CGRectEqualToRect(first->dirty(), CGRectMake(10, 0, 40, 15)));

  auto second = IMVideoRecorder::createWithView(view);  // the first is let go
  SketchViewHost::markRecorderDirty(CGRectMake(1, 1, 1, 1));
  EXPECT_TRUE(CGRectEqualToRect(first->dirty(), CGRectMake(10, 0, 40, 15)));
  EXPECT_TRUE(CGRectEqualToRect(second->dirty(), CGRectMake(1, 1, 1, 1)));

  IMVideoRecorder::free();
  EXPECT_FALSE(IMVideoRecorder::currentRecorder());
  SketchViewHost::markRecorderDirty(CGRectMake(2, 2, 1, 1));
  EXPECT_TRUE(CGRectEqualToRect(second->dirty(), CGRectMake(1, 1, 1, 1)));
  SketchViewHost::recorderMarkDirty() = nullptr;
}

}  // namespace
