#pragma once
// Engine colours and rectangles: plain values shared by the raster engine
// and the brushes. Colours are four floats in 0..1; the engine keeps brush
// and stage colours premultiplied by alpha.
#include <algorithm>

struct im_color {
  float r, g, b, a;
};

struct im_rect {
  float x, y, w, h;
};

// The colour; each component must lie in 0..1 (checked, NaN fails).
im_color im_color_make(float r, float g, float b, float a);

// h in 0..1 covers the hue circle; the result has alpha 1.
im_color im_color_hsv_to_rgb(float h, float s, float v);
// h in 0..1, s and v in 0..1 for components in 0..1.
void im_color_rgb_to_hsv(float r, float g, float b, float* h, float* s, float* v);

// A premultiplied colour taken from sRGB to linear light (alpha unchanged).
im_color im_color_srgb_to_linear(im_color c);
// r, g, b divided by alpha, each capped at 1.
im_color im_color_unpremultiply(im_color c);

im_rect im_rect_make(float x, float y, float w, float h);
// A rectangle with zero width or height is empty: the union with an empty
// first operand is the second operand as it stands, and the other way round.
// Inline: the stamp walker grows a box with every stamp.
inline im_rect im_rect_union(im_rect a, im_rect b) {
  if (a.w == 0 || a.h == 0) return b;
  if (b.w == 0 || b.h == 0) return a;
  const float x = std::min(a.x, b.x);
  const float y = std::min(a.y, b.y);
  const float w = std::max(a.x + a.w, b.x + b.w) - x;
  const float h = std::max(a.y + a.h, b.y + b.h) - y;
  return im_rect{x, y, w, h};
}
im_rect im_rect_zero();
