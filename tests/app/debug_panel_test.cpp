// The debug panel on a virtual clock: the memory figures and their refresh,
// the colour-space switch, the capture button and its trace document, and
// the stroke bench's geometry and order as the canvas input receives it on
// the main thread.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/IMDebugPanel.h"
#include "app/IMDebugTouch.h"
#include "canvas/SketchView.h"
#include "desktop/IMDesktopViewController.h"
#include "gpu/gpu_metal.h"
#include "gpu/im.h"
#include "gpu/im_cocoa.h"
#include "platform/base/im_clock.h"
#include "platform/base/im_thread.h"
#include "platform/dispatch/NSTimer.h"
#include "platform/dispatch/dispatch.h"
#include "platform/dispatch/run_loop.h"
#include "platform/foundation/ns_formatters.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_paths.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIFont.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UISwitch.h"
#include "platform/uikit/UIToolbar.h"

namespace {

// Runs the panel on a virtual clock and collects what it announces: toast texts, their durations
// and colour-space changes. The observers capture the fixture and the memory query may capture a
// test's locals, so TearDown removes them, resets the colour space and drains the run loop while
// the virtual clock is still in place.
class DebugPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    im_set_main_thread();
    NSUserDefaults::resetStandardUserDefaults();
    // Time moves only when a test runs the loop for a given span, so timer checks are exact and
    // need no real waiting.
    clock_ = std::make_shared<ImVirtualClock>(50.0);
    im_clock_set(clock_);
    auto center = NSNotificationCenter::defaultCenter();
    center->addObserver(observer_, IMAppDesktopNotification, NSAny(), [this](const NSNotification& note) {
      toasts_.push_back(note.object()["message"].stringValue());
      durations_.push_back(note.object()["duration"].doubleValue());
    });
    center->addObserver(observer_, IMSketchColorSpaceNotification, NSAny(),
                        [this](const NSNotification& note) {
                          EXPECT_TRUE(note.object().isNil());
                          // Reads the colour space as the notification arrives, so the list also
                          // shows that the new value was set before observers were told.
                          spaces_.push_back(im_get_color_space());
                        });
  }
  void TearDown() override {
    NSNotificationCenter::defaultCenter()->removeObserver(observer_.get());
    IMDebugPanel::setMemoryQuery(nullptr);
    im_set_color_space(0);
    im_run_loop_drain();
    im_clock_set(nullptr);
    NSUserDefaults::resetStandardUserDefaults();
  }

  std::shared_ptr<ImVirtualClock> clock_;
  // Serves only as an identity: both observers are registered under it, and one removal call takes
  // them both away. The number itself is not used.
  std::shared_ptr<int> observer_ = std::make_shared<int>(0);
  std::vector<std::string> toasts_;
  std::vector<double> durations_;
  std::vector<int32_t> spaces_;
};

// Asks the formatter for its own wording of zero, so the test does not depend on how that is
// spelled.
std::string zeroBytes() { return NSByteCountFormatter::stringFromByteCount(0); }

// Counts the queries to pin the refresh down: none while the panel is made and sized, one after
// each interval, and none once the panel is gone.
TEST_F(DebugPanelTest, MemoryFiguresRefreshEveryHalfSecondThroughTheFormatter) {
  task_memory_info_s figures{3'000'000'000ull, 150'000'000ull, 200'000'000ull};
  int queries = 0;
  IMDebugPanel::setMemoryQuery([&] {
    ++queries;
    return figures;
  });
  auto panel = IMDebugPanel::make();
  panel->sizeToFit();
  EXPECT_EQ(panel->frame().size.width, 320);
  EXPECT_EQ(panel->frame().size.height, 240);
  EXPECT_EQ(panel->name(), "debug-panel");
  EXPECT_EQ(queries, 0);
  im_run_loop_run_for(IMDebugPanel::kRefreshInterval);
  EXPECT_EQ(queries, 1);
  EXPECT_EQ(panel->memAvailLabel()->text(), NSByteCountFormatter::stringFromByteCount(3'000'000'000) + " available");
  EXPECT_EQ(panel->memUsedLabel()->text(), NSByteCountFormatter::stringFromByteCount(150'000'000) + " used");
  EXPECT_EQ(panel->memPeakLabel()->text(), NSByteCountFormatter::stringFromByteCount(200'000'000) + " peak");
  // The query returns this variable by reference capture, so the next refresh sees the zeros. The
  // labels must then show zero and not keep the old figures.
  figures = {0, 0, 0};  // a failed query
  im_run_loop_run_for(IMDebugPanel::kRefreshInterval);
  EXPECT_EQ(queries, 2);
  EXPECT_EQ(panel->memAvailLabel()->text(), zeroBytes() + " available");
  EXPECT_EQ(panel->memUsedLabel()->text(), zeroBytes() + " used");
  EXPECT_EQ(panel->memPeakLabel()->text(), zeroBytes() + " peak");
  // The timer holds the panel weakly and goes with it.
  auto timer = panel->updateTimer();
  // Drops the test's only reference to the panel. Had the timer kept the panel alive, it would
  // still be valid and the query count would go on rising.
  panel.reset();
  EXPECT_FALSE(timer->isValid());
  im_run_loop_run_for(2 * IMDebugPanel::kRefreshInterval);
  EXPECT_EQ(queries, 2);
}

TEST_F(DebugPanelTest, ThePanelMadeFromAnArchiveHasItsControlsButNoTimer) {
  auto panel = IMDebugPanel::makeWithCoder();
  EXPECT_FALSE(panel->updateTimer());
  // Stops the test here if a control is missing, because the lines below dereference them.
  ASSERT_TRUE(panel->recordButton() && panel->sRGBSwitch() && panel->memPeakLabel());
  EXPECT_EQ(panel->recordButton()->titleForState(UIControlStateNormal), "Start recording");
  EXPECT_EQ(panel->benchButton()->titleForState(UIControlStateNormal), "Stroke Bench!");
  EXPECT_EQ(panel->sRGBLabel()->text(), "sRGB");
}

// Under the toolbar the controls stand one above the other inside the
// panel, at least 10 points apart, each tall enough for its text's
// capitals and descenders; the sRGB caption shows whole beside its switch.
TEST_F(DebugPanelTest, TheLaidOutPanelFitsItsControlsUnderTheToolbar) {
  auto panel = IMDebugPanel::make();
  panel->sizeToFit();
  // Fills the memory labels right away instead of waiting for the timer, and comes before the
  // layout so that real text is measured.
  panel->refreshMemory();
  panel->layoutIfNeeded();
  EXPECT_EQ(panel->toolbar()->frame().size.width, 320);
  // A control's frame is relative to its own superview, so the rectangles are converted to the
  // panel before they are compared.
  auto inPanel = [&](const std::shared_ptr<UIView>& v) { return v->convertRectToView(v->bounds(), panel); };
  // A font's descender is negative, so subtracting it adds the depth below the baseline: capitals
  // of 12 and a descender of -4 need 16 points.
  auto glyphs = [](const UILabel& label) { return label.font()->capHeight() - label.font()->descender(); };
  // The first entry is the row that holds both the switch and its caption. Being neither label nor
  // button, it is measured by the caption's font in the last branch below.
  const std::shared_ptr<UIView> column[] = {panel->sRGBSwitch()->superview(), panel->memAvailLabel(),
                                            panel->memUsedLabel(),           panel->memPeakLabel(),
                                            panel->benchButton(),            panel->recordButton()};
  // The highest place where the next control may begin, moved down after each one to its bottom
  // edge plus the gap of 10.
  CGFloat top = CGRectGetMaxY(panel->toolbar()->frame()) + 10;
  for (const auto& view : column) {
    SCOPED_TRACE(view->className());
    const CGRect r = inPanel(view);
    EXPECT_GE(r.origin.y, top - 1e-9);
    if (auto label = std::dynamic_pointer_cast<UILabel>(view)) {
      EXPECT_GE(r.size.height, glyphs(*label));
    } else if (auto button = std::dynamic_pointer_cast<UIButton>(view)) {
      EXPECT_GE(r.size.height, glyphs(*button->titleLabel()));
    } else {
      EXPECT_GE(r.size.height, glyphs(*panel->sRGBLabel()));
    }
    top = CGRectGetMaxY(r) + 10;
  }
  // After the loop the value includes a gap below the last control. Taking it off gives that
  // control's bottom, which must leave 10 points of the 240 free.
  EXPECT_LE(top - 10, 240 - 10 + 1e-9);
  const CGRect caption = inPanel(panel->sRGBLabel()), control = inPanel(panel->sRGBSwitch());
  // A caption narrower than its intrinsic width would be cut short.
  EXPECT_GE(caption.size.width, panel->sRGBLabel()->intrinsicContentSize().width);
  EXPECT_LE(CGRectGetMaxX(caption) + 10, control.origin.x + 1e-9);
  EXPECT_EQ(control.size.width, 51);
}

TEST_F(DebugPanelTest, TheSRGBSwitchSetsTheColourSpaceAndTellsTheScreen) {
  auto panel = IMDebugPanel::make();
  auto control = panel->sRGBSwitch();
  control->setOn(true);
  // Setting the switch in code is not a user action, so the event is sent by hand. The list at the
  // end holds one entry for each event, which shows that setOn alone announces nothing.
  control->sendActionsForControlEvents(UIControlEventValueChanged);
  EXPECT_EQ(im_get_color_space(), 1);
  control->setOn(false);
  control->sendActionsForControlEvents(UIControlEventValueChanged);
  EXPECT_EQ(im_get_color_space(), 0);
  EXPECT_EQ(spaces_, (std::vector<int32_t>{1, 0}));
}

// Two taps start and stop a GPU capture, with a toast and a title each;
// the trace document holds what the GPU did in between.
TEST_F(DebugPanelTest, TheRecordButtonStartsAndStopsACapture) {
  im_cocoa_retain();
  const std::string trace =
      NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true)[0] + "/Inkmoor.gputrace";
  // A trace left by an earlier run could satisfy the searches below even if nothing were captured
  // now.
  std::filesystem::remove(trace);
  auto panel = IMDebugPanel::make();
  auto record = panel->recordButton();
  record->sendActionsForControlEvents(UIControlEventTouchUpInside);
  EXPECT_TRUE(gpu_capture_is_active());
  EXPECT_EQ(record->titleForState(UIControlStateNormal), "Stop recording");
  // Gives the capture something to hold: one command buffer with a single pass that clears a 16 x
  // 16 texture. The buffer, pass and texture each get a label of their own, to be looked for in
  // the trace.
  gpu_texture_desc td;
  td.label = "scratch";
  td.dims_x = td.dims_y = 16;
  td.format = gpu_format_rgba8unorm;
  td.mips = 1;
  td.render_target = true;
  gpu_texture target = gpu_create_texture(&td);
  gpu_cmdbuf cmds = gpu_cmdbuf_begin("between the taps");
  gpu_render_desc rd;
  rd.label = "clear";
  rd.color = target;
  rd.color_load = gpu_load_clear;
  rd.color_store = gpu_store_store;
  gpu_encoder enc = gpu_render_begin(cmds, &rd);
  gpu_render_end(enc);
  gpu_destroy_encoder(enc);
  gpu_cmdbuf_commit(cmds);
  // The work has to be finished before its texture is destroyed and before the second tap ends the
  // capture.
  gpu_cmdbuf_wait(cmds);
  gpu_destroy_cmdbuf(cmds);
  gpu_destroy_texture(target);
  record->sendActionsForControlEvents(UIControlEventTouchUpInside);
  EXPECT_FALSE(gpu_capture_is_active());
  EXPECT_EQ(record->titleForState(UIControlStateNormal), "Start recording");
  EXPECT_EQ(toasts_, (std::vector<std::string>{"Gpu capture started", "Gpu capture done"}));
  EXPECT_EQ(durations_, (std::vector<double>{1.0, 1.0}));
  std::ifstream in(trace);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("command buffer 1 \"between the taps\""), std::string::npos) << text;
  EXPECT_NE(text.find("  render pass 1 \"clear\": 16 x 16"), std::string::npos) << text;
  EXPECT_NE(text.find("colour \"scratch\" 16 x 16"), std::string::npos) << text;
  std::filesystem::remove(trace);
}

// What the canvas input received, phase by phase.
struct BenchLog {
  struct Entry {
    char phase;
    CGPoint at;
  };
  std::vector<Entry> entries;
  bool offMain = false;
  // Builds the three handlers the bench calls, for begin, move and end in that order. They hold a
  // pointer to this log, so it must outlive the bench run.
  IMStrokeBenchInput input() {
    auto add = [this](char phase) {
      return [this, phase](const std::shared_ptr<UITouch>& touch) {
        // Only notes the wrong thread, to be judged after the run. The entries have no lock and
        // rely on the calls coming from one thread.
        if (!im_is_main_thread()) offMain = true;
        entries.push_back({phase, touch->locationInView(nullptr)});
      };
    };
    return {add('b'), add('m'), add('e')};
  }
};

// Runs the bench on a background queue while the main thread turns its loop, as the strokes are
// delivered on the main thread. The flag is atomic because one thread sets it and the other reads
// it.
TEST_F(DebugPanelTest, TheBenchDrawsThirtyTwoStrokesInOrderOnTheMainThread) {
  BenchLog log;
  std::atomic<bool> done{false};
  testing::internal::CaptureStdout();
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [&] {
    IMDebugPanel::runStrokeBench(CGSizeMake(2048, 1536), log.input(), 0);
    done = true;
  });
  ASSERT_TRUE(im_run_loop_run_until([&] { return done.load(); }, 600));
  im_run_loop_drain();
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_FALSE(log.offMain);
  // Each stroke makes 386 entries: a begin, 384 moves and an end.
  ASSERT_EQ(log.entries.size(), 32u * (1 + 384 + 1));
  // The strokes fill a grid of 8 columns and 4 rows, row by row. On 2048 x 1536 a cell is 256 wide
  // and 384 high, so stroke 9 is in column 1 of row 1: x = 256 + 128 = 384, top = 384.
  const struct {
    int stroke;
    CGFloat x, top;
  } kStrokes[] = {{0, 128, 0}, {7, 1920, 0}, {9, 384, 384}, {31, 1920, 1152}};
  for (const auto& s : kStrokes) {
    SCOPED_TRACE(s.stroke);
    const auto* e = &log.entries[size_t(s.stroke) * 386];
    EXPECT_EQ(e[0].phase, 'b');
    EXPECT_EQ(e[0].at.x, s.x);
    EXPECT_EQ(e[0].at.y, s.top);
    for (int j = 1; j <= 384; ++j) ASSERT_EQ(e[j].phase, 'm') << j;
    EXPECT_EQ(e[385].phase, 'e');
    EXPECT_EQ(e[385].at.x, s.x);
    EXPECT_EQ(e[385].at.y, s.top + 384);
    // One point per step, weaving a quarter column (64) either side.
    EXPECT_EQ(e[2].at.y, s.top + 1);
    CGFloat widest = 0;
    for (int j = 1; j <= 384; ++j) widest = std::max(widest, std::fabs(e[j].at.x - s.x));
    EXPECT_NEAR(widest, 64, 0.1);
    // Step 32 of 384 is a twelfth of the way. Over three full waves, 6 pi, that is pi / 2, where
    // the sine is 1 and the stroke stands its full 64 points to the right.
    EXPECT_NEAR(e[1 + 32].at.x, s.x + 64 * std::sin(32.0 / 384 * M_PI * 6), 1e-9);
  }
  // Searching backwards from position 0 can match only at the very start, so this tests for a
  // prefix.
  EXPECT_EQ(printed.rfind("Starting stroke 0\nStarting stroke 1\n", 0), 0u) << printed.substr(0, 80);
  EXPECT_NE(printed.find("Starting stroke 31\nAll done stroking!\n"), std::string::npos);
}

TEST_F(DebugPanelTest, WithoutACanvasTheBenchDoesNothing) {
  auto panel = IMDebugPanel::make();
  testing::internal::CaptureStdout();
  panel->benchButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
  // Background work is waited for first and the main loop drained after it, so anything the tap
  // had started would have printed before the output is read.
  ASSERT_TRUE(im_dispatch_wait_idle(10));
  im_run_loop_drain();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(DebugTouch, AnswersItsPositionAndTimeWhateverViewAsks) {
  auto touch = IMDebugTouch::make(CGPointMake(12.5, 40), 7.25);
  auto view = UIView::make(CGRectMake(100, 100, 50, 50));
  EXPECT_EQ(touch->locationInView(view).x, 12.5);
  EXPECT_EQ(touch->preciseLocationInView(nullptr).y, 40);
  EXPECT_EQ(touch->timestamp(), 7.25);
  touch->setPosition(CGPointMake(1, 2));
  touch->setTime(9);
  EXPECT_EQ(touch->locationInView(view).y, 2);
  EXPECT_EQ(touch->position().x, 1);
  EXPECT_EQ(touch->timestamp(), 9);
}

}  // namespace
