// A desktop pen's readings as the pencil's, and the two fingers that stand
// for a wheel or touchpad gesture.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/uikit/UIPenInput.h"

namespace {

TEST(PenInput, TabletReadingsBecomeThePencilsForceAltitudeAndAzimuth) {
  struct Case {
    double pressure, tiltX, tiltY;
    double force, altitude, azimuth;
  };
  const double kMax = UIPencilMaximumForce;
  const Case cases[] = {
      {0, 0, 0, 0, M_PI / 2, 0},                  // upright, not pressing
      {0.5, 0, 0, kMax / 2, M_PI / 2, 0},
      {1, 0, 0, kMax, M_PI / 2, 0},
      {0.5, 45, 0, kMax / 2, M_PI / 4, 0},        // leaning right: altitude 45 degrees, toward +x
      {0.5, 0, 60, kMax / 2, M_PI / 6, M_PI / 2}, // leaning down the screen 60 degrees
      {0.5, -45, 0, kMax / 2, M_PI / 4, M_PI},    // leaning left
      {0.5, 0, -60, kMax / 2, M_PI / 6, 3 * M_PI / 2},
      {1.7, 0, 0, kMax, M_PI / 2, 0},             // out of range and NaN read as the nearest sane value
      {NAN, NAN, 0, 0, M_PI / 2, 0},
      {-0.2, 90, 0, 0, std::atan(1 / std::tan(89 * M_PI / 180)), 0},
  };
  for (const Case& c : cases) {
    const UIPenReading r = UIPenReadingFromTablet(c.pressure, c.tiltX, c.tiltY);
    SCOPED_TRACE(testing::Message() << "pressure " << c.pressure << ", tilt " << c.tiltX << ", " << c.tiltY);
    EXPECT_NEAR(r.force, c.force, 1e-9);
    EXPECT_NEAR(r.altitude, c.altitude, 1e-9);
    EXPECT_NEAR(r.azimuth, c.azimuth, 1e-9);
  }
  EXPECT_NEAR(UIPencilMaximumForce, 4.1666667, 1e-6);
}

TEST(PenInput, TwoFingersPanZoomAndTurnAboutTheirCentre) {
  const CGPoint c = CGPointMake(300, 200);
  const auto poses = UITwoFingerPath(c, CGVectorMake(30, -10), 2, M_PI / 2, 4, 50);
  ASSERT_EQ(poses.size(), 5u);
  // Down either side of the centre, `spread` away.
  EXPECT_DOUBLE_EQ(poses.front()[0].x, 250);
  EXPECT_DOUBLE_EQ(poses.front()[1].x, 350);
  EXPECT_DOUBLE_EQ(poses.front()[0].y, 200);
  // The last pose: moved by the pan, twice as far apart, turned a quarter.
  const auto& last = poses.back();
  EXPECT_NEAR((last[0].x + last[1].x) / 2, 330, 1e-9);
  EXPECT_NEAR((last[0].y + last[1].y) / 2, 190, 1e-9);
  EXPECT_NEAR(std::hypot(last[1].x - last[0].x, last[1].y - last[0].y), 200, 1e-9);
  EXPECT_NEAR(std::atan2(last[1].y - last[0].y, last[1].x - last[0].x), M_PI / 2, 1e-9);
  // Every step spreads the fingers further: a zoom, never a tap.
  for (size_t i = 1; i < poses.size(); i++)
    EXPECT_GT(std::hypot(poses[i][1].x - poses[i][0].x, poses[i][1].y - poses[i][0].y),
              std::hypot(poses[i - 1][1].x - poses[i - 1][0].x, poses[i - 1][1].y - poses[i - 1][0].y));
}

}  // namespace
