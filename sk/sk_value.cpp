#include "sk/sk_value.h"

#include <algorithm>
#include <cmath>

#include "platform/base/im_assert.h"

sk_color_t sk_color_make(float r, float g, float b, float a) {
  IM_ASSERT(r >= 0 && r <= 1);
  IM_ASSERT(g >= 0 && g <= 1);
  IM_ASSERT(b >= 0 && b <= 1);
  IM_ASSERT(a >= 0 && a <= 1);
  return {r, g, b, a};
}

uint32_t sk_format_bpp(uint32_t format) {
  switch (format) {
    case sk_format_r8: return 1;
    case sk_format_r16: return 2;
    case sk_format_rgba8: return 4;
    case sk_format_rgba16: return 8;
  }
  IM_ASSERT(0);
  return 0;
}

sk_rect_t sk_rect_round_out(sk_rect_t r) {
  float x = std::floor(r.x), y = std::floor(r.y);
  return {x, y, std::ceil(r.x + r.w) - x, std::ceil(r.y + r.h) - y};
}

sk_rect_t sk_rect_union(sk_rect_t r1, sk_rect_t r2) {
  if (sk_rect_is_empty(r1)) return r2;
  if (sk_rect_is_empty(r2)) return r1;
  float x0 = std::min(r1.x, r2.x), y0 = std::min(r1.y, r2.y);
  float x1 = std::max(r1.x + r1.w, r2.x + r2.w), y1 = std::max(r1.y + r1.h, r2.y + r2.h);
  return {x0, y0, x1 - x0, y1 - y0};
}

sk_xform_t sk_xform_identity() { return {1, 0, 0, 1, 0, 0}; }

sk_xform_t sk_xform_translate(sk_xform_t m, float dx, float dy) {
  m.tx = m.a * dx + m.c * dy + m.tx;
  m.ty = m.b * dx + m.d * dy + m.ty;
  return m;
}

sk_xform_t sk_xform_scale(sk_xform_t m, float sx, float sy) {
  return {m.a * sx, m.b * sx, m.c * sy, m.d * sy, m.tx, m.ty};
}

sk_xform_t sk_xform_rotate(sk_xform_t m, float angle) {
  float s = std::sin(angle), k = std::cos(angle);
  return {m.a * k + m.c * s, m.b * k + m.d * s, m.c * k - m.a * s, m.d * k - m.b * s, m.tx, m.ty};
}

sk_rect_t sk_xform_rect(sk_xform_t m, sk_rect_t r) {
  const float xs[4] = {r.x, r.x + r.w, r.x, r.x + r.w};
  const float ys[4] = {r.y, r.y, r.y + r.h, r.y + r.h};
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  for (int i = 0; i < 4; ++i) {
    float x = m.a * xs[i] + m.c * ys[i] + m.tx;
    float y = m.b * xs[i] + m.d * ys[i] + m.ty;
    if (i == 0 || x < x0) x0 = x;
    if (i == 0 || y < y0) y0 = y;
    if (i == 0 || x > x1) x1 = x;
    if (i == 0 || y > y1) y1 = y;
  }
  return {x0, y0, x1 - x0, y1 - y0};
}
