#pragma once
// Small values shared by the live engine: colours, pixel formats, rectangles
// and 2-D affine transforms.
#include <algorithm>
#include <cstdint>

#include "platform/base/im_assert.h"

struct sk_color_t {
  float r, g, b, a;
};

// Each component must lie in [0, 1].
sk_color_t sk_color_make(float r, float g, float b, float a);

// Pixel formats: 0 one 8-bit channel, 1 one 16-bit channel, 2 four 8-bit
// channels, 3 four 16-bit channels.
enum : uint32_t {
  sk_format_r8 = 0,
  sk_format_r16 = 1,
  sk_format_rgba8 = 2,
  sk_format_rgba16 = 3,
};
uint32_t sk_format_bpp(uint32_t format);

// Origin and size; w == 0 or h == 0 is empty, all zero is the canonical empty.
struct sk_rect_t {
  float x, y, w, h;
};

sk_rect_t sk_rect_round_out(sk_rect_t r);
sk_rect_t sk_rect_union(sk_rect_t r1, sk_rect_t r2);

// Defined here: the walk asks whether each stamp it places reaches the
// canvas, and the calls would cost several times the sums.
inline sk_rect_t sk_rect_make(float x, float y, float w, float h) { return {x, y, w, h}; }
inline sk_rect_t sk_rect_zero() { return {0, 0, 0, 0}; }
inline bool sk_rect_is_empty(sk_rect_t r) { return r.w == 0 || r.h == 0; }

inline sk_rect_t sk_rect_intersect(sk_rect_t r1, sk_rect_t r2) {
  IM_ASSERT(r1.w >= 0 && r1.h >= 0);
  IM_ASSERT(r2.w >= 0 && r2.h >= 0);
  if (r2.x >= r1.x + r1.w || r1.x >= r2.x + r2.w || r2.y >= r1.y + r1.h || r1.y >= r2.y + r2.h)
    return sk_rect_zero();
  float x0 = std::max(r1.x, r2.x), y0 = std::max(r1.y, r2.y);
  float x1 = std::min(r1.x + r1.w, r2.x + r2.w), y1 = std::min(r1.y + r1.h, r2.y + r2.h);
  return {x0, y0, x1 - x0, y1 - y0};
}

inline bool sk_rect_overlaps(sk_rect_t r1, sk_rect_t r2) {
  if (sk_rect_is_empty(r1) || sk_rect_is_empty(r2)) return false;
  sk_rect_t i = sk_rect_intersect(r1, r2);
  return i.w != 0 && i.h != 0;
}

// Maps (x, y) to (a*x + c*y + tx, b*x + d*y + ty).
struct sk_xform_t {
  float a, b, c, d, tx, ty;
};

sk_xform_t sk_xform_identity();
sk_xform_t sk_xform_translate(sk_xform_t m, float dx, float dy);
sk_xform_t sk_xform_scale(sk_xform_t m, float sx, float sy);
sk_xform_t sk_xform_rotate(sk_xform_t m, float angle);
sk_rect_t sk_xform_rect(sk_xform_t m, sk_rect_t r);
