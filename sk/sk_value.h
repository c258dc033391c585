#pragma once
// Small values shared by the live engine: colours, pixel formats, rectangles
// and 2-D affine transforms.
#include <cstdint>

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

sk_rect_t sk_rect_make(float x, float y, float w, float h);
sk_rect_t sk_rect_zero();
bool sk_rect_is_empty(sk_rect_t r);
sk_rect_t sk_rect_round_out(sk_rect_t r);
sk_rect_t sk_rect_union(sk_rect_t r1, sk_rect_t r2);
sk_rect_t sk_rect_intersect(sk_rect_t r1, sk_rect_t r2);
bool sk_rect_overlaps(sk_rect_t r1, sk_rect_t r2);

// Maps (x, y) to (a*x + c*y + tx, b*x + d*y + ty).
struct sk_xform_t {
  float a, b, c, d, tx, ty;
};

sk_xform_t sk_xform_identity();
sk_xform_t sk_xform_translate(sk_xform_t m, float dx, float dy);
sk_xform_t sk_xform_scale(sk_xform_t m, float sx, float sy);
sk_xform_t sk_xform_rotate(sk_xform_t m, float angle);
sk_rect_t sk_xform_rect(sk_xform_t m, sk_rect_t r);
