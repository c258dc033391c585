#include "gpu/im_color.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/base/im_assert.h"

im_color im_color_make(float r, float g, float b, float a) {
  IM_ASSERT(r >= 0 && r <= 1);
  IM_ASSERT(g >= 0 && g <= 1);
  IM_ASSERT(b >= 0 && b <= 1);
  IM_ASSERT(a >= 0 && a <= 1);
  return im_color{r, g, b, a};
}

im_color im_color_hsv_to_rgb(float h, float s, float v) {
  if (s == 0) return im_color_make(v, v, v, 1);
  const float x = h / 0.16666667f;
  const int i = static_cast<int>(x);
  const float f = x - static_cast<float>(i);
  const float p = v * (1 - s);
  const float q = v * (1 - s * f);
  const float t = v * (1 - s * (1 - f));
  switch (i) {
    case 0: return im_color_make(v, t, p, 1);
    case 1: return im_color_make(q, v, p, 1);
    case 2: return im_color_make(p, v, t, 1);
    case 3: return im_color_make(p, q, v, 1);
    case 4: return im_color_make(t, p, v, 1);
    default: return im_color_make(v, p, q, 1);
  }
}

void im_color_rgb_to_hsv(float r, float g, float b, float* h, float* s, float* v) {
  float k = 0;
  if (g < b) {
    std::swap(g, b);
    k = -1;
  }
  if (r < g) {
    std::swap(r, g);
    k = -0.33333334f - k;
  }
  const float chroma = r - std::min(g, b);
  *h = std::fabs(k + (g - b) / (6 * chroma + 1e-20f));
  *s = chroma / (r + 1e-20f);
  *v = r;
}

namespace {
float srgb_channel_to_linear(float c) {
  return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}
}  // namespace

im_color im_color_srgb_to_linear(im_color c) {
  const bool divide = c.a != 0 && c.a != 1;
  if (divide) {
    c.r /= c.a;
    c.g /= c.a;
    c.b /= c.a;
  }
  c.r = srgb_channel_to_linear(c.r) * c.a;
  c.g = srgb_channel_to_linear(c.g) * c.a;
  c.b = srgb_channel_to_linear(c.b) * c.a;
  return c;
}

im_color im_color_unpremultiply(im_color c) {
  const float e = 1 / std::max(c.a, 1e-5f);
  return im_color_make(std::min(c.r * e, 1.0f), std::min(c.g * e, 1.0f),
                       std::min(c.b * e, 1.0f), c.a);
}

im_rect im_rect_make(float x, float y, float w, float h) { return im_rect{x, y, w, h}; }

im_rect im_rect_zero() { return im_rect{0, 0, 0, 0}; }
