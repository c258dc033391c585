// The six-sector HSV conversions of the colour panels.
#include "colorlayers/ColorHelpers.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "panels/CurvesPreview.h"
#include "platform/uikit/UIColor.h"
#include "util/UIColorAdditions.h"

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

std::shared_ptr<UIColor> color_opaque(const UIColor& color) {
  CGFloat r = 0, g = 0, b = 0, a = 0;
  if (!color.getRed(&r, &g, &b, &a)) r = g = b = 0;
  return UIColor::colorWithRed(r, g, b, 1);
}

std::shared_ptr<UIColor> color_lerp(const UIColor& a, const UIColor& b, float t) {
  CGFloat ar = 0, ag = 0, ab = 0, aa = 0, br = 0, bg = 0, bb = 0, ba = 0;
  a.getRed(&ar, &ag, &ab, &aa);
  b.getRed(&br, &bg, &bb, &ba);
  auto mix = [t](CGFloat x, CGFloat y) { return float(x) + (float(y) - float(x)) * t; };
  return UIColor::colorWithRed(mix(ar, br), mix(ag, bg), mix(ab, bb), 1);
}

uint32_t color_packed_rgb(const UIColor& color) { return argbHex(color) & 0xffffffu; }

bool color_read_hex(const std::string& text, uint32_t* rgb) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  if (text.compare(i, 2, "0x") == 0 || text.compare(i, 2, "0X") == 0) {
    if (i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 2]))) i += 2;
  }
  uint32_t value = 0;
  size_t digits = 0;
  for (; i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i])); ++i, ++digits) {
    const char ch = char(std::tolower(static_cast<unsigned char>(text[i])));
    value = (value << 4 | uint32_t(ch <= '9' ? ch - '0' : ch - 'a' + 10)) & 0xffffffu;
  }
  if (digits == 0) return false;
  *rgb = value;
  return true;
}

void color_helpers_install() {
  CurvesPreview::setColorConversions({
      [](const UIColor& c, float* h, float* s, float* v) { color_to_hsv(c, h, s, v); },
      [](float h, float s, float v) { return color_from_hsv(h, s, v); },
  });
}
