#include "platform/uikit/UIPenInput.h"

#include <algorithm>
#include <cmath>

UIPenReading UIPenReadingFromTablet(double pressure, double tiltX, double tiltY) {
  UIPenReading r;
  if (!(pressure > 0)) pressure = 0;
  r.force = std::min(pressure, 1.0) * UIPencilMaximumForce;
  const auto clampTilt = [](double t) { return std::isfinite(t) ? std::clamp(t, -89.0, 89.0) * M_PI / 180 : 0.0; };
  // The pen's direction, with unit height over the screen.
  const double tx = std::tan(clampTilt(tiltX)), ty = std::tan(clampTilt(tiltY));
  const double lean = std::hypot(tx, ty);
  r.altitude = lean > 0 ? std::atan(1 / lean) : M_PI / 2;
  if (lean > 0) {
    r.azimuth = std::atan2(ty, tx);
    if (r.azimuth < 0) r.azimuth += 2 * M_PI;
  }
  return r;
}

std::vector<UITwoFingerPose> UITwoFingerPath(CGPoint center, CGVector pan, double scale, double rotation, int steps,
                                             double spread) {
  steps = std::max(steps, 2);
  if (!(scale > 0)) scale = 1;
  std::vector<UITwoFingerPose> poses;
  poses.reserve(size_t(steps) + 1);
  for (int i = 0; i <= steps; i++) {
    const double f = double(i) / steps;
    const double s = spread * std::pow(scale, f), a = rotation * f;
    const CGPoint c = CGPointMake(center.x + pan.dx * f, center.y + pan.dy * f);
    const double dx = s * std::cos(a), dy = s * std::sin(a);
    poses.push_back({CGPointMake(c.x - dx, c.y - dy), CGPointMake(c.x + dx, c.y + dy)});
  }
  return poses;
}
