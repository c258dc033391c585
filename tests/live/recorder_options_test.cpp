// The recording options dialog: the sizes it offers for a canvas, the
// scale it hands to the begin block, the remembered choice, Cancel, and
// how it looks (tests-output/recorder-options.png).
#include <gtest/gtest.h>

#include "live/RecorderOptions.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UISegmentedControl.h"
#include "platform/uikit/UIViewRenderer.h"
#include "tests/live/live_screen_fixture.h"

namespace {

// Presents the recording options dialog in a navigation controller on the fixture's root screen
// and checks what it shows and hands back. present() builds a new dialog for one canvas size with
// a begin block that appends its scale to begun_; choose() then moves the size control. The tests
// press the bar buttons through performAction(), so an empty begun_ means that the block was not
// called. The remembered choice goes through the user defaults key recPrefSize.
class RecorderOptionsTest : public LiveScreenTest {
 protected:
  void TearDown() override {
    options_.reset();
    nav_.reset();
    LiveScreenTest::TearDown();
  }
  // The dialog as the drawing screen presents it.
  void present(CGSize canvas) {
    options_ = std::make_shared<RecorderOptions>();
    options_->setCanvasSize(canvas);
    options_->setBeginBlock([this](float scale) { begun_.push_back(scale); });
    nav_ = UINavigationController::make(options_);
    nav_->setModalPresentationStyle(UIModalPresentationFormSheet);
    nav_->setPreferredContentSize(RecorderOptions::kPreferredSize);
    nav_->view()->setBackgroundColor(IMStyle::color(kIMStyleBodyBg));
    IMStyle::styleNavigationBar(*nav_->navigationBar());
    root_->presentViewController(nav_, false);
    im_run_loop_run_for(1);
  }
  void choose(long index) {
    options_->sizeControl()->setSelectedSegmentIndex(index);
    // As in UIKit, setting the index from code sends no action, so the handler a tap would reach
    // is called by hand.
    options_->sizeChanged();
  }

  std::shared_ptr<RecorderOptions> options_;
  std::shared_ptr<UINavigationController> nav_;
  std::vector<float> begun_;
};

TEST_F(RecorderOptionsTest, EachResolutionShowsItsSizeAndStartsWithItsScale) {
  // The scale is the offered width over the canvas width: 1440 / 2048 = 0.703125. A canvas of 800
  // by 600 is not enlarged, so its first two choices both give scale 1, and only the third shrinks
  // it, 640 / 800 = 0.8.
  const struct {
    CGSize canvas;
    long index;
    const char* label;
    float scale;
  } cases[] = {
      {{2048, 1536}, 0, "Width: 1440, Height: 1080", 0.703125f},
      {{2048, 1536}, 1, "Width: 960, Height: 720", 0.46875f},
      {{2048, 1536}, 2, "Width: 640, Height: 480", 0.3125f},
      {{800, 600}, 0, "Width: 800, Height: 600", 1},
      {{800, 600}, 1, "Width: 800, Height: 600", 1},
      {{800, 600}, 2, "Width: 640, Height: 480", 0.8f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    present(c.canvas);
    choose(c.index);
    EXPECT_EQ(options_->sizeLabel()->text(), c.label);
    // begun_ lives as long as the test, so the scale of the round before must go.
    begun_.clear();
    options_->navigationItem().rightBarButtonItem()->performAction();
    ASSERT_EQ(begun_.size(), 1u);
    EXPECT_FLOAT_EQ(begun_[0], c.scale);
    root_->dismissViewControllerAnimated(false);
  }
}

TEST_F(RecorderOptionsTest, TheStoredChoiceOpensTheDialogAndCancelCallsNoBlock) {
  // Nothing stored and the out-of-range 7 both open on segment 1, while a stored 0 must count as a
  // real choice and not as a missing one.
  const struct {
    NSAny stored;
    long selected;
  } cases[] = {{NSAny(), 1}, {NSAny::integer(2), 2}, {NSAny::integer(7), 1}, {NSAny::integer(0), 0}};
  for (const auto& c : cases) {
    NSUserDefaults::standardUserDefaults()->setObject(c.stored, "recPrefSize");
    present(CGSizeMake(1024, 768));
    EXPECT_EQ(options_->sizeControl()->selectedSegmentIndex(), c.selected);
    root_->dismissViewControllerAnimated(false);
    // The navigation controller was made around the dialog, so both pointers are dropped to let it
    // go before the next round stores its own value.
    nav_.reset();
    options_.reset();  // saves its choice
  }
  present(CGSizeMake(1024, 768));
  // The last round above stored 0, so finding 2 at the end proves that this choice was saved, even
  // though the dialog was cancelled.
  choose(2);
  options_->navigationItem().leftBarButtonItem()->performAction();
  im_run_loop_run_for(1);
  EXPECT_TRUE(begun_.empty());
  EXPECT_FALSE(root_->presentedViewController());
  // The choice is kept when the dialog goes away.
  nav_.reset();
  options_.reset();
  EXPECT_EQ(NSUserDefaults::standardUserDefaults()->integerForKey("recPrefSize"), 2);
}

TEST_F(RecorderOptionsTest, TheDialogAsAPersonSeesIt) {
  present(CGSizeMake(2048, 1536));
  EXPECT_EQ(options_->title(), "Record");
  EXPECT_EQ(options_->resolutionLabel()->text(), "Resolution");
  ASSERT_EQ(options_->sizeControl()->numberOfSegments(), 3u);
  EXPECT_EQ(options_->sizeControl()->titleForSegmentAtIndex(0), "High");
  EXPECT_EQ(options_->navigationItem().rightBarButtonItem()->title(), "Start recording");
  nav_->view()->setFrame(CGRectMake(0, 0, 320, 265));
  EXPECT_TRUE(UIViewWritePNG(nav_->view(), inkmoor_test::outputPath("recorder-options.png"), 2));
}

}  // namespace
