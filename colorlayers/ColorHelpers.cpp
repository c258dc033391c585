// The six-sector HSV conversions of the colour panels.
#include "colorlayers/ColorHelpers.h"

#include <algorithm>
#include <cmath>

#include "panels/CurvesPreview.h"
#include "platform/uikit/UIColor.h"

void rgb_to_hsv(float r, float g, float b, float* h, float* s, float* v) {
  const float max = std::max({r, g, b}), d = max - std::min({r, g, b});
  *v = max;
  if (d == 0) {
    *h = *s = 0;
    return;
  }
  *s = d / max;
  const float dr = ((max - r) / 6 + d / 2) / d, dg = ((max - g) / 6 + d / 2) / d, db = ((max - b) / 6 + d / 2) / d;
  float hue = 0;
  if (r == max) hue = db - dg;
  else if (g == max) hue = 1.0f / 3 + dr - db;
  else hue = 2.0f / 3 + dg - dr;
  if (hue < 0) hue += 1;
  if (hue > 1) hue -= 1;
  *h = hue;
}

void color_to_hsv(const UIColor& color, float* h, float* s, float* v) {
  CGFloat r = 0, g = 0, b = 0, a = 0;
  if (!color.getRed(&r, &g, &b, &a)) r = g = b = 0;
  rgb_to_hsv(static_cast<float>(r), static_cast<float>(g), static_cast<float>(b), h, s, v);
}

std::shared_ptr<UIColor> color_from_hsv(float h, float s, float v) {
  if (s == 0) return UIColor::colorWithRed(v, v, v, 1);
  float h6 = h * 6;
  if (h6 >= 6) h6 = 0;
  const float i = std::floor(h6), f = h6 - i;
  const float p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
  switch (static_cast<int>(i)) {
    case 0: return UIColor::colorWithRed(v, t, p, 1);
    case 1: return UIColor::colorWithRed(q, v, p, 1);
    case 2: return UIColor::colorWithRed(p, v, t, 1);
    case 3: return UIColor::colorWithRed(p, q, v, 1);
    case 4: return UIColor::colorWithRed(t, p, v, 1);
    default: return UIColor::colorWithRed(v, p, q, 1);
  }
}

void color_helpers_install() {
  CurvesPreview::setColorConversions({
      [](const UIColor& c, float* h, float* s, float* v) { color_to_hsv(c, h, s, v); },
      [](float h, float s, float v) { return color_from_hsv(h, s, v); },
  });
}
