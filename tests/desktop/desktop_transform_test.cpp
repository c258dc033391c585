// Two fingers pan, zoom and turn the canvas on the virtual clock: the
// rotation modes, the right-angle snaps, the zoom limits, the eased soft
// snap and the mirror flip; the HUD reads what the fingers did.
#include <cmath>
#include <numbers>

#include "desktop/IMDesktopNotifications.h"
#include "desktop/IMDesktopView.h"
#include "desktop/ZoomStatus.h"
#include "platform/uikit/UILabel.h"
#include "tests/desktop/desktop_touch_fixture.h"
#include "util/image.h"
#include "util/transform.h"

namespace {

constexpr double kDeg = std::numbers::pi / 180;

class DesktopTransformTest : public DesktopTouchTest {
 protected:
  // Puts two fingers down 200 points apart about (200, 150) and turns the
  // pair to each angle in turn (degrees), at the same distance.
  void turnFingers(std::initializer_list<double> degrees, bool lift) {
    script("d1 100 150 & d2 300 150");
    for (double a : degrees) script(pair("m", a, 100));
    if (lift) script(pair("u", degrees.size() ? *(degrees.end() - 1) : 0, 100));
  }
  static std::string pair(const char* op, double degrees, double r) {
    const double c = std::cos(degrees * kDeg) * r, s = std::sin(degrees * kDeg) * r;
    return std::string(op) + "1 " + std::to_string(200 - c) + " " + std::to_string(150 - s) + " & " + op + "2 " +
           std::to_string(200 + c) + " " + std::to_string(150 + s);
  }
  double angle() const { return transform_get_angle(canvas_->transform()) / kDeg; }
  double zoom() const { return std::hypot(canvas_->transform().a, canvas_->transform().b); }
  std::string hud() const { return desktop_->zoomStatus()->titleLabel()->text(); }
  void setRotation(const char* mode) {
    NSUserDefaults::standardUserDefaults()->setObject(NSAny::string(mode), "canvas_rotation_value");
    desktop_->defaultsChanged();
  }
  // Runs the 60 Hz animation for `seconds`.
  void animate(double seconds) {
    for (double t = 0; t < seconds; t += 1.0 / 120) {
      clock_->advance(1.0 / 120);
      turn();
    }
  }
};

TEST_F(DesktopTransformTest, DelayedRotationTurnsOnlyPastFifteenDegreesFromZero) {
  setRotation("delayed");
  turnFingers({10}, false);
  EXPECT_NEAR(angle(), 0, 0.01);
  script(pair("m", 20, 100));
  EXPECT_NEAR(angle(), 0, 0.01);  // broke loose here, without a jump
  script(pair("m", 32, 100));
  EXPECT_NEAR(angle(), 12, 0.05);
  script(pair("u", 32, 100));
}

TEST_F(DesktopTransformTest, SnappingShowsTheRightAngleWhileTheHudReadsTheFingers) {
  setRotation("snapping");
  turnFingers({83}, false);
  EXPECT_NEAR(angle(), 90, 0.01);
  EXPECT_EQ(hud(), "100%  |  83°");
  // The canvas point under the fingers' centre stays under it.
  const CGPoint mid = canvas_->convertPointToView(CGPointMake(200, 150), desktop_);
  EXPECT_NEAR(mid.x, 200, 0.5);
  EXPECT_NEAR(mid.y, 150, 0.5);
  script(pair("u", 83, 100));

  setRotation("enabled");
  canvas_->setTransform(CGAffineTransformIdentity);
  turnFingers({-0.4}, false);
  EXPECT_EQ(hud(), "100%  |  0°");
  script(pair("u", -0.4, 100));
}

TEST_F(DesktopTransformTest, LiftingNearARightAngleEasesThereKeepingTheFingersPoint) {
  const struct {
    double degrees, after;
  } cases[] = {{4, 0}, {-4, 0}, {6, 6}, {87, 90}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.degrees);
    canvas_->setTransform(CGAffineTransformIdentity);
    turnFingers({c.degrees}, false);
    const CGPoint under = desktop_->convertPointToView(CGPointMake(200, 150), canvas_);
    script(pair("u", c.degrees, 100));
    animate(0.06);
    if (c.degrees != c.after) {
      EXPECT_GT(std::fabs(angle() - c.after), 0.1);  // still on its way
    }
    animate(0.07);                                                             // 0.125 s in all
    EXPECT_NEAR(angle(), c.after, 0.01);
    const CGPoint p = canvas_->convertPointToView(under, desktop_);
    EXPECT_NEAR(p.x, 200, 0.5);
    EXPECT_NEAR(p.y, 150, 0.5);
  }
}

TEST_F(DesktopTransformTest, ZoomStopsAtItsLimitsAndAMirroredCanvasStaysMirrored) {
  // m = min(320 / 400, 240 / 300) = 0.8.
  desktop_->flipCanvas(true);
  for (int i = 0; i < 3; i++) script("d1 190 150 & d2 210 150; m1 50 150 & m2 350 150; u1 50 150 & u2 350 150");
  EXPECT_NEAR(zoom(), 64 / 0.8, 1e-3);
  EXPECT_LT(canvas_->transform().a * canvas_->transform().d - canvas_->transform().b * canvas_->transform().c, 0);
  for (int i = 0; i < 6; i++) script("d1 50 150 & d2 350 150; m1 190 150 & m2 210 150; u1 190 150 & u2 210 150");
  EXPECT_NEAR(zoom(), 0.03125 / 0.8, 1e-6);
  EXPECT_LT(canvas_->transform().a * canvas_->transform().d - canvas_->transform().b * canvas_->transform().c, 0);
}

TEST_F(DesktopTransformTest, FlipMirrorsLeftToRightOnScreenInEveryOrientation) {
  canvas_->setResolution(CGSizeMake(320, 240));
  for (int64_t code = 0; code < 8; code++) {
    SCOPED_TRACE(code);
    canvas_->setSavedOrientation(code);
    desktop_->setSketchView(canvas_);
    const CGPoint a0 = canvas_->convertPointToView(CGPointMake(10, 20), desktop_);
    const CGPoint b0 = canvas_->convertPointToView(CGPointMake(300, 200), desktop_);
    NSNotificationCenter::defaultCenter()->postNotificationName(IMAppFlipCanvasNotification);
    const CGPoint a1 = canvas_->convertPointToView(CGPointMake(10, 20), desktop_);
    const CGPoint b1 = canvas_->convertPointToView(CGPointMake(300, 200), desktop_);
    const double cx = canvas_->center().x;
    EXPECT_NEAR(a1.x, 2 * cx - a0.x, 1e-6);
    EXPECT_NEAR(a1.y, a0.y, 1e-6);
    EXPECT_NEAR(b1.x, 2 * cx - b0.x, 1e-6);
    EXPECT_NEAR(b1.y, b0.y, 1e-6);
    EXPECT_TRUE(CGAffineTransformEqualToTransform(desktop_->originalTransform(), canvas_->transform()));
  }
}

}  // namespace
