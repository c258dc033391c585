#include "util/matrix4.h"

#include <cmath>

namespace {

// Below this magnitude a determinant counts as zero for inversion.
constexpr double kSmallDeterminant = 1e-8;

double det3x3(double a1, double a2, double a3, double b1, double b2, double b3, double c1,
              double c2, double c3) {
  return a1 * (b2 * c3 - b3 * c2) - b1 * (a2 * c3 - a3 * c2) + c1 * (a2 * b3 - a3 * b2);
}

// The determinant of m without row `row` and column `col`.
double minor3(const matrix4& m, int row, int col) {
  double v[9];
  int n = 0;
  for (int i = 0; i < 4; ++i) {
    if (i == row) continue;
    for (int j = 0; j < 4; ++j)
      if (j != col) v[n++] = m.element[i][j];
  }
  return det3x3(v[0], v[3], v[6], v[1], v[4], v[7], v[2], v[5], v[8]);
}

struct vec3 {
  double x, y, z;
};

double dot(vec3 a, vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double length(vec3 v) { return std::sqrt(dot(v, v)); }
vec3 cross(vec3 a, vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// a - s * b
vec3 minus_scaled(vec3 a, vec3 b, double s) { return {a.x - s * b.x, a.y - s * b.y, a.z - s * b.z}; }
// Scales v to unit length; a zero vector stays as it is.
vec3 normalized(vec3 v) {
  const double len = length(v);
  return len == 0 ? v : vec3{v.x / len, v.y / len, v.z / len};
}

// Divides by m44, takes out the perspective part and the translation; false
// when the matrix has no decomposition.
bool take_perspective_and_translation(matrix4& m, double* out) {
  if (m.element[3][3] == 0) return false;
  const double w = m.element[3][3];
  for (auto& row : m.element)
    for (double& e : row) e /= w;

  matrix4 p = m;
  for (int i = 0; i < 3; ++i) p.element[i][3] = 0;
  p.element[3][3] = 1;
  if (matrix4_determinant(p) == 0) return false;

  double rhs[4] = {m.element[0][3], m.element[1][3], m.element[2][3], m.element[3][3]};
  if (rhs[0] != 0 || rhs[1] != 0 || rhs[2] != 0) {
    matrix4 inv;
    if (!matrix4_inverse(p, &inv)) return false;
    // rhs times the transpose of the inverse.
    for (int j = 0; j < 4; ++j) {
      double s = 0;
      for (int k = 0; k < 4; ++k) s += rhs[k] * inv.element[j][k];
      out[MATRIX4_PERSPECTIVE_X + j] = s;
    }
    m.element[0][3] = m.element[1][3] = m.element[2][3] = 0;
    m.element[3][3] = 1;
  } else {
    for (int j = 0; j < 4; ++j) out[MATRIX4_PERSPECTIVE_X + j] = 0;
  }
  for (int i = 0; i < 3; ++i) {
    out[MATRIX4_TRANSLATE_X + i] = m.element[3][i];
    m.element[3][i] = 0;
  }
  return true;
}

// Scales and shears from the upper 3 x 3 rows (Gram-Schmidt), leaving the
// rows orthonormal; then the rotation angles from them.
void take_scale_shear_rotation(const matrix4& m, double* out) {
  vec3 row[3];
  for (int i = 0; i < 3; ++i) row[i] = {m.element[i][0], m.element[i][1], m.element[i][2]};

  out[MATRIX4_SCALE_X] = length(row[0]);
  row[0] = normalized(row[0]);
  out[MATRIX4_SHEAR_XY] = dot(row[0], row[1]);
  row[1] = minus_scaled(row[1], row[0], out[MATRIX4_SHEAR_XY]);
  out[MATRIX4_SCALE_Y] = length(row[1]);
  row[1] = normalized(row[1]);
  out[MATRIX4_SHEAR_XY] /= out[MATRIX4_SCALE_Y];

  out[MATRIX4_SHEAR_XZ] = dot(row[0], row[2]);
  row[2] = minus_scaled(row[2], row[0], out[MATRIX4_SHEAR_XZ]);
  out[MATRIX4_SHEAR_YZ] = dot(row[1], row[2]);
  row[2] = minus_scaled(row[2], row[1], out[MATRIX4_SHEAR_YZ]);
  out[MATRIX4_SCALE_Z] = length(row[2]);
  row[2] = normalized(row[2]);
  out[MATRIX4_SHEAR_XZ] /= out[MATRIX4_SCALE_Z];
  out[MATRIX4_SHEAR_YZ] /= out[MATRIX4_SCALE_Z];

  // A left-handed system: the scales take the mirror.
  if (dot(row[0], cross(row[1], row[2])) < 0) {
    for (int i = 0; i < 3; ++i) {
      out[MATRIX4_SCALE_X + i] = -out[MATRIX4_SCALE_X + i];
      row[i] = {-row[i].x, -row[i].y, -row[i].z};
    }
  }

  out[MATRIX4_ROTATE_Y] = std::asin(-row[0].z);
  if (std::cos(out[MATRIX4_ROTATE_Y]) != 0) {
    out[MATRIX4_ROTATE_X] = std::atan2(row[1].z, row[2].z);
    out[MATRIX4_ROTATE_Z] = std::atan2(row[0].y, row[0].x);
  } else {
    out[MATRIX4_ROTATE_X] = std::atan2(-row[2].x, row[1].y);
    out[MATRIX4_ROTATE_Z] = 0;
  }
}

}  // namespace

double matrix4_determinant(const matrix4& m) {
  double det = 0;
  for (int j = 0; j < 4; ++j) {
    const double sign = (j % 2 == 0) ? 1 : -1;
    det += sign * m.element[0][j] * minor3(m, 0, j);
  }
  return det;
}

void matrix4_adjoint(const matrix4& m, matrix4* out) {
  matrix4 adj;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      const double sign = ((i + j) % 2 == 0) ? 1 : -1;
      adj.element[i][j] = sign * minor3(m, j, i);
    }
  *out = adj;
}

bool matrix4_inverse(const matrix4& m, matrix4* out) {
  const double det = matrix4_determinant(m);
  if (!(std::fabs(det) >= kSmallDeterminant)) return false;
  matrix4 adj;
  matrix4_adjoint(m, &adj);
  for (auto& row : adj.element)
    for (double& e : row) e /= det;
  *out = adj;
  return true;
}

bool matrix4_decompose(const matrix4& m, double out[MATRIX4_DECOMPOSITION_COUNT]) {
  matrix4 local = m;
  if (!take_perspective_and_translation(local, out)) return false;
  take_scale_shear_rotation(local, out);
  return true;
}
