// The text tool on the desktop over a real canvas: boxes made by a tap or
// a drag, moved and turned with fingers, resized by their handles, typed
// into, and restyled from the text settings; each edit one undo step.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "brushes/Brush.h"
#include "brushes/settings/BrushTextSettings.h"
#include "canvas/SketchViewHost.h"
#include "desktop/IMTextController.h"
#include "desktop/IMTextView.h"
#include "platform/uikit/CALayer.h"
#include "platform/uikit/UIFont.h"
#include "raster/IMLayer.h"
#include "raster/IMLayerTextData.h"
#include "tests/desktop/desktop_touch_fixture.h"

namespace {

// Multiplying by this turns degrees into the radians that std::cos and
// CGAffineTransformMakeRotation take: 30 becomes about 0.5236.
constexpr double kTextDegree = std::numbers::pi / 180;
// Big enough that the box's middle lies clear of its corner handles.
constexpr float kFontSize = 64;

// Writes a point the way the touch scripts expect it, "x y". std::to_string keeps six decimals, so
// a computed position reaches the script rounded, and expectations on dragged geometry need a
// tolerance.
std::string pt(CGPoint p) { return std::to_string(p.x) + " " + std::to_string(p.y); }

// Tests play touches as script strings, then compare the editor's geometry, seen in the desktop,
// with the text data stored in the layer. The accessors look the editor up again on each call,
// because changing the tool or tapping can close or replace it.
class TextToolTest : public DesktopTouchTest {
 protected:
  // The text tool is chosen before settings() is used, since the cast there gives null unless the
  // current brush settings are text settings. The undo stack is cleared last, so that steps
  // counted later come from the test alone.
  void SetUp() override {
    DesktopTouchTest::SetUp();
    IMTextController::connectCanvas();
    canvas_->setTool(SketchView::kToolText);
    settings()->setSize(kFontSize);
    canvas_->clearUndoRedoStack();
  }
  // The hooks are static and would outlast this fixture, so they are emptied before the base class
  // tears down the canvas.
  void TearDown() override {
    SketchViewHost::makeTextEditor() = nullptr;
    SketchViewHost::textTransformForTap() = nullptr;
    DesktopTouchTest::TearDown();
  }
  static std::shared_ptr<BrushTextSettings> settings() {
    return std::dynamic_pointer_cast<BrushTextSettings>(Brush::sharedInstance()->getSettings());
  }
  // Null while the canvas has no text editor; tests assert on it before they call textView() or
  // the geometry helpers, which dereference it unchecked.
  std::shared_ptr<IMTextController> controller() const {
    return std::dynamic_pointer_cast<IMTextController>(canvas_->textController());
  }
  UITextView& textView() const { return *controller()->contentView()->textView(); }
  // A box made by a tap at the window point, with typing ended and "Hello" in it.
  void boxWithHello(CGPoint at) {
    // A failed assertion below leaves only this helper, not the calling test, which then goes on
    // without a box.
    script("d1 " + pt(at) + "; u1 " + pt(at));
    ASSERT_TRUE(controller());
    textView().insertText("Hello");
    stopTyping();
  }
  // A tap on the canvas outside the box ends typing.
  void stopTyping() { script("d1 310 230; u1 310 230"); }
  // Counts the states the editor hands to the canvas (the canvas merges
  // successive text steps of one layer into one undo step).
  void countCommits() {
    commits_ = 0;
    // Each editor is wrapped only once: a second call just resets the count, as wrapping the
    // wrapper would count every commit twice. Holding the editor in counted_ also keeps its
    // address from being reused by a later one.
    if (counted_ == controller()) return;
    counted_ = controller();
    auto canvasBlock = controller()->updateBlock();
    // The canvas's own block still runs after the count, so the layer and the undo stack change
    // just as they would without the counter.
    controller()->setUpdateBlock([this, canvasBlock](std::shared_ptr<IMLayerTextData> data) {
      commits_++;
      if (canvasBlock) canvasBlock(std::move(data));
    });
  }
  // The layer holds the editor's state.
  bool committed() const { return canvas_->getLayer(canvas_->activeLayer())->textData()->isEqual(*controller()->data()); }
  int commits_ = 0;
  std::shared_ptr<IMTextController> counted_;
  // Handle 0 is the box's top left corner and handle 3 the bottom right, as the drag test shows
  // with (40, 50) and (160, 130).
  CGPoint handleCentre(size_t i) const { return controller()->handles()[i]->center(); }
  // The box's point in box coordinates (origin at the centre) seen in the desktop.
  CGPoint boxPoint(CGPoint p) const { return CGPointApplyAffineTransform(p, controller()->boxTransform()); }
  // Two fingers from a ± (40, 0) about the centre, turned in small steps to `degrees`.
  void turnTwoFingers(CGPoint c, double degrees) {
    script("d1 " + pt(CGPointMake(c.x - 40, c.y)) + " & d2 " + pt(CGPointMake(c.x + 40, c.y)));
    // Ten equal steps, so 87 degrees arrives as moves of 8.7 each. The fingers stay opposite each
    // other, which keeps their midpoint at c and makes the gesture a pure turn without pan or
    // zoom.
    for (int step = 1; step <= 10; step++) {
      const double a = degrees * kTextDegree * step / 10;
      const CGPoint v = CGPointMake(40 * std::cos(a), 40 * std::sin(a));
      script("m1 " + pt(CGPointMake(c.x - v.x, c.y - v.y)) + " & m2 " + pt(CGPointMake(c.x + v.x, c.y + v.y)));
    }
    // The fingers lift where the tenth step left them, so lifting adds no movement of its own.
    const double a = degrees * kTextDegree;
    const CGPoint v = CGPointMake(40 * std::cos(a), 40 * std::sin(a));
    script("u1 " + pt(CGPointMake(c.x - v.x, c.y - v.y)) + " & u2 " + pt(CGPointMake(c.x + v.x, c.y + v.y)));
  }
  bool layerHasInk() const {
    return canvas_->getLayer(canvas_->activeLayer())->isRectEmpty(CGRectMake(0, 0, 320, 240)) == false;
  }
};

TEST_F(TextToolTest, ATapMakesAnUprightAutoSizedBoxAtAnyCanvasTurnAndZoom) {
  const struct {
    const char* name;
    CGAffineTransform canvas;
    CGFloat zoom;
  } cases[] = {
      {"plain", CGAffineTransformIdentity, 1},
      {"turned and zoomed", CGAffineTransformScale(CGAffineTransformMakeRotation(30 * kTextDegree), 2, 2), 2},
  };
  for (size_t i = 0; i < std::size(cases); i++) {
    const auto& c = cases[i];
    canvas_->setTool(SketchView::kToolPen);  // closes the editor
    // Each case takes a layer of its own, because the first one turns its layer into a text layer
    // and the undo text expected below belongs to an empty raster layer.
    canvas_->setActiveLayer(uint32_t(i));      // an empty raster layer
    canvas_->setTransform(c.canvas);
    canvas_->setTool(SketchView::kToolText);
    canvas_->clearUndoRedoStack();
    script("d1 150 120; w0.1; u1 150 120");
    ASSERT_TRUE(controller()) << c.name;
    // The inverse of adding text into an empty layer.
    EXPECT_EQ(topUndoText(), "Convert to text layer") << c.name;
    EXPECT_EQ(steps(), 1u) << c.name;
    EXPECT_EQ(canvas_->getLayer(uint32_t(i))->type(), 1) << c.name;
    const CGAffineTransform t = controller()->boxTransform();
    // The box takes the canvas's zoom but not its turn. A box turned along with the second canvas
    // would have a = 2 cos 30° = 1.73 and b = 1 instead of 2 and 0.
    EXPECT_NEAR(t.a, c.zoom, 1e-6) << c.name;
    EXPECT_NEAR(t.d, c.zoom, 1e-6) << c.name;
    EXPECT_NEAR(t.b, 0, 1e-6) << c.name;
    EXPECT_NEAR(t.c, 0, 1e-6) << c.name;
    // Sizes are in the box's own units, before zoom: 100 by 128 in both cases, which covers 200 by
    // 256 desktop points at zoom 2.
    EXPECT_NEAR(controller()->boxSize().width, 100, 1e-9) << c.name;
    EXPECT_NEAR(controller()->boxSize().height, 2 * kFontSize, 1e-9) << c.name;
    EXPECT_TRUE(controller()->autoSize()) << c.name;
    EXPECT_TRUE(textView().isFirstResponder()) << c.name;
  }
}

TEST_F(TextToolTest, ADragSpansTheBoxFromTouchDownToLift) {
  script("d1 40 50; m1 90 80; m1 160 130; u1 160 130");
  ASSERT_TRUE(controller());
  EXPECT_NEAR(handleCentre(0).x, 40, 1e-6);
  EXPECT_NEAR(handleCentre(0).y, 50, 1e-6);
  EXPECT_NEAR(handleCentre(3).x, 160, 1e-6);
  EXPECT_NEAR(handleCentre(3).y, 130, 1e-6);
  EXPECT_NEAR(controller()->boxSize().width, 120, 1e-6);
  EXPECT_NEAR(controller()->boxSize().height, 80, 1e-6);
  EXPECT_TRUE(textView().isFirstResponder());
  EXPECT_FALSE(controller()->isDraggingToCreate());
}

TEST_F(TextToolTest, DraggingTheTopLeftHandleKeepsTheOppositeCornerAlsoOnATurnedBox) {
  for (const double degrees : {0.0, 30.0}) {
    // Leaving the text tool closes the previous case's editor before the sketch is replaced.
    canvas_->setTool(SketchView::kToolPen);
    canvas_->newSketch(CGSizeMake(320, 240));
    canvas_->setTransform(CGAffineTransformIdentity);
    canvas_->setTool(SketchView::kToolText);
    boxWithHello(CGPointMake(150, 120));
    // Turning the canvas turns the box with it.
    canvas_->setTransform(CGAffineTransformMakeRotation(degrees * kTextDegree));
    controller()->updateSketchTransform();
    // Size and corners are read after the turn, so that only the handle drag accounts for the
    // differences below.
    const CGSize size = controller()->boxSize();
    const CGPoint keep = handleCentre(3), from = handleCentre(0);
    countCommits();
    const CGPoint to = CGPointMake(from.x - 20, from.y - 10);
    script("d1 " + pt(from) + "; m1 " + pt(CGPointMake(from.x - 10, from.y - 5)) + "; m1 " + pt(to) + "; u1 " + pt(to));
    EXPECT_NEAR(handleCentre(3).x, keep.x, 1e-4) << degrees;
    EXPECT_NEAR(handleCentre(3).y, keep.y, 1e-4) << degrees;
    EXPECT_NEAR(handleCentre(0).x, to.x, 1e-6) << degrees;
    // The growth measured along the box's own axes.
    const double a = degrees * kTextDegree;
    // The corner moves by (-20, -10), which is projected on the turned axes. At 30 degrees the
    // width grows by 17.32 + 5 = 22.32, while the height changes by -10 + 8.66 = -1.34 and so
    // shrinks.
    EXPECT_NEAR(controller()->boxSize().width, size.width + 20 * std::cos(a) + 10 * std::sin(a), 1e-4) << degrees;
    EXPECT_NEAR(controller()->boxSize().height, size.height - 20 * std::sin(a) + 10 * std::cos(a), 1e-4) << degrees;
    EXPECT_NEAR(std::atan2(controller()->boxTransform().b, controller()->boxTransform().a), a, 1e-9) << degrees;
    EXPECT_FALSE(controller()->autoSize()) << degrees;
    // Two moves and a lift make one commit: the moves in between are not handed to the canvas.
    EXPECT_EQ(commits_, 1) << degrees;
    EXPECT_TRUE(committed()) << degrees;
    EXPECT_EQ(topUndoName(), "layer-text") << degrees;
  }
}

TEST_F(TextToolTest, AQuickTapOnTheBoxTypesAtTheTapALongPressDoesNot) {
  boxWithHello(CGPointMake(150, 120));
  ASSERT_FALSE(textView().isFirstResponder());
  // The box's left and right ends, inside it.
  const CGSize size = controller()->boxSize();
  // Two units inside the edge, the touch still hits the box but lies beyond the middle of the
  // outer letter, so the caret lands at 0 on the left and at 5, after "Hello", on the right.
  const CGPoint left = boxPoint(CGPointMake(-size.width / 2 + 2, 0));
  const CGPoint right = boxPoint(CGPointMake(size.width / 2 - 2, 0));
  const struct {
    CGPoint at;
    const char* hold;
    bool types;
    size_t caret;
  } cases[] = {{right, "w0.3", true, 5}, {left, "w0.4", true, 0}, {right, "w0.6", false, 0}};
  for (const auto& c : cases) {
    // Typing ends before the counter is reset, so each case starts unfocused and a commit made by
    // ending it is not counted.
    stopTyping();
    countCommits();
    script("d1 " + pt(c.at) + "; " + c.hold + "; u1 " + pt(c.at));
    EXPECT_EQ(textView().isFirstResponder(), c.types) << c.hold;
    if (c.types) {
      EXPECT_EQ(textView().selectedRange().location, c.caret) << c.hold;
    }
    EXPECT_EQ(commits_, 0) << c.hold;
  }
}

TEST_F(TextToolTest, AFingerDragCommitsOnceAndTwoFingersSnapSquareToTheCanvas) {
  boxWithHello(CGPointMake(150, 120));
  const CGAffineTransform start = controller()->data()->transform();
  countCommits();
  script("d1 150 120; m1 160 124; m1 180 130; u1 180 130");
  EXPECT_EQ(commits_, 1);
  EXPECT_EQ(topUndoName(), "layer-text");
  // The finger travels from x 150 to 180, so the stored transform moves by 30. It is read from the
  // layer, which shows that the commit arrived there.
  EXPECT_NEAR(canvas_->getLayer(0)->textData()->transform().tx, start.tx + 30, 1e-4);
  countCommits();
  script("d1 180 120; w0.1; u1 180 120");  // never moved: a tap, no step
  EXPECT_EQ(commits_, 0);
  // The tap above may have started typing, which has to end before the box is turned.
  stopTyping();

  const CGPoint centre = boxPoint(CGPointZero);
  const struct {
    double degrees, expected;
  } turns[] = {{87, 90}, {80, 80}};
  for (const auto& turn : turns) {
    const CGAffineTransform was = controller()->boxTransform();
    turnTwoFingers(centre, turn.degrees);
    const CGAffineTransform t = controller()->boxTransform();
    const double angle = std::atan2(t.b, t.a) - std::atan2(was.b, was.a);
    // Subtracting two atan2 results can be off by a full turn; the remainder folds -270 degrees
    // back to 90 before the comparison.
    EXPECT_NEAR(std::remainder(angle, 2 * std::numbers::pi), turn.expected * kTextDegree, 1e-4) << turn.degrees;
    // The point between the fingers stays where it was on the box.
    const CGPoint between = CGPointApplyAffineTransform(
        CGPointApplyAffineTransform(centre, CGAffineTransformInvert(was)), t);
    // The old transform's inverse gives the spot on the box that lay under the midpoint, and the
    // new transform shows where that spot is now. The tolerance of 1.5 points allows for drift
    // over the stepped gesture.
    EXPECT_NEAR(between.x, centre.x, 1.5) << turn.degrees;
    EXPECT_NEAR(between.y, centre.y, 1.5) << turn.degrees;
    // Back to where it started for the next case.
    controller()->setData(canvas_->getLayer(0)->textData());
  }
}

TEST_F(TextToolTest, TheOutlineStaysOneScreenPointAndTypingHidesTheLayersText) {
  boxWithHello(CGPointMake(150, 120));
  EXPECT_TRUE(layerHasInk());
  canvas_->setTransform(CGAffineTransformMakeScale(4, 4));
  controller()->updateSketchTransform();
  // The border is scaled with the canvas, so at zoom 4 a width of 0.25 shows as 0.25 × 4 = 1
  // point.
  EXPECT_NEAR(controller()->contentView()->layer()->borderWidth(), 0.25, 1e-6);
  canvas_->setTransform(CGAffineTransformIdentity);
  controller()->updateSketchTransform();
  EXPECT_NEAR(controller()->contentView()->layer()->borderWidth(), 1, 1e-6);

  ASSERT_TRUE(controller()->becomeFirstResponder());
  // While the text view shows the text, the layer must not draw it as well, or it would appear
  // twice; ending the edit swaps the two back.
  EXPECT_FALSE(layerHasInk());
  EXPECT_FALSE(textView().isHidden());
  controller()->contentView()->doneEditing();
  EXPECT_TRUE(layerHasInk());
  EXPECT_TRUE(textView().isHidden());
}

// Text of two runs, "Hello " in one face and "world" in another, 40 points.
class TextStyleTest : public TextToolTest {
 protected:
  // Typing is left on after the tap, unlike in boxWithHello. The second font covers characters 6
  // to 10, so index 5, the space, still belongs to the first run.
  void SetUp() override {
    TextToolTest::SetUp();
    script("d1 150 120; u1 150 120");
    ASSERT_TRUE(controller());
    NSMutableAttributedString text("Hello world", {CTFontCreateWithName("DejaVu Sans", 40), nullptr, {}});
    text.addFont(CTFontCreateWithName("DejaVu Serif", 40), NSMakeRange(6, 5));
    textView().setAttributedText(text);
  }
  NSStringAttributes at(size_t i) const { return textView().attributedText()->attributesAtIndex(i); }
  void apply(const char* key, NSAny value, unsigned bit) {
    NSAny values = settings()->values();
    values.setObject(std::move(value), key);
    settings()->applyValues();
    (void)bit;
  }
};

TEST_F(TextStyleTest, TrackingBecomesKerningInUnitsOfEachRunsSize) {
  const struct {
    double tracking, kern;
  } cases[] = {{0.1, 4}, {0.005, 0}, {-0.5, -20}};
  for (const auto& c : cases) {
    apply("tracking", c.tracking, 0x20);
    EXPECT_NEAR(at(0).kern, c.kern, 1e-4) << c.tracking;
    EXPECT_NEAR(at(8).kern, c.kern, 1e-4) << c.tracking;
    double tracking = 0, leading = 0;
    ASSERT_TRUE(controller()->selectionFontTracking(&tracking, &leading));
    // The value read back comes from the kerning in the text, so the 0.005 case reports 0 and not
    // the number that was set.
    EXPECT_NEAR(tracking, c.kern / 40, 1e-6) << c.tracking;
  }
}

TEST_F(TextStyleTest, WithASelectionASizeChangeTouchesOnlyItsRunsAndKeepsTheirFaces) {
  textView().setSelectedRange(NSMakeRange(3, 5));  // "lo wo"
  apply("size", 20.0f, 0x10);
  EXPECT_NEAR(at(0).font->pointSize(), 40, 1e-9);
  EXPECT_NEAR(at(3).font->pointSize(), 20, 1e-9);
  // Indices 0 and 10 lie outside the selection and keep their size, so they serve as the reference
  // for the faces at 3 and 7.
  EXPECT_EQ(at(3).font->familyName(), at(0).font->familyName());
  EXPECT_NEAR(at(7).font->pointSize(), 20, 1e-9);
  EXPECT_EQ(at(7).font->familyName(), at(10).font->familyName());
  EXPECT_NE(at(7).font->familyName(), at(3).font->familyName());
  EXPECT_NEAR(at(10).font->pointSize(), 40, 1e-9);
  EXPECT_EQ(textView().selectedRange().location, 3u);
  EXPECT_EQ(topUndoName(), "layer-text");
}

TEST_F(TextStyleTest, AutoSizedTextGrowsAwayFromItsAlignedEdge) {
  const struct {
    unsigned align;
    int keptEdge;  // -1 left, 0 centre, 1 right
  } cases[] = {{2, 1}, {0, -1}, {1, 0}};
  for (const auto& c : cases) {
    apply("align", c.align, 0x01);
    ASSERT_TRUE(controller()->autoSize());
    // The box is fitted to the text under the new alignment first; otherwise a pending resize
    // would mix with the growth measured below.
    controller()->updateSize();
    const CGSize before = controller()->boxSize();
    // keptEdge times half the width picks the left end, middle or right end of the top edge, which
    // must stay put while the text grows.
    const CGPoint edge = boxPoint(CGPointMake(c.keptEdge * before.width / 2, -before.height / 2));
    textView().setSelectedRange(NSMakeRange(textView().attributedText()->length(), 0));
    textView().insertText(" and more");
    // Without real growth the edge checks below would hold for a box that never changed.
    EXPECT_GT(controller()->boxSize().width, before.width + 20) << c.align;
    const CGSize after = controller()->boxSize();
    const CGPoint now = boxPoint(CGPointMake(c.keptEdge * after.width / 2, -after.height / 2));
    EXPECT_NEAR(now.x, edge.x, 1e-6) << c.align;
    EXPECT_NEAR(now.y, edge.y, 1e-6) << c.align;
  }
}

}  // namespace
