// The drawing screen's controller as the root of a window: the canvas
// dropped under memory pressure only in its one case and brought back
// pixel for pixel, saves into the slot library, copies, and leaving.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include "desktop/IMDesktop.h"
#include "desktop/IMDesktopNotifications.h"
#include "live/IMVideoRecorder.h"
#include "platform/base/im_clock.h"
#include "platform/uikit/UIToastCenter.h"
#include "platform/uikit/UIToolbar.h"
#include "platform/uikit/UITouchInjector.h"
#include "tests/desktop/desktop_screen_fixture.h"

namespace desktop_controller_test {
namespace {

using desktop_screen_fixture::DesktopControllerTest;
using desktop_screen_fixture::kRed;

// The views nest screen view, desktop view, canvas, and the same canvas has to be the one
// LiveStream is attached to. No "bugNoSketch" event may be logged, since a normal appearance never
// finds the canvas absent; the panel test further down provokes that event once on purpose.
TEST_F(DesktopControllerTest, AppearingLoadsTheCanvasIntoTheWorkingArea) {
  ASSERT_TRUE(screen_->sketchView());
  ASSERT_TRUE(screen_->desktopView());
  EXPECT_EQ(screen_->desktopView()->superview(), screen_->view());
  EXPECT_EQ(screen_->sketchView()->superview(), screen_->desktopView());
  EXPECT_EQ(screen_->desktopView()->sketchView(), screen_->sketchView());
  EXPECT_EQ(LiveStream::attachedSketch(), screen_->sketchView());
  EXPECT_EQ(eventCount("bugNoSketch"), 0u);
}

// Walks a table of states, posts the low-memory notification in each, and compares what is left of
// the screen with the one combination that permits the drop.
TEST_F(DesktopControllerTest, MemoryWarningDropsTheCanvasOnlyWhileCoveredAndFree) {
  struct Case {
    bool webOpen;
    int pins;
    bool recording;
    bool streaming;
  };
  // Row one has nothing in the way but no web view. Rows two to four have the web view plus a
  // single blocker each, so a check that forgot one of them fails in its own row. Row five has
  // blockers without the web view, and the last row is the one where the canvas goes.
  const Case cases[] = {{false, 0, false, false}, {true, 1, false, false}, {true, 0, true, false},
                        {true, 0, false, true},   {false, 1, true, true},  {true, 0, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "web " << c.webOpen << " pins " << c.pins << " recording " << c.recording
                                    << " streaming " << c.streaming);
    // The next line dereferences the canvas, so a row must begin with one in place even if the row
    // before it dropped it.
    screen_->ensureSketchView();
    screen_->sketchView()->setPinCount(c.pins);
    LiveStream::setStreamingCheck([&c] { return c.streaming; });
    if (c.recording) {
      // The recorder pointer is local to this block. Recording has to outlast it, which the
      // assertion after the block confirms before the warning is sent.
      auto recorder = IMVideoRecorder::createWithView(screen_->sketchView());
      recorder->startWithSize(0.25f, false, false);
    }
    ASSERT_EQ(IMVideoRecorder::isRecording(), c.recording);
    // The controller is created but never presented: its existence alone counts as the web view
    // being open. It lives until the end of the row, so it covers just this one warning.
    std::shared_ptr<IMWebViewController> web = c.webOpen ? std::make_shared<IMWebViewController>() : nullptr;
    // Cleared after the set-up, so the counts below belong to the warning alone and the first
    // entry can be read by index.
    events_.clear();
    NSNotificationCenter::defaultCenter()->postNotificationName(IMDebugLowMemoryNotification);
    // For example web open, 0 pins, no recording and no stream gives true; the same row with 1 pin
    // gives false. Canvas, desktop view and unload event must all agree with this value.
    const bool dropped = c.webOpen && c.pins == 0 && !c.recording && !c.streaming;
    EXPECT_EQ(screen_->sketchView() == nullptr, dropped);
    EXPECT_EQ(screen_->desktopView() == nullptr, dropped);
    EXPECT_EQ(eventCount("sketchViewUnload"), dropped ? 1u : 0u);
    ASSERT_EQ(eventCount("lowMemory"), 1u);
    // Index 0 is the lowMemory event, so it has to be logged ahead of any sketchViewUnload.
    // regex_match tests the whole string: "212MB" passes, "212 MB" does not.
    EXPECT_TRUE(std::regex_match(events_[0].second["Resident"].string(), std::regex("[0-9]+MB")));
    // Pins and recording are undone here so that they don't block the drop in a later row. In the
    // last row the canvas is already gone, hence the check.
    if (screen_->sketchView()) screen_->sketchView()->setPinCount(0);
    if (c.recording) IMVideoRecorder::free();
  }
}

// Follows a drawing through the whole round trip: painted, dropped by the warning, brought back by
// opening a panel, and loaded again from the autosave.
TEST_F(DesktopControllerTest, PanelsBringADroppedCanvasBackWithItsDrawing) {
  paint(*screen_->sketchView()->getLayer(0), CGRectMake(10, 20, 30, 40), kRed);
  // A second layer with another rectangle and colour shows up layers that come back swapped. The
  // four bytes of the colour all differ, so exchanged channels would change the pixels too.
  paint(*screen_->sketchView()->getLayer(2), CGRectMake(200, 100, 90, 130), 0x80402010);
  screen_->sketchView()->setUnsavedChanges(true);
  // These vectors are separate from the canvas and stay valid after it has been dropped.
  const std::vector<uint32_t> before0 = pixels(*screen_->sketchView(), 0);
  const std::vector<uint32_t> before2 = pixels(*screen_->sketchView(), 2);
  auto web = std::make_shared<IMWebViewController>();
  screen_->didReceiveMemoryWarning();
  ASSERT_FALSE(screen_->sketchView());
  EXPECT_TRUE(screen_->sketchUnloaded());
  // The cover goes away first, so the tap below meets an uncovered screen that still has no
  // canvas.
  web.reset();
  // Opening the panel is what restores the canvas. It logs "bugNoSketch" once because the canvas
  // was absent when the panel asked for it.
  screen_->layersIconTapped(nullptr);
  ASSERT_TRUE(screen_->sketchView());
  EXPECT_EQ(eventCount("bugNoSketch"), 1u);
  EXPECT_EQ(screen_->popoverKind(), IMDesktopViewController::kPopoverLayers);
  EXPECT_FALSE(screen_->sketchUnloaded());
  auto canvas = screen_->sketchView();
  // Loaded once the canvas shows again (it hides while the autosave loads).
  ASSERT_TRUE(runUntil([&] { return canvas->getLayerHasData(0) && canvas->getLayerHasData(2) && !canvas->isHidden(); }));
  // Runs what is still queued on the main loop, so the pixels are read after pending work has
  // finished.
  im_run_loop_drain();
  // Compared inside EXPECT_TRUE because EXPECT_EQ would try to print the pixel vectors on a
  // failure.
  EXPECT_TRUE(pixels(*canvas, 0) == before0);
  EXPECT_TRUE(pixels(*canvas, 2) == before2);
}

// A remembered uuid is reused when a slot answers to it; otherwise the save makes a new slot and
// remembers that one.
TEST_F(DesktopControllerTest, SaveWritesTheSlotOfTheLastUuidOrANewOne) {
  paint(*screen_->sketchView()->getLayer(1), CGRectMake(0, 0, 8, 8), kRed);
  screen_->sketchView()->setUnsavedChanges(true);
  // No slot has this uuid, so the save must replace it instead of writing under it.
  NSUserDefaults::standardUserDefaults()->setObject(NSAny::string("stale-uuid"), "IMLastSlotUUID");
  ASSERT_TRUE(save());
  const std::string first = lastSlotUuid();
  ASSERT_NE(first, "stale-uuid");
  auto slot = SketchSaveSlots::sharedSlots()->slotWithId(first);
  ASSERT_TRUE(slot);
  // Layer 1 alone was painted, so 1.png is the single layer file. The set ignores directory order
  // but still rejects an extra or absent file.
  EXPECT_EQ(files(slot->path()), (std::set<std::string>{"1.png", "settings.plist", "stats", "thumbnail.jpg"}));
  EXPECT_FALSE(screen_->sketchView()->unsavedChanges());
  // A second save goes into the same slot, under its title.
  slot->setTitle(NSAny::string("Harbour"));
  ASSERT_TRUE(save());
  EXPECT_EQ(lastSlotUuid(), first);
  EXPECT_EQ(screen_->sketchView()->title(), "Harbour");
}

// Saves two copies: one before any slot exists, and one from a slot that sits in a folder and
// whose title already ends in "copy".
TEST_F(DesktopControllerTest, SaveCopyProposesACopyTitleBesideTheOldSlot) {
  bool done = false;
  EXPECT_EQ(saveCopy("Untitled copy", &done), "Untitled copy");
  ASSERT_TRUE(done);
  auto slots = SketchSaveSlots::sharedSlots();
  auto folder = slots->newFolderNamed("Boats");
  // The first copy became the last slot, so it serves as the original for the second one.
  auto current = slots->slotWithId(lastSlotUuid());
  ASSERT_TRUE(current);
  slots->moveSlot(current, folder);
  current->setTitle(NSAny::string("Sail copy"));
  slots->saveChanges();
  done = false;
  // The title already ends in " copy", so the proposal stays "Sail copy" and doesn't grow to "Sail
  // copy copy".
  EXPECT_EQ(saveCopy("Sail copy", &done), "Sail copy");
  ASSERT_TRUE(done);
  auto copy = slots->slotWithId(lastSlotUuid());
  ASSERT_TRUE(copy);
  // The copy has its own uuid but shares the original's folder, and it becomes the active slot, so
  // later saves don't go to the original.
  EXPECT_NE(copy->uuid(), current->uuid());
  EXPECT_EQ(copy->parent(), folder);
  EXPECT_EQ(copy->title().string(), "Sail copy");
  EXPECT_EQ(slots->activeSlotId().string(), copy->uuid());
}

// With the unsaved flag off, leaving still posts its notification once and releases the canvas,
// yet no slot is created.
TEST_F(DesktopControllerTest, LeavingWithoutChangesWritesNothingAndShowsTheGallery) {
  int posted = 0;
  auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
      IMAppSavedSketchesNotification, NSAny(), [&](const NSNotification&) { ++posted; });
  screen_->sketchView()->setUnsavedChanges(false);
  screen_->exitTapped();
  // The callback writes to a local variable, so it is removed before the test returns.
  NSNotificationCenter::defaultCenter()->removeObserver(token);
  EXPECT_EQ(posted, 1);
  EXPECT_FALSE(screen_->sketchView());
  EXPECT_TRUE(lastSlotUuid().empty());
  EXPECT_TRUE(SketchSaveSlots::queryAllSketchSlots().empty());
}

TEST_F(DesktopControllerTest, RequestsByNotificationReachTheCanvasAndPanels) {
  auto center = NSNotificationCenter::defaultCenter();
  center->postNotificationName(IMToolChangeNotification, NSAny(5));
  EXPECT_EQ(screen_->sketchView()->tool(), 5);
  EXPECT_GE(eventCount("tool"), 1u);  // the brush change announces it too
  center->postNotificationName(IMSketchHiddenLayerNotification);
  // The alert isn't up as soon as the notification returns; the loop needs time to present it. The
  // cast below gives null both for no controller and for one of another type.
  im_run_loop_run_for(0.5);
  auto alert = std::dynamic_pointer_cast<UIAlertController>(screen_->presentedViewController());
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->title(), "Hidden layer");
  EXPECT_EQ(eventCount("layerWarnBlank"), 1u);
  EXPECT_TRUE(alert->tapActionWithTitle("View layers"));
  im_run_loop_run_for(0.5);
  EXPECT_EQ(screen_->popoverKind(), IMDesktopViewController::kPopoverLayers);
  // A second request closes the layers panel again.
  center->postNotificationName(IMAppToggleLayerPanelNotification);
  EXPECT_EQ(screen_->popoverKind(), IMDesktopViewController::kPopoverNone);
}

// On the virtual clock: a toast for the duration its dictionary gives, undo
// requests dropped while a finger draws, and full screen fading the bar.
TEST_F(DesktopControllerTest, ToastsUndoDuringAStrokeAndFullScreen) {
  // Time starts at 50 and moves as the run loop is run, so the durations below are exact and need
  // no real waiting.
  auto clock = std::make_shared<ImVirtualClock>(50.0);
  im_clock_set(clock);
  auto center = NSNotificationCenter::defaultCenter();
  center->postNotificationName(IMAppDesktopNotification,
                               NSAny::dictionary({{"message", NSAny("Saved")}, {"duration", NSAny(2.0)}}));
  EXPECT_EQ(UIToastCenter::toastsOnView(screen_->view()).size(), 1u);
  // The toast lasts 2.0 seconds: at 1.9 it must still show, and at 1.9 + 0.2 = 2.1 it must be
  // gone.
  im_run_loop_run_for(1.9);
  EXPECT_EQ(UIToastCenter::toastsOnView(screen_->view()).size(), 1u);
  im_run_loop_run_for(0.2);
  EXPECT_TRUE(UIToastCenter::toastsOnView(screen_->view()).empty());

  auto canvas = screen_->sketchView();  // centred on the 160 x 120 screen
  UITouchInjector finger(window_);
  // Draws a line from x = 100 to 250 in fifteen moves. The touch times run from t + 0.011 to t +
  // 0.025, before the lift at t + 0.05, so they keep rising. Without lift, finger 1 stays down and
  // the caller has to raise it.
  const auto stroke = [&](CGFloat y, double t, bool lift) {
    finger.down(1, CGPointMake(100, y), t);
    im_run_loop_run_for(0.02);
    for (int x = 110; x <= 250; x += 10) {
      finger.move(1, CGPointMake(x, y), t + x / 10000.0);
      im_run_loop_run_for(0.02);
    }
    if (lift) finger.up(1, CGPointMake(250, y), t + 0.05);
    im_run_loop_run_for(0.1);
  };
  stroke(60, clock->now(), true);
  // There must be something to undo; otherwise the dropped request below would look the same as an
  // undo on an empty history.
  ASSERT_TRUE(canvas->canUndo());
  stroke(100, clock->now(), false);
  ASSERT_TRUE(canvas->strokeInProgress());
  center->postNotificationName(IMAppActionUndoNotification);
  EXPECT_FALSE(canvas->canRedo());  // dropped, not queued
  finger.up(1, CGPointMake(250, 100), clock->now());
  im_run_loop_run_for(0.1);
  center->postNotificationName(IMAppActionUndoNotification);
  EXPECT_TRUE(canvas->canRedo());

  auto bar = screen_->toolBar();
  ASSERT_TRUE(bar);
  IMDesktop::sharedDesktop()->setFullscreen(true);
  center->postNotificationName(IMDesktopFullscreenChangeNotification);
  // The bar stays visible while it fades and is hidden within 0.3 seconds. On the way back it
  // shows at once, with no run of the loop in between.
  EXPECT_FALSE(bar->isHidden());
  im_run_loop_run_for(0.3);
  EXPECT_TRUE(bar->isHidden());
  IMDesktop::sharedDesktop()->setFullscreen(false);
  center->postNotificationName(IMDesktopFullscreenChangeNotification);
  EXPECT_FALSE(bar->isHidden());
  im_clock_set(nullptr);
}

// In a child whose files may not grow past 1 KB, every slot file fails:
// the canvas keeps its changes, so leaving must not go on to the gallery
// (which would drop the drawing and replace its autosave).
TEST_F(DesktopControllerTest, LeavingAfterAFailedSaveStaysOnTheScreen) {
  // In this style the child process starts the test program again and runs this test from its
  // beginning, instead of continuing from a bare fork, which is unreliable once other threads
  // exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  paint(*screen_->sketchView()->getLayer(0), CGRectMake(0, 0, 320, 240), kRed);
  screen_->sketchView()->setUnsavedChanges(true);
  // Code 7 stands for staying on the screen, so neither an ordinary failure nor a crash can pass
  // for it. _exit ends the child without running exit handlers, and the empty pattern accepts
  // whatever it printed.
  EXPECT_EXIT(_exit(leaveUnderFileLimit() ? 7 : 1), testing::ExitedWithCode(7), "");
}

// A memory warning while a save is still writing, with the web view over
// the screen: dropping the canvas waits for the save, whose layer export
// needs the main thread. The screen must neither freeze there nor lose
// the save.
TEST_F(DesktopControllerTest, MemoryWarningDuringASaveWaitsForItWithoutFreezing) {
  auto canvas = screen_->sketchView();
  paint(*canvas->getLayer(0), CGRectMake(10, 20, 300, 200), kRed);
  paint(*canvas->getLayer(2), CGRectMake(200, 100, 90, 130), 0x80402010);
  canvas->setUnsavedChanges(true);
  bool saved = false;
  screen_->saveWithCompletion([&] { saved = true; });
  // If the queue were already empty, the warning would have nothing to wait for and the test would
  // prove nothing.
  ASSERT_GT(canvas->operationQueue()->operationCount(), 0u) << "the save must still be writing";
  auto web = std::make_shared<IMWebViewController>();
  screen_->didReceiveMemoryWarning();
  EXPECT_FALSE(screen_->sketchView());
  EXPECT_EQ(eventCount("sketchViewUnload"), 1u);
  // The local pointer keeps the canvas alive after the screen has let go of it, so its queue and
  // the outcome of its save can still be examined.
  EXPECT_EQ(canvas->operationQueue()->operationCount(), 0u);
  EXPECT_TRUE(canvas->lastSaveSucceeded());
  // The completion may arrive on a later turn of the main loop, after the drop, so the loop is run
  // until it does.
  ASSERT_TRUE(runUntil([&] { return saved; }));
  auto slot = SketchSaveSlots::sharedSlots()->slotWithId(lastSlotUuid());
  ASSERT_TRUE(slot);
  EXPECT_EQ(files(slot->path()), (std::set<std::string>{"0.png", "2.png", "settings.plist", "stats", "thumbnail.jpg"}));
}

}  // namespace
}  // namespace desktop_controller_test
