#include "brushes/tr_math.h"

#include <cmath>

#include "platform/base/im_assert.h"

float trm_atan2(float y, float x) {
  const float c = std::fabs(y) + 1e-10f;
  float q, base;
  if (x < 0) {
    q = (x + c) / (c - x);
    base = 2.3561945f;
  } else {
    q = (x - c) / (x + c);
    base = 0.7853982f;
  }
  const float t = (0.1963f * q * q - 0.9817f) * q;
  const float angle = base + t;
  return y < 0 ? -angle : angle;
}

namespace {

// std::fmod(x, m) for m > 0, which is x itself when |x| < m (the remainder
// is exact): most angles need no library call.
inline double rest_of(double x, double m) { return std::fabs(x) < m ? x : std::fmod(x, m); }

}  // namespace

float trm_angle_diff(float a, float b) {
  const double two_pi = 2 * M_PI;
  double delta = rest_of(static_cast<double>(b), two_pi) - rest_of(static_cast<double>(a), two_pi);
  while (delta > M_PI) delta -= two_pi;
  while (delta < -M_PI) delta += two_pi;
  if (std::isnan(delta)) delta = 0;
  IM_ASSERT(delta <= M_PI && delta >= -M_PI);
  return static_cast<float>(delta);
}
