#pragma once
// 4 x 4 matrices of doubles in the row-vector convention (a point is a row
// multiplied on the left; the translation sits in the fourth row), with
// the determinant, adjoint, inverse and a full decomposition into scale,
// shear, rotation, translation and perspective.

struct matrix4 {
  double element[4][4];
};

// The entries of a decomposition record, in order.
enum matrix4_decomposition_index {
  MATRIX4_SCALE_X,
  MATRIX4_SCALE_Y,
  MATRIX4_SCALE_Z,
  MATRIX4_SHEAR_XY,
  MATRIX4_SHEAR_XZ,
  MATRIX4_SHEAR_YZ,
  MATRIX4_ROTATE_X,
  MATRIX4_ROTATE_Y,
  MATRIX4_ROTATE_Z,
  MATRIX4_TRANSLATE_X,
  MATRIX4_TRANSLATE_Y,
  MATRIX4_TRANSLATE_Z,
  MATRIX4_PERSPECTIVE_X,
  MATRIX4_PERSPECTIVE_Y,
  MATRIX4_PERSPECTIVE_Z,
  MATRIX4_PERSPECTIVE_W,
  MATRIX4_DECOMPOSITION_COUNT
};

double matrix4_determinant(const matrix4& m);
// The transposed cofactor matrix.
void matrix4_adjoint(const matrix4& m, matrix4* out);
// The adjoint divided by the determinant. A matrix whose determinant has a
// magnitude below 1e-8 has no usable inverse: the result is false and `out`
// is left as it was.
bool matrix4_inverse(const matrix4& m, matrix4* out);
// Scale x, y, z, shear xy, xz, yz, rotation x, y, z (radians), translation
// x, y, z and perspective x, y, z, w into `out`, indexed as above. False
// (with `out` partly written) when the matrix cannot be decomposed.
bool matrix4_decompose(const matrix4& m, double out[MATRIX4_DECOMPOSITION_COUNT]);
