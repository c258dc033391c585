// What a touch does besides painting: tap-and-hold colour picking, the
// recent colours and the previous tool, the Fill tool, the erase switch,
// paint on a hidden layer, text layers and the brush preview radius.
#include <algorithm>
#include <array>

#include "app/CanvasDialogs.h"
#include "brushes/tools/BrushFill.h"
#include "brushes/settings/BrushFillSettings.h"
#include "canvas/SketchTextEditor.h"
#include "desktop/IMTextController.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/uikit/UIAlertController.h"
#include "platform/uikit/UIViewController.h"
#include "raster/IMCompositor.h"
#include "tests/app/canvas_input_fixture.h"
#include "util/UIColorAdditions.h"

namespace {

// Guards state that outlives a single test. The recent-colour table is reached through a static
// pointer and the host hooks are static too, so SetUp copies the table after the base class is
// ready, and TearDown puts it back and clears the hooks before the base class goes. A test may
// therefore write straight into the table or install a hook without passing it on to the next
// test.
class CanvasToolsTest : public CanvasInputTest {
 protected:
  void SetUp() override {
    CanvasInputTest::SetUp();
    std::copy_n(SketchView::getRecent8Colors(), recent_.size(), recent_.begin());
  }
  void TearDown() override {
    std::copy_n(recent_.begin(), recent_.size(), SketchView::getRecent8Colors());
    // The tests' hooks are lambdas that capture their local variables by reference, so a hook left
    // set would refer to variables that are gone by now.
    SketchViewHost::activityShow() = nullptr;
    SketchViewHost::alertShow() = nullptr;
    SketchViewHost::confirmShow() = nullptr;
    SketchViewHost::makeTextEditor() = nullptr;
    SketchViewHost::textTransformForTap() = nullptr;
    CanvasInputTest::TearDown();
  }
  uint32_t colorHex() const { return argbHex(*canvas_->brushColor()); }
  // Sends both ends of the touch without running the clock; the 0.05 seconds exist only in the
  // timestamps. What the canvas puts off must be fetched by the caller with turn() or
  // flushQueue().
  void tap(CGPoint p) {
    const double t = im_clock_now();
    injector_->down(1, p, t);
    injector_->up(1, p, t + 0.05);
  }

  // One slot more than there are colours: the entry behind the last colour is where the erase
  // switch keeps a tool blend, and it must be restored as well.
  std::array<uint32_t, SketchView::kRecentColorCount + 1> recent_{};
};

// Brackets the hold delay between 0.45 and 0.55 seconds, then follows the picker as the finger
// moves and lifts. The pick replaces the stroke that the touch began, so nothing is left to undo.
TEST_F(CanvasToolsTest, HoldingStillPicksTheColourOnTheVirtualClock) {
  paint(*canvas_->getLayer(0), CGRectMake(40, 40, 40, 40), 0xffff0000u);
  canvas_->setNeedsDisplay();
  turn();
  canvas_->setTapHoldColorPickEnabled(true);
  recordStrokes(true);
  injector_->down(1, CGPointMake(60, 60), im_clock_now());
  im_run_loop_run_for(0.45);
  EXPECT_FALSE(canvas_->colorPickingEnabled());
  im_run_loop_run_for(0.1);
  EXPECT_TRUE(canvas_->colorPickingEnabled());
  EXPECT_FALSE(canvas_->strokeInProgress());
  EXPECT_EQ(colorHex(), 0xffff0000u);
  ASSERT_TRUE(canvas_->colorSampleView());
  injector_->move(1, CGPointMake(200, 200), im_clock_now());  // empty canvas: white
  EXPECT_EQ(colorHex(), 0xffffffffu);
  int ended = 0;
  auto token = NSNotificationCenter::defaultCenter()->addObserverForName(IMColorSampleEndNotification, NSAny(),
                                                                         [&](const NSNotification&) { ended++; });
  // The finger lifts over the red square again after sampling white, so the final colour shows
  // that the lift position counts and not the last move.
  injector_->up(1, CGPointMake(60, 60), im_clock_now());
  // The observer block refers to the local counter and has to be removed before the test returns.
  NSNotificationCenter::defaultCenter()->removeObserver(token);
  EXPECT_EQ(ended, 1);
  EXPECT_FALSE(canvas_->colorPickingEnabled());
  EXPECT_EQ(colorHex(), 0xffff0000u);
  EXPECT_EQ(steps(), 0u);
}

// Brackets the travel that a hold tolerates: 3 points still pick and 5 do not for a finger, while
// with the pencil active 5 still pick and 9 do not.
TEST_F(CanvasToolsTest, TravelCancelsTheHoldUnlessAPencilAllowsMore) {
  canvas_->setTapHoldColorPickEnabled(true);
  recordStrokes(true);
  const struct {
    bool pencil;
    CGFloat travel;
    bool picks;
  } kCases[] = {{false, 3, true}, {false, 5, false}, {true, 5, true}, {true, 9, false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "pencil " << c.pencil << " travel " << c.travel);
    // The stylus is a shared object, so each row sets it up afresh instead of relying on what ran
    // before.
    IMStylus::shared()->defaultsChanged();
    if (c.pencil) IMStylus::shared()->activatePencilStylus();
    injector_->down(1, CGPointMake(100, 100), im_clock_now());
    injector_->move(1, CGPointMake(100 + c.travel, 100), im_clock_now() + 0.01);
    // Longer than the hold delay, so a row without a pick failed because of its travel and not for
    // want of time.
    im_run_loop_run_for(0.6);
    EXPECT_EQ(canvas_->colorPickingEnabled(), c.picks);
    injector_->up(1, CGPointMake(100 + c.travel, 100), im_clock_now());
  }
  // No hold starts outside the canvas.
  injector_->down(1, CGPointMake(350, 280), im_clock_now());
  // Checked straight after the touch goes down, with no clock run: the timer must not even be
  // created.
  EXPECT_FALSE(canvas_->colorPickTimer());
  injector_->up(1, CGPointMake(350, 280), im_clock_now() + 0.01);
}

TEST_F(CanvasToolsTest, RecentColoursAndThePreviousTool) {
  uint32_t* table = SketchView::getRecent8Colors();
  const uint32_t start[] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
  std::copy(std::begin(start), std::end(start), table);
  recordStrokes(true);
  // 0x33 is already third in the table. It moves to the front, 0x11 and 0x22 each slide back one
  // place, and the entries from 0x44 on stay where they are, so no duplicate appears.
  canvas_->setBrushColor(color_from_rgb_hex(0x33));
  tap(CGPointMake(50, 50));
  EXPECT_EQ(std::vector<uint32_t>(table, table + 8), (std::vector<uint32_t>{0x33, 0x11, 0x22, 0x44, 0x55, 0x66, 0x77, 0x88}));
  // 0x99 is new, so the whole table slides back one place and 0x88 drops off the end.
  canvas_->setBrushColor(color_from_rgb_hex(0x99));
  tap(CGPointMake(50, 50));
  EXPECT_EQ(std::vector<uint32_t>(table, table + 8), (std::vector<uint32_t>{0x99, 0x33, 0x11, 0x22, 0x44, 0x55, 0x66, 0x77}));
  EXPECT_EQ(canvas_->lastColor(), 0x99u);

  // A change of the tool blend alone makes the last triple the previous one.
  EXPECT_EQ(canvas_->lastTool(), SketchView::kToolPen);
  canvas_->setToolBlend(5);
  tap(CGPointMake(50, 50));
  EXPECT_EQ(canvas_->prevTool(), SketchView::kToolPen);
  EXPECT_EQ(canvas_->prevToolBlend(), 0);
  EXPECT_EQ(canvas_->lastToolBlend(), 5);
  // A second tap with nothing changed must not push the current blend of 5 into the previous one,
  // or going back to the previous tool would lead nowhere.
  tap(CGPointMake(50, 50));
  EXPECT_EQ(canvas_->prevToolBlend(), 0);
}

// Checks a fill from tap to undo step: a tap off the canvas does nothing, while one on it shows
// the activity display, blocks touches meanwhile, and leaves one undo step.
TEST_F(CanvasToolsTest, AFillIsOneStepDoneBehindTheActivityDisplay) {
  canvas_->setTool(SketchView::kToolFill);
  // Selecting the tool also selects the shared brush, so the cast works only after setTool.
  auto fill = std::dynamic_pointer_cast<BrushFill>(Brush::sharedInstance());
  ASSERT_TRUE(fill);
  fill->settings()->setThreshold(0.6f);
  canvas_->setBrushColor(UIColor::colorWithRed(0, 0, 1, 1));
  // Faint red: within the threshold of the transparent seed.
  paint(*canvas_->getLayer(0), CGRectMake(100, 100, 20, 20), 0x40400000u);
  // Each entry pairs the label with whether the desktop took touches at the moment the display was
  // asked for; false in the pair below means that input was already blocked.
  std::vector<std::pair<std::string, bool>> shown;
  SketchViewHost::activityShow() = [&](const std::shared_ptr<UIView>&, const std::string& label, bool) {
    shown.emplace_back(label, desktop_->isUserInteractionEnabled());
  };

  tap(CGPointMake(kWidth, 50));  // just outside the canvas
  turn();
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(steps(), 0u);

  tap(CGPointMake(20, 20));
  // The result is checked only after the canvas's queue is flushed and the main loop has had a
  // turn, since the fill is not finished when the tap returns.
  canvas_->flushQueue();
  turn();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], std::make_pair(std::string("Filling..."), false));
  EXPECT_TRUE(desktop_->isUserInteractionEnabled());
  ASSERT_EQ(steps(), 1u);
  EXPECT_EQ(topUndoText(), "Fill");
  uint32_t px = 0;
  canvas_->getLayer(0)->getBitsInRect(CGRectMake(20, 20, 1, 1), &px);
  EXPECT_EQ(px, 0xff0000ffu);
  // Started on an empty pixel, the fill went under the paint (blend 18).
  canvas_->getLayer(0)->getBitsInRect(CGRectMake(110, 110, 1, 1), &px);
  // Fill under paint: the faint red keeps its 0x40 and the blue shows through the remaining three
  // quarters, about 0xbf. The limits 0x38 and 0xc8 leave some room for rounding. A fill laid on
  // top would give red 0 and blue 0xff.
  EXPECT_EQ(px >> 24, 0xffu);
  EXPECT_GE((px >> 16) & 0xff, 0x38u);
  EXPECT_LE(px & 0xff, 0xc8u);
}

TEST_F(CanvasToolsTest, TheEraseSwitch) {
  recordStrokes(true);
  auto press = [](NSAny on) {
    NSNotificationCenter::defaultCenter()->postNotificationName(IMStylusSwitchEraseMode, on);
  };
  // Points one past the colours. While erasing, this slot holds the blend to return to (3 here);
  // otherwise the test expects 24 in it.
  const uint32_t* saved = SketchView::getRecent8Colors() + SketchView::kRecentColorCount;
  canvas_->setToolBlend(3);
  const struct {
    NSAny on;
    int32_t blend;
    uint32_t saved;
  } kPresses[] = {
      {NSAny(), 16, 3},  // no object toggles on ...
      {NSAny(), 3, 24},  // ... and off
      {NSAny(false), 3, 24},  // NO only switches off
      {NSAny(true), 16, 3},
      {NSAny(true), 16, 3},  // YES only switches on
      {NSAny(false), 3, 24},
  };
  // The rows depend on their order, as each press starts from the state the one before left
  // behind. The third, for example, sends false while erasing is already off and must change
  // neither value.
  for (const auto& p : kPresses) {
    press(p.on);
    EXPECT_EQ(canvas_->toolBlend(), p.blend);
    EXPECT_EQ(*saved, p.saved);
  }
  // Late in a stroke the switch does nothing.
  injector_->down(1, CGPointMake(10, 10), im_clock_now());
  injector_->move(1, CGPointMake(99, 10), im_clock_now() + 0.01);
  // The touch has travelled 89 points by now, so the press is ignored and the blend stays at 3.
  press(NSAny());
  EXPECT_EQ(canvas_->toolBlend(), 3);
  injector_->up(1, CGPointMake(99, 10), im_clock_now() + 0.02);
  // Early, it erases until the stroke ends, which records nothing here.
  injector_->down(1, CGPointMake(10, 10), im_clock_now());
  press(NSAny());
  EXPECT_EQ(canvas_->toolBlend(), 16);
  // The stroke under way has its own parameters, and they must change along with the canvas's
  // blend for the stroke itself to erase.
  EXPECT_EQ(canvas_->strokeParams()->blendMode(), 16);
  injector_->up(1, CGPointMake(10, 10), im_clock_now() + 0.02);
  EXPECT_EQ(steps(), 0u);
  EXPECT_EQ(canvas_->toolBlend(), 3);
  EXPECT_EQ(*saved, 24u);
}

// Paints across a hidden layer and expects the canvas unchanged, no undo step and a single
// notification, which arrives only once the stroke is over.
TEST_F(CanvasToolsTest, AHiddenLayerTakesNoPaintAndTheScreenHearsAfterwards) {
  canvas_->setBrushColor(UIColor::colorWithRed(0, 0, 0, 1));
  canvas_->setVisible(false, 0, true);
  // Taken after the layer is hidden, so the comparison at the end covers the stroke alone.
  const CanvasRecord before = record_canvas(*canvas_);
  int told = 0;
  auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
      IMSketchHiddenLayerNotification, NSAny(), [&](const NSNotification& note) {
        // The cast to UIView comes before the one to void because a base class may sit at another
        // address than the whole object, and untyped pointers compare by address only.
        EXPECT_EQ(note.object().objectPointer(), static_cast<const void*>(static_cast<UIView*>(canvas_.get())));
        told++;
      });
  injector_->down(1, CGPointMake(20, 20), im_clock_now());
  // The comma makes both calls the loop's body, so the main loop turns after each move and a
  // notification sent too early would be counted before the check below.
  for (int x = 30; x <= 120; x += 10) injector_->move(1, CGPointMake(x, 40), im_clock_now() + x / 1000.0), turn();
  injector_->up(1, CGPointMake(120, 40), im_clock_now() + 0.2);
  EXPECT_EQ(told, 0);
  turn();
  NSNotificationCenter::defaultCenter()->removeObserver(token);
  EXPECT_EQ(told, 1);
  EXPECT_EQ(steps(), 0u);
  EXPECT_EQ(record_canvas(*canvas_), before);
}

// Follows one layer from empty to text, through a move and a zoom, to pixels and back by undo. The
// steps build on each other: the step counts run on from the clearing of the undo stack.
TEST_F(CanvasToolsTest, TextLayersTheirEditsAndRasterising) {
  IMTextController::connectCanvas();
  std::vector<std::string> alerts;
  SketchViewHost::alertShow() = [&](const std::string& title, const std::string&) { alerts.push_back(title); };
  set_memory_overrides(1, 0, 0);
  canvas_->newSketch(CGSizeMake(kWidth, kHeight));
  canvas_->setTransform(CGAffineTransformIdentity);
  while (canvas_->layerCount() < canvas_->maximumLayerCount()) canvas_->addLayer();
  // The layers added to reach the limit may not count as steps below.
  canvas_->clearUndoRedoStack();
  const uint32_t full = canvas_->layerCount();
  canvas_->setActiveLayer(0);
  canvas_->setTool(SketchView::kToolText);

  // At the layer limit the text goes into the empty active layer.
  stroke(CGPointMake(40, 40), CGPointMake(140, 90));
  EXPECT_EQ(canvas_->layerCount(), full);
  EXPECT_EQ(canvas_->getLayer(0)->type(), 1);
  EXPECT_EQ(topUndoName(), "layer-set");  // the inverse of the conversion
  ASSERT_TRUE(canvas_->textController());
  EXPECT_FALSE(canvas_->textController()->isDraggingToCreate());
  auto controller = std::dynamic_pointer_cast<IMTextController>(canvas_->textController());
  ASSERT_TRUE(controller);
  // The box takes the extent of the drag: 140 - 40 = 100 wide and 90 - 40 = 50 high.
  EXPECT_NEAR(controller->boxSize().width, 100, 1e-6);
  EXPECT_NEAR(controller->boxSize().height, 50, 1e-6);

  // Moving the box is an edit: one "layer-text" step.
  const CGAffineTransform t = controller->data()->transform();
  // The drag begins at the text's own translation, which lies on the box, so it moves the existing
  // box instead of creating another.
  stroke(CGPointMake(t.tx, t.ty), CGPointMake(t.tx + 30, t.ty + 10));
  EXPECT_EQ(topUndoName(), "layer-text");
  EXPECT_EQ(topUndoText(), "Change layer 1 text");
  EXPECT_NEAR(canvas_->getLayer(0)->textData()->transform().tx, t.tx + 30, 1e-6);
  EXPECT_EQ(steps(), 2u);

  // The box follows the canvas's zoom; the text stays where it is on the canvas.
  const CGAffineTransform text = controller->data()->transform();
  // Only the on-screen box doubles. If the zoom reached the stored transform too, looking closer
  // would alter the text itself.
  canvas_->setTransform(CGAffineTransformMakeScale(2, 2));
  controller->updateSketchTransform();
  EXPECT_NEAR(controller->boxTransform().a, 2 * text.a, 1e-9);
  EXPECT_TRUE(CGAffineTransformEqualToTransform(controller->data()->transform(), text));
  canvas_->setTransform(CGAffineTransformIdentity);
  controller->updateSketchTransform();

  // Another tool on the text layer asks first.
  canvas_->setTool(SketchView::kToolPen);
  EXPECT_FALSE(canvas_->textController());
  bool answer = false;
  std::vector<std::string> asked;
  // Answers at once with whatever the local variable holds at that moment, so the same hook serves
  // for the refusal and, once the variable is flipped, for the consent.
  SketchViewHost::confirmShow() = [&](const std::string& title, const std::string&, const std::string& yes,
                                      const std::string& no, std::function<void(bool)> block) {
    asked.push_back(title + "|" + yes + "|" + no);
    block(answer);
  };
  stroke(CGPointMake(40, 150), CGPointMake(120, 160));
  EXPECT_EQ(asked, (std::vector<std::string>{"Rasterize Text?|Yes|Cancel"}));
  EXPECT_EQ(canvas_->getLayer(0)->type(), 1);
  EXPECT_EQ(steps(), 2u);
  answer = true;
  stroke(CGPointMake(40, 150), CGPointMake(120, 160));
  EXPECT_EQ(canvas_->getLayer(0)->type(), 0);
  EXPECT_EQ(topUndoText(), "Rasterize layer 1");
  // The agreed stroke adds just one step, the rasterising, to the two already there.
  EXPECT_EQ(steps(), 3u);

  // A tap on a layer with paint, at the limit, only alerts.
  paint(*canvas_->getLayer(0), CGRectMake(0, 0, 8, 8), 0xff000000u);
  // The paint just added matters: an empty layer would take the text even at the limit, as at the
  // start of this test.
  canvas_->setTool(SketchView::kToolText);
  tap(CGPointMake(200, 200));
  EXPECT_EQ(alerts, (std::vector<std::string>{"Cannot add new text layer"}));
  EXPECT_EQ(steps(), 3u);
  // Undoing the rasterising must bring back the text layer, not merely its pixels.
  canvas_->undo();
  EXPECT_EQ(canvas_->getLayer(0)->type(), 1);
}

// A brush whose preview radius is given.
class RadiusBrush : public Brush {
 public:
  explicit RadiusBrush(float radius) : radius_(radius) {}
  float getTouchPreviewRadius() override { return radius_; }

 private:
  float radius_;
};

// The expected values fit radius times zoom, held between 4 and 256: 200 at zoom 2 is 400 and
// stops at 256, 30 at 0.5 is 15, and 1 is raised to 4. Sketchy and smooth show a quarter, taken
// before the upper limit: 400 / 4 = 100. A radius of 0 still gives a visible 24.
TEST_F(CanvasToolsTest, TheBrushPreviewRadius) {
  const struct {
    int64_t tool;
    float radius, zoom, expected;
  } kCases[] = {{SketchView::kToolPen, 200, 2, 256}, {SketchView::kToolSketchy, 200, 2, 100},
                {SketchView::kToolSmooth, 40, 1, 10}, {SketchView::kToolPen, 0, 3, 24},
                {SketchView::kToolPen, 1, 1, 4},      {SketchView::kToolPen, 30, 0.5, 15}};
  for (const auto& c : kCases) {
    canvas_->setTool(c.tool);
    // Has to follow setTool, which selects a shared brush of its own and would replace this one.
    Brush::sharedSelect(std::make_shared<RadiusBrush>(c.radius));
    canvas_->setTransform(CGAffineTransformMakeScale(c.zoom, c.zoom));
    EXPECT_FLOAT_EQ(canvas_->getBrushRadius(), c.expected) << c.tool << " " << c.radius;
  }
}

}  // namespace
