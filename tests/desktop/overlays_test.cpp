// The views over the drawing: the selection's marching ants on the virtual
// clock, the debugging rectangles, the touch circle's redraws and the
// debug pen's mip levels.
#include <gtest/gtest.h>

#include "desktop/IMDebugOverlay.h"
#include "desktop/IMDebugPen.h"
#include "desktop/SketchOverlay.h"
#include "desktop/TouchView.h"
#include "platform/base/im_clock.h"
#include "platform/base/im_thread.h"
#include "platform/cg/cg_image.h"
#include "platform/dispatch/run_loop.h"
#include "platform/foundation/ns_paths.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UIScrollView.h"
#include "tests/support/test_support.h"

namespace {

// Every test gets its own temporary container folder, fresh user defaults and a virtual clock, so
// animation steps happen exactly when a test calls tick() and no test waits in real time.
class OverlaysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    im_set_main_thread();
    ns_container_set_path(dir_.path().string());
    NSUserDefaults::resetStandardUserDefaults();
    clock_ = std::make_shared<ImVirtualClock>(100.0);
    im_clock_set(clock_);
  }
  // Work still queued is run first, while the virtual clock and the temporary container are in
  // place.
  void TearDown() override {
    im_run_loop_drain();
    im_clock_set(nullptr);
    NSUserDefaults::resetStandardUserDefaults();
    ns_container_set_path("");
  }
  // Moves the clock by `seconds` and runs what fell due.
  void tick(double seconds = SketchOverlay::kAntSeconds) {
    clock_->advance(seconds);
    im_run_loop_drain();
  }
  static CGPathRef rectPath(CGRect r) {
    auto path = CGPathCreateMutable();
    CGPathAddRect(path, nullptr, r);
    return path;
  }

  inkmoor_test::TempDir dir_;
  std::shared_ptr<ImVirtualClock> clock_;
};

TEST_F(OverlaysTest, AntsCrawlOnePhasePerTickWhileASelectionShows) {
  auto overlay = std::make_shared<SketchOverlay>(CGRectMake(0, 0, 100, 100));
  EXPECT_TRUE(overlay->isHidden());
  overlay->setSelection(rectPath(CGRectMake(10, 10, 50, 40)));
  EXPECT_FALSE(overlay->isHidden());
  EXPECT_TRUE(overlay->antsAnimating());
  // The first step is taken inside setSelection, so the phase reads 1 before any time has passed.
  EXPECT_EQ(overlay->antPhase(), 1);
  // There are eight phases, 0 to 7. After 7 the count wraps to 0, and eight ticks lead back to 1.
  for (int expected : {2, 3, 4, 5, 6, 7, 0, 1}) {
    tick();
    EXPECT_EQ(overlay->antPhase(), expected);
  }
  // A second selection while the chain runs starts no second chain.
  overlay->setSelection(rectPath(CGRectMake(20, 20, 30, 30)));
  EXPECT_EQ(overlay->antPhase(), 1);
  // A second chain would have moved the phase twice here, to 3.
  tick();
  EXPECT_EQ(overlay->antPhase(), 2);
  // Half an interval is not enough for a step.
  tick(SketchOverlay::kAntSeconds / 2);
  EXPECT_EQ(overlay->antPhase(), 2);
  // With a shape path the overlay stays up when the selection goes; the
  // chain ends at the next tick.
  overlay->setPath(rectPath(CGRectMake(0, 0, 10, 10)));
  overlay->setSelection(nullptr);
  EXPECT_FALSE(overlay->isHidden());
  tick();
  EXPECT_FALSE(overlay->antsAnimating());
  tick();
  // The tick that found no selection ended the chain without a step, so the phase stays at 2.
  EXPECT_EQ(overlay->antPhase(), 2);
  overlay->setPath(nullptr);
  EXPECT_TRUE(overlay->isHidden());
  // A new selection starts a chain again.
  overlay->setSelection(rectPath(CGRectMake(10, 10, 50, 40)));
  EXPECT_TRUE(overlay->antsAnimating());
  // The phase is kept between chains: the new one goes on from 2 to 3 instead of starting over.
  EXPECT_EQ(overlay->antPhase(), 3);
  overlay->setSelection(nullptr);
  EXPECT_TRUE(overlay->isHidden());
  // Hiding is immediate, but the chain notices the missing selection only when its next tick falls
  // due.
  tick();
  EXPECT_FALSE(overlay->antsAnimating());
}

TEST_F(OverlaysTest, DebugRectanglesStopAt1024AndTheSharedOverlayGoesWithItsView) {
  auto overlay = IMDebugOverlay::make(CGRectMake(0, 0, 100, 100));
  EXPECT_EQ(IMDebugOverlay::shared(), overlay);
  // One rectangle more than the limit is added, and the last is dropped. The remainder by 90 keeps
  // each inside the view, reaching 99 at most.
  for (int i = 0; i < 1025; ++i) overlay->addRect(CGRectMake(i % 90, i % 90, 10, 10), UIColor::colorWithRed(1, 0, 0, 1));
  EXPECT_EQ(overlay->count(), 1024u);
  overlay->clear();
  EXPECT_EQ(overlay->count(), 0u);
  // The shared accessor does not keep the overlay alive: once the last owner lets go, it returns
  // null.
  overlay.reset();
  EXPECT_FALSE(IMDebugOverlay::shared());
}

TEST_F(OverlaysTest, TheTouchCircleRedrawsOnlyForChangesOverAPoint) {
  TouchView circle(CGRectMake(0, 0, 40, 40));
  const struct {
    float radius;
    // Going from 20.5 to 19.5 is a change of exactly one point and does not redraw; going from
    // 19.5 to 21.5 does.
    bool redraws;
  } steps[] = {{20, true}, {20.5f, false}, {19.5f, false}, {21.5f, true}, {21, false}, {19, true}};
  for (const auto& s : steps) {
    SCOPED_TRACE(s.radius);
    // The flag is cleared before each step, so what is read afterwards belongs to that step alone.
    circle.clearNeedsDisplay();
    circle.setRadius(s.radius);
    EXPECT_EQ(circle.needsDisplay(), s.redraws);
  }
  circle.clearNeedsDisplay();
  circle.setShowAzimuth(false);
  EXPECT_FALSE(circle.needsDisplay());
  circle.setShowAzimuth(true);
  EXPECT_TRUE(circle.needsDisplay());
}

TEST_F(OverlaysTest, TheDebugPenShowsEachLevelAsInvertedGreyInItsOwnSquare) {
  auto pen = IMDebugPen::make();
  EXPECT_EQ(IMDebugPen::shared(), pen);
  EXPECT_EQ(pen->name(), "debug-pen");
  pen->sizeToFit();
  pen->layoutSubviews();
  EXPECT_TRUE(CGSizeEqualToSize(pen->bounds().size, CGSizeMake(320, 480)));
  EXPECT_TRUE(CGRectEqualToRect(pen->scrollView()->frame(), pen->bounds()));
  // Levels of 8 × 4, 4 × 2, 2 × 1 and 1 × 1 bytes, each byte its index.
  std::vector<std::vector<uint8_t>> levels;
  // Each side halves but never falls below 1, which gives levels of 32, 8, 2 and 1 bytes.
  for (size_t w = 8, h = 4, i = 0; i < 4; ++i, w = std::max<size_t>(w / 2, 1), h = std::max<size_t>(h / 2, 1)) {
    levels.emplace_back(w * h);
    // The value is seven times the byte's index plus the level's number, so the levels differ even
    // at the same index. The largest is 31 * 7 = 217, which still fits a byte.
    for (size_t b = 0; b < w * h; ++b) levels.back()[b] = uint8_t(b * 7 + i);
  }
  pen->setBytes(levels, 4, 8, 4);
  const auto& shown = pen->scrollView()->subviews();
  ASSERT_EQ(shown.size(), 4u);
  // Each level takes a 256-point square and a gap of 5, with 5 more at the top and bottom: 10 + 4
  // * 261 = 1054.
  EXPECT_TRUE(CGSizeEqualToSize(pen->scrollView()->contentSize(), CGSizeMake(320, 10 + 261 * 4)));
  for (size_t i = 0; i < shown.size(); ++i) {
    SCOPED_TRACE(i);
    // The square has the same size for every level, whatever the level's own proportions; the
    // second starts at 5 + 261 = 266.
    EXPECT_TRUE(CGRectEqualToRect(shown[i]->frame(), CGRectMake(5, 5 + 261 * CGFloat(i), 256, 256)));
    auto image = std::static_pointer_cast<UIImageView>(shown[i])->image()->CGImage();
    ASSERT_EQ(CGImageGetWidth(image) * CGImageGetHeight(image), levels[i].size());
    const std::vector<uint32_t> px = cg_image_native_pixels(image);
    for (size_t b = 0; b < px.size(); ++b) {
      // Byte 1 of level 0 is 7, so its grey is 248 and the pixel 0xfff8f8f8.
      const uint32_t grey = 255u - levels[i][b];
      ASSERT_EQ(px[b], 0xff000000u | grey << 16 | grey << 8 | grey) << b;
    }
  }
  // New levels replace the old; a buffer too short for its level shows nothing.
  levels[1].resize(3);
  pen->setBytes(levels, 2, 8, 4);
  EXPECT_EQ(pen->scrollView()->subviews().size(), 1u);
  pen.reset();
  EXPECT_FALSE(IMDebugPen::shared());
}

}  // namespace
