#include "util/matrix4.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

matrix4 identityMatrix() {
  matrix4 m{};
  for (int i = 0; i < 4; ++i) m.element[i][i] = 1;
  return m;
}

matrix4 multiply(const matrix4& a, const matrix4& b) {
  matrix4 r{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 4; ++k) r.element[i][j] += a.element[i][k] * b.element[k][j];
  return r;
}

const matrix4 kGeneral = {{{2, 0.5, -1, 0.1}, {0.3, 3, 0.2, -0.05}, {1, -0.4, 1.5, 0.2}, {7, -3, 2, 1.2}}};

TEST(Matrix4, DeterminantAndAdjointMatchHandValues) {
  // An upper triangular matrix: the determinant is the diagonal product.
  matrix4 t = {{{2, 1, 4, 5}, {0, 3, 6, 7}, {0, 0, 0.5, 8}, {0, 0, 0, -2}}};
  EXPECT_DOUBLE_EQ(matrix4_determinant(t), -6);
  EXPECT_DOUBLE_EQ(matrix4_determinant(identityMatrix()), 1);
  // m * adjoint(m) = det(m) * I.
  matrix4 adj;
  matrix4_adjoint(kGeneral, &adj);
  const double det = matrix4_determinant(kGeneral);
  const matrix4 p = multiply(kGeneral, adj);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(p.element[i][j], i == j ? det : 0, 1e-12);
}

TEST(Matrix4, InverseOfARegularMatrixAndRefusalOfANearSingularOne) {
  matrix4 inv;
  ASSERT_TRUE(matrix4_inverse(kGeneral, &inv));
  const matrix4 p = multiply(kGeneral, inv);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(p.element[i][j], i == j ? 1 : 0, 1e-12);

  // det = 1e-9: no inverse, and the process goes on with the output untouched.
  matrix4 tiny = identityMatrix();
  tiny.element[0][0] = 1e-9;
  matrix4 out = identityMatrix();
  out.element[2][1] = 42;
  EXPECT_FALSE(matrix4_inverse(tiny, &out));
  EXPECT_EQ(out.element[2][1], 42);
  matrix4 zero{};
  EXPECT_FALSE(matrix4_inverse(zero, &out));
}

TEST(Matrix4, DecomposeRecoversTheParts) {
  // Scale (2, 3, 4), then rotation about z by 0.5, then translation (5, 6, 7).
  const double c = std::cos(0.5), s = std::sin(0.5);
  matrix4 m = {{{2 * c, 2 * s, 0, 0}, {-3 * s, 3 * c, 0, 0}, {0, 0, 4, 0}, {5, 6, 7, 1}}};
  double d[MATRIX4_DECOMPOSITION_COUNT];
  ASSERT_TRUE(matrix4_decompose(m, d));
  const double expected[MATRIX4_DECOMPOSITION_COUNT] = {2, 3, 4, 0, 0, 0, 0, 0, 0.5, 5, 6, 7, 0, 0, 0, 0};
  for (int i = 0; i < MATRIX4_DECOMPOSITION_COUNT; ++i) EXPECT_NEAR(d[i], expected[i], 1e-12) << i;

  // The same matrix scaled through m44 decomposes alike.
  for (auto& row : m.element)
    for (double& e : row) e *= 2;
  ASSERT_TRUE(matrix4_decompose(m, d));
  EXPECT_NEAR(d[MATRIX4_SCALE_Y], 3, 1e-12);
  EXPECT_NEAR(d[MATRIX4_TRANSLATE_Z], 7, 1e-12);
}

TEST(Matrix4, DecomposeFindsShearMirrorAndPerspective) {
  // Shear: row 2 = (0.5, 1, 0).
  matrix4 shear = identityMatrix();
  shear.element[1][0] = 0.5;
  double d[MATRIX4_DECOMPOSITION_COUNT];
  ASSERT_TRUE(matrix4_decompose(shear, d));
  EXPECT_NEAR(d[MATRIX4_SHEAR_XY], 0.5, 1e-12);
  EXPECT_NEAR(d[MATRIX4_SCALE_Y], 1, 1e-12);

  // A mirror in x makes a left-handed system: the scales carry the sign.
  matrix4 mirror = identityMatrix();
  mirror.element[0][0] = -1;
  ASSERT_TRUE(matrix4_decompose(mirror, d));
  EXPECT_NEAR(d[MATRIX4_SCALE_X] * d[MATRIX4_SCALE_Y] * d[MATRIX4_SCALE_Z], -1, 1e-12);

  // A perspective column: the vector solves p * P = (m14, m24, m34, m44).
  matrix4 persp = identityMatrix();
  persp.element[2][3] = -0.002;
  ASSERT_TRUE(matrix4_decompose(persp, d));
  EXPECT_NEAR(d[MATRIX4_PERSPECTIVE_Z], -0.002, 1e-15);
  EXPECT_NEAR(d[MATRIX4_PERSPECTIVE_W], 1, 1e-15);
}

TEST(Matrix4, DecomposeFailsWithoutEndingTheProcess) {
  double d[MATRIX4_DECOMPOSITION_COUNT];
  matrix4 zero{};
  EXPECT_FALSE(matrix4_decompose(zero, d));
  // Singular upper part.
  matrix4 flat = identityMatrix();
  flat.element[2][2] = 0;
  EXPECT_FALSE(matrix4_decompose(flat, d));
  // A perspective part that is nearly singular (det 1e-10, not 0): refused
  // by the inverse, so the decomposition fails and the process goes on.
  matrix4 near = identityMatrix();
  near.element[0][0] = 1e-10;
  near.element[0][3] = 0.5;
  EXPECT_FALSE(matrix4_decompose(near, d));
}

}  // namespace
