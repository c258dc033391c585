#include "util/transform.h"

#include <cmath>
#include <numbers>

#include "util/matrix4.h"

namespace {

constexpr double kOneDegree = 0.017453292519943295;

matrix4 matrix_of(const CATransform3D& t) {
  return matrix4{{{t.m11, t.m12, t.m13, t.m14},
                  {t.m21, t.m22, t.m23, t.m24},
                  {t.m31, t.m32, t.m33, t.m34},
                  {t.m41, t.m42, t.m43, t.m44}}};
}

bool near_half_turn(double angle) { return std::fabs(std::fabs(angle) - std::numbers::pi) < kOneDegree; }

}  // namespace

CATransform3D transform_make(float tx, float ty, float sx, float sy, float angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  CATransform3D t;  // identity
  t.m11 = sx * c;
  t.m12 = sx * s;
  t.m21 = -sy * s;
  t.m22 = sy * c;
  t.m41 = tx;
  t.m42 = ty;
  return t;
}

float transform_get_angle(CGAffineTransform t) { return static_cast<float>(std::atan2(t.b, t.a)); }

float transform_get_scale(CGAffineTransform t) {
  return static_cast<float>((std::sqrt(t.a * t.a + t.b * t.b) + std::sqrt(t.c * t.c + t.d * t.d)) / 2);
}

bool transform_decompose(const CATransform3D& t, float translation[2], float scale[2], float* rotation,
                         float* shear) {
  double d[MATRIX4_DECOMPOSITION_COUNT];
  if (!matrix4_decompose(matrix_of(t), d)) {
    translation[0] = translation[1] = 0;
    scale[0] = scale[1] = 1;
    *rotation = 0;
    return false;
  }
  double sx = d[MATRIX4_SCALE_X], sy = d[MATRIX4_SCALE_Y];
  // A mirror comes out as a half turn about x or y: give its sign back to
  // the scale of the other axis.
  if (near_half_turn(d[MATRIX4_ROTATE_X])) sy = -sy;
  if (near_half_turn(d[MATRIX4_ROTATE_Y])) sx = -sx;
  translation[0] = static_cast<float>(d[MATRIX4_TRANSLATE_X]);
  translation[1] = static_cast<float>(d[MATRIX4_TRANSLATE_Y]);
  scale[0] = static_cast<float>(sx);
  scale[1] = static_cast<float>(sy);
  *rotation = static_cast<float>(d[MATRIX4_ROTATE_Z]);
  *shear = static_cast<float>(d[MATRIX4_SHEAR_XY]);
  return true;
}
