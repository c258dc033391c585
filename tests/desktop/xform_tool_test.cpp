// The layer transform tool on a real canvas: one-finger and two-finger
// drags through snapping and the scale limits, the commands and gestures,
// handle drags (a folded quad is refused), starting places for layers,
// selections, placed images and content off screen, nudges and the
// settings popover.
#include <cmath>

#include "desktop/IMXformSettings.h"
#include "platform/cg/cg_image.h"
#include "platform/cg/cg_path.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIKeyCommand.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UISwitch.h"
#include "canvas/tra_manager.h"
#include "raster/IMSelection.h"
#include "tests/desktop/xform_tool_fixture.h"

namespace {

std::string at(double x, double y) { return std::to_string(x) + " " + std::to_string(y); }

std::shared_ptr<UIImage> solidImage(size_t w, size_t h) {
  return UIImage::imageWithCGImage(cg_image_from_native(std::vector<uint32_t>(w * h, 0xFF2040C0), w, h, true));
}

class XformDragTest : public XformToolTest {
 protected:
  // Content 60 x 40 at (100, 60) on layer 0, snapping on.
  void openOnContent() {
    paint(*canvas_->getLayer(0), CGRectMake(100, 60, 60, 40), 0xFFFF0000);
    open();
    view_->setSnap(true);
  }
};

TEST_F(XformDragTest, ContentStartsOnTheRectangleItCameFrom) {
  openOnContent();
  EXPECT_NEAR(corner(0).x, 100, 1e-9);
  EXPECT_NEAR(corner(0).y, 60, 1e-9);
  EXPECT_NEAR(corner(3).x, 160, 1e-9);
  EXPECT_NEAR(corner(3).y, 100, 1e-9);
  EXPECT_TRUE(view_->getXformLayer());
  EXPECT_FALSE(view_->unselectedBits());
  EXPECT_EQ(canvas_->pinCount(), 1);
  view_->setFilter(2);
  std::weak_ptr<IMXformView> gone = view_;
  close();
  EXPECT_EQ(canvas_->pinCount(), 0);
  // The tool went away with its choices stored for the next time.
  EXPECT_TRUE(gone.expired());
  EXPECT_TRUE(NSUserDefaults::standardUserDefaults()->boolForKey("xform-snap"));
  EXPECT_EQ(NSUserDefaults::standardUserDefaults()->integerForKey("xform-filter"), 2);
  open();
  EXPECT_TRUE(view_->snap());
  EXPECT_EQ(view_->filter(), 2);
}

TEST_F(XformDragTest, OneFingerSnapsTheNearestEdgeInReach) {
  const struct {
    const char* name;
    double dx, dy;         // finger move (screen points = canvas pixels)
    double leftX, topY;    // where the content's top-left lands
    uint32_t lines;
  } cases[] = {
      {"left edge within 16", -88, 0, 0, 60, 1},
      {"right edge within 16", 148, 0, 260, 60, 4},
      {"centre line", 35, 0, 130, 60, 16},
      {"top edge", 0, -50, 100, 0, 2},
      {"out of reach", -60, 0, 40, 60, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    openOnContent();
    script("d1 " + at(300, 200) + "; m1 " + at(300 + c.dx / 2, 200 + c.dy / 2) + "; m1 " + at(300 + c.dx, 200 + c.dy));
    EXPECT_NEAR(corner(0).x, c.leftX, 1e-6);
    EXPECT_NEAR(corner(0).y, c.topY, 1e-6);
    EXPECT_EQ(snapLinesShown(), c.lines);
    EXPECT_TRUE(view_->interacting());
    script("u1 " + at(300 + c.dx, 200 + c.dy));
    EXPECT_EQ(snapLinesShown(), 0u);
    EXPECT_FALSE(view_->interacting());
  }
}

TEST_F(XformDragTest, OnANarrowCanvasTheContentGoesLeftButAHandleGoesRight) {
  canvas_->newSketch(CGSizeMake(24, 240));
  canvas_->setTransform(CGAffineTransformIdentity);
  paint(*canvas_->getLayer(0), CGRectMake(10, 60, 4, 40), 0xFFFF0000);
  open();
  view_->setSnap(true);
  // The content's left edge (10) and right edge (14) are both within 16 of the canvas's sides.
  script("d1 " + at(300, 250) + "; m1 " + at(300, 251) + "; m1 " + at(300, 250));
  EXPECT_NEAR(corner(0).x, 0, 1e-6);
  EXPECT_EQ(snapLinesShown() & 5u, 5u);  // both edges are in reach
  script("u1 " + at(300, 250));
  // A corner handle dropped where both sides are in reach goes to the right side.
  view_->resetTransform();
  const CGPoint w = view_->handles()[1]->superview()->convertPointToView(handleCentre(1), nullptr);
  script("d1 " + at(w.x, w.y) + "; m1 " + at(w.x + 0.5, w.y) + "; m1 " + at(w.x, w.y));
  EXPECT_NEAR(corner(1).x, 24, 1e-6);
  EXPECT_EQ(snapLinesShown() & 5u, 4u);
  script("u1 " + at(w.x, w.y));
}

TEST_F(XformDragTest, TwoFingersTurnSnapToRightAnglesAndThenOneFingerSnapsPosition) {
  openOnContent();
  const auto turnTo = [&](double degrees, const char* op) {
    const double r = 60, a = degrees * M_PI / 180;
    return std::string(op) + "1 " + at(200 - r * std::cos(a), 150 - r * std::sin(a)) + " & " + op + "2 " +
           at(200 + r * std::cos(a), 150 + r * std::sin(a));
  };
  script(turnTo(0, "d") + ";" + turnTo(20, "m") + ";" + turnTo(47, "m"));
  EXPECT_NEAR(angle(), 47, 1e-6);
  EXPECT_EQ(snapLinesShown(), 0u);
  script(turnTo(87, "m"));
  EXPECT_NEAR(angle(), 90, 1e-9);
  EXPECT_EQ(view_->getTransform3D().m11, 0);
  EXPECT_EQ(snapLinesShown(), 0u);  // two fingers: the angle only
  script(turnTo(87, "u"));
  // One finger now drags the turned content near the left edge: it lands on x = 0.
  double left = std::min({corner(0).x, corner(1).x, corner(2).x, corner(3).x});
  script("d1 " + at(390, 200) + "; m1 " + at(390 - left + 9, 200));
  left = std::min({corner(0).x, corner(1).x, corner(2).x, corner(3).x});
  EXPECT_NEAR(left, 0, 1e-6);
  EXPECT_NEAR(angle(), 90, 1e-9);
  script("u1 " + at(390 - left + 9, 200));
}

TEST_F(XformDragTest, PinchesStopAtTheScaleLimitsAndCloseFingersOnlyMove) {
  openOnContent();
  view_->setSnap(false);
  const double s0 = scale();
  script("d1 199 150 & d2 201 150; m1 100 150 & m2 300 150");
  EXPECT_NEAR(scale() / s0, 64, 1e-9);
  script("u1 100 150 & u2 300 150");
  view_->resetTransform();
  script("d1 100 150 & d2 300 150; m1 199.9 150 & m2 200.1 150");
  EXPECT_NEAR(scale() / s0, 1.0 / 128, 1e-12);
  script("u1 199.9 150 & u2 200.1 150");
  view_->resetTransform();
  // Begin points closer than 0.32 px: a move, no scale and no turn.
  script("d1 300 200 & d2 300.2 200; m1 330 210 & m2 390 270");
  EXPECT_NEAR(scale(), s0, 1e-12);
  const double dx = corner(0).x - 100, dy = corner(0).y - 60;  // either finger's move
  EXPECT_TRUE((std::fabs(dx - 30) < 1e-6 && std::fabs(dy - 10) < 1e-6) ||
              (std::fabs(dx - 89.8) < 1e-6 && std::fabs(dy - 70) < 1e-6)) << dx << ", " << dy;
  script("u1 330 210 & u2 390 270");
}

TEST_F(XformDragTest, ASecondFingerJoinsWithoutAJump) {
  openOnContent();
  view_->setSnap(false);
  script("d1 300 200; m1 310 205");
  const CATransform3D before = view_->getTransform3D();
  script("m1 310 205 & d2 350 250");
  EXPECT_TRUE(CATransform3DEqualToTransform(view_->getTransform3D(), before));
  script("m1 310 205 & m2 350 250");
  EXPECT_TRUE(CATransform3DEqualToTransform(view_->getTransform3D(), before));
  script("m1 311 205 & m2 351 250");
  EXPECT_NEAR(corner(0).x, 111, 1e-6);
  script("u1 311 205 & u2 351 250");
}

TEST_F(XformDragTest, FlipsFollowTheScreenAndTapsStraightenThenReset) {
  struct Case {
    double canvasTurn;
    int from;  // the corner that lands where corner 0 was
  } cases[] = {{0, 1}, {90, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.canvasTurn);
    canvas_->setTransform(CGAffineTransformMakeRotation(c.canvasTurn * M_PI / 180));
    openOnContent();
    const CGPoint was = corner(c.from);
    view_->flipX();
    EXPECT_NEAR(corner(0).x, was.x, 1e-9);
    EXPECT_NEAR(corner(0).y, was.y, 1e-9);
    view_->flipX();
  }
  canvas_->setTransform(CGAffineTransformIdentity);
  openOnContent();
  view_->setSnap(false);
  script("d1 300 200 & d2 340 200; m1 290 190 & m2 342 220");  // turned, scaled and moved
  script("w0.3; m1 290 190 & m2 342 220; w0.3; u1 290 190 & u2 342 220");  // lifted at rest: no reset
  ASSERT_GT(std::fabs(angle()), 1);
  const CGPoint centre = xform_map(view_->getTransform3D(), CGPointZero);
  script("d1 10 280 & d2 30 280 & d3 50 280 & d4 70 280; u1 10 280 & u2 30 280 & u3 50 280 & u4 70 280");
  EXPECT_NEAR(angle(), 0, 1e-4);
  EXPECT_NEAR(xform_map(view_->getTransform3D(), CGPointZero).x, centre.x, 1e-6);  // turned about its centre
  EXPECT_GT(std::fabs(scale() - view_->originalTransform().m11), 1e-3);
  script("w0.5; d1 10 280 & d2 30 280 & d3 50 280 & d4 70 280; u1 10 280 & u2 30 280 & u3 50 280 & u4 70 280");
  EXPECT_TRUE(CATransform3DEqualToTransform(view_->getTransform3D(), view_->originalTransform()));
}

TEST_F(XformDragTest, EdgeHandlesHideWhileTheirCornersAreClose) {
  const struct {
    CGRect content;
    CGFloat top, left;  // alpha of the top and left edge handles
  } cases[] = {{CGRectMake(100, 60, 60, 40), 0, 0}, {CGRectMake(50, 40, 100, 60), 1, 0},
               {CGRectMake(20, 20, 200, 150), 1, 1}};
  for (const auto& c : cases) {
    canvas_->getLayer(0)->clear();
    paint(*canvas_->getLayer(0), c.content, 0xFFFF0000);
    open();
    im_run_loop_run_for(0.5);
    EXPECT_EQ(view_->handles()[4]->alpha(), c.top);
    EXPECT_EQ(view_->handles()[5]->alpha(), c.left);
  }
}

TEST_F(XformDragTest, HandleDragsStretchDistortAndRefuseAFoldedQuad) {
  paint(*canvas_->getLayer(0), CGRectMake(50, 40, 160, 120), 0xFFFF0000);
  open();
  view_->setSnap(false);
  // The bottom-right corner stretches the rectangle.
  script("d1 210 160; m1 230 170; m1 250 180; u1 250 180");
  EXPECT_NEAR(corner(3).x, 250, 1e-6);
  EXPECT_NEAR(corner(3).y, 180, 1e-6);
  EXPECT_NEAR(corner(1).x, 250, 1e-6);
  EXPECT_NEAR(corner(2).y, 180, 1e-6);
  EXPECT_TRUE(view_->transformIsAffine());
  // A long press switches to distorting: the corner moves alone.
  script("d1 250 180; w0.8; m1 240 190; m1 230 200");
  EXPECT_TRUE(view_->distortMode());
  EXPECT_NEAR(corner(3).x, 230, 1e-6);
  EXPECT_NEAR(corner(1).x, 250, 1e-6);
  EXPECT_FALSE(view_->transformIsAffine());
  const CATransform3D good = view_->getTransform3D();
  // Dragged across the opposite corner the quad folds: refused, the last good transform stays.
  script("m1 40 30");
  EXPECT_TRUE(CATransform3DEqualToTransform(view_->getTransform3D(), good));
  EXPECT_TRUE(xform_finite(view_->getTransform3D()));
  script("u1 40 30");
  EXPECT_FALSE(view_->distortMode());
}

TEST_F(XformToolTest, SelectionsAndPlacedImagesStartWhereTheyShould) {
  paint(*canvas_->getLayer(0), CGRectMake(0, 0, 320, 240), 0xFF00FF00);
  CGMutablePathRef rect = CGPathCreateMutable();
  CGPathAddRect(rect, nullptr, CGRectMake(20, 30, 50, 40));
  canvas_->selection()->setPath(rect);
  open();
  ASSERT_TRUE(view_->unselectedBits());
  EXPECT_NEAR(corner(0).x, 20, 1e-9);
  EXPECT_NEAR(corner(3).y, 70, 1e-9);
  canvas_->selection()->clear();

  const struct {
    size_t w, h;
    CGRect lands;
  } images[] = {{640, 480, CGRectMake(0, 0, 320, 240)}, {100, 50, CGRectMake(110, 95, 100, 50)}};
  for (const auto& c : images) {
    open(NSAny::dictionary({{"title", NSAny::string("Place image")}, {"image", NSAny::object(solidImage(c.w, c.h))},
                            {"x", NSAny::integer(0)}, {"y", NSAny::integer(0)}}));
    EXPECT_NEAR(corner(0).x, c.lands.origin.x, 1e-6);
    EXPECT_NEAR(corner(0).y, c.lands.origin.y, 1e-6);
    EXPECT_NEAR(corner(3).x, CGRectGetMaxX(c.lands), 1e-6);
    EXPECT_NEAR(corner(3).y, CGRectGetMaxY(c.lands), 1e-6);
    EXPECT_EQ(view_->snapKey(), "xform-snap-place");
    EXPECT_EQ(tool_->title(), "Place image");
  }
}

TEST_F(XformToolTest, ContentOffScreenStartsOnTheScreenCentreAndResetBringsItBack) {
  paint(*canvas_->getLayer(0), CGRectMake(0, 0, 20, 20), 0xFFFF0000);
  // Zoomed in four times about the canvas centre: the content is far off screen.
  canvas_->setTransform(CGAffineTransformMakeScale(4, 4));
  open();
  const CGRect screen = UIScreen::mainScreen()->bounds();
  const CGPoint middle = xform_map(view_->getTransform3D(), CGPointZero);
  const CGPoint shown = view_->convertPointToView(CGPointMake(middle.x + 160, middle.y + 120), nullptr);
  EXPECT_NEAR(shown.x, CGRectGetMidX(screen), 1e-6);
  EXPECT_NEAR(shown.y, CGRectGetMidY(screen), 1e-6);
  view_->resetTransform();
  EXPECT_NEAR(corner(0).x, 0, 1e-9);
  EXPECT_NEAR(corner(3).x, 20, 1e-9);
}

TEST_F(XformToolTest, APlacedImageWithoutPixelsClosesTheToolAsCancelDoes) {
  paint(*canvas_->getLayer(0), CGRectMake(10, 10, 20, 20), 0xFFFF0000);
  const auto before = canvas_->getLayer(0)->getBounds();
  auto empty = std::make_shared<UIImage>(CGImageRef(), 1, UIImageOrientationUp);
  EXPECT_FALSE(IMXformView::make()->create(canvas_, NSAny::dictionary({{"image", NSAny::object(empty)}})));
  open(NSAny::dictionary({{"image", NSAny::object(empty)}}));
  turn();
  EXPECT_EQ(tra_manager_get_undo_count(canvas_->undoManager()), 0u);
  EXPECT_TRUE(CGRectEqualToRect(canvas_->getLayer(0)->getBounds(), before));
}

TEST_F(XformDragTest, ArrowKeysNudgeInScreenPointsAndFlattenADistortion) {
  const struct {
    double zoom;
    const char* key;
    unsigned flags;
    double dx, dy;  // canvas pixels
  } cases[] = {{1, UIKeyInputRightArrow, 0, 1, 0},
               {2, UIKeyInputRightArrow, UIKeyModifierShift, 5, 0},
               {1, UIKeyInputUpArrow, UIKeyModifierShift, 0, -10},
               {0.5, UIKeyInputLeftArrow, 0, -2, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.key << " at zoom " << c.zoom);
    canvas_->setTransform(CGAffineTransformMakeScale(c.zoom, c.zoom));
    openOnContent();
    const CGPoint before = corner(0);
    for (const auto& command : tool_->keyCommands())
      if (command->matches(c.key, c.flags)) command->perform();
    EXPECT_NEAR(corner(0).x - before.x, c.dx, 1e-4);
    EXPECT_NEAR(corner(0).y - before.y, c.dy, 1e-4);
  }
  canvas_->setTransform(CGAffineTransformIdentity);
  openOnContent();
  CGPoint corners[4] = {{100, 60}, {170, 50}, {90, 110}, {160, 100}};
  CATransform3D distorted;
  ASSERT_TRUE(xform_from_corners(corners, canvas_->getCanvasSize(), &distorted));
  view_->setRelativeTransform3D(CATransform3DConcat(CATransform3DInvert(view_->originalTransform()), distorted));
  ASSERT_FALSE(view_->transformIsAffine());
  tool_->nudge(1, 0);
  EXPECT_TRUE(view_->transformIsAffine());
}

TEST_F(XformDragTest, TheSettingsShowAndSetPositionSizeAndAngle) {
  openOnContent();
  view_->setSnap(false);
  const auto settings = [&] {
    tool_->gearTapped(UIBarButtonItem::itemWithTitle("Settings", UIBarButtonItemStylePlain, nullptr));
    auto s = tool_->settings();
    s->loadViewIfNeeded();
    return s;
  };
  auto s = settings();
  const std::vector<std::string> untouched = {s->xField()->text(), s->yField()->text(), s->widthField()->text(),
                                              s->heightField()->text(), s->angleField()->text()};
  EXPECT_EQ(untouched, (std::vector<std::string>{"0", "0", "100", "100", "0"}));
  tool_->dismissSettings();
  im_run_loop_run_for(0.5);
  script("d1 300 200; m1 300 195; m1 300 190; u1 300 190");
  s = settings();
  EXPECT_EQ(s->yField()->text(), "10");
  // Width 50 halves the extent about the canvas centre.
  s->widthField()->setText("50");
  s->fieldChanged(*s->widthField());
  EXPECT_NEAR(corner(0).x, 160 - (160 - 100) / 2.0, 1e-4);
  EXPECT_NEAR(corner(1).x, 160, 1e-4);
  EXPECT_NEAR(corner(0).y, 50, 1e-4);
  // Text that is not a number re-applies the shown values.
  const CATransform3D shown = view_->getTransform3D();
  s->angleField()->setText("abc");
  s->fieldChanged(*s->angleField());
  EXPECT_TRUE(CATransform3DEqualToTransform(view_->getTransform3D(), shown));
  s->snapSwitch()->setOn(true);
  s->fieldChanged(*s->snapSwitch());
  EXPECT_TRUE(view_->snap());
  tool_->dismissSettings();
}

}  // namespace
