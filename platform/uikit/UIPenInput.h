#pragma once
// How a desktop's pointing devices read as the toolkit's touches: a tablet
// pen's pressure and tilt become the pencil's force, altitude and azimuth;
// a wheel's or touchpad's scroll, pinch and turn become two fingers moving
// on the screen, as a person's would, so the working area's own gestures
// pan, zoom and turn the canvas. No display is needed to use these.
#include <array>
#include <vector>

#include "platform/uikit/UIGeometry.h"

// The largest force the platform's pencil reports.
inline constexpr double UIPencilMaximumForce = 25.0 / 6;

struct UIPenReading {
  double force = 0;     // 0 ... UIPencilMaximumForce
  double altitude = 0;  // radians: pi/2 upright, 0 flat on the screen
  double azimuth = 0;   // radians in [0, 2 pi): 0 toward +x, pi/2 toward +y (down)
};

// `pressure` 0...1 (clamped; NaN reads as 0); `tiltX`, `tiltY` the pen's
// lean from upright in degrees, toward +x (right) and +y (down), each
// clamped to +-89.
UIPenReading UIPenReadingFromTablet(double pressure, double tiltX, double tiltY);

// Where two fingers go for a scroll by `pan` points, a zoom by `scale` and
// a turn by `rotation` radians about `center`: the fingers touch down
// `spread` points either side of it, and `steps` poses (at least 2) follow,
// the last one the whole gesture. The first pose is the touch-down.
using UITwoFingerPose = std::array<CGPoint, 2>;
std::vector<UITwoFingerPose> UITwoFingerPath(CGPoint center, CGVector pan, double scale, double rotation,
                                             int steps, double spread = 80);
