#include "util/UIColorAdditions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

struct rgba {
  CGFloat r = 0, g = 0, b = 0, a = 0;
  bool ok = false;
};

rgba components(const UIColor& color) {
  rgba c;
  c.ok = color.getRed(&c.r, &c.g, &c.b, &c.a);
  return c;
}

uint32_t byte_of(CGFloat v) { return static_cast<uint32_t>(std::lround(std::clamp<CGFloat>(v, 0, 1) * 255)); }

// The colour's 24-bit RGB value, 0xRRGGBB.
uint32_t rgb_value(const UIColor& color) { return argbHex(color) & 0xFFFFFFu; }

// Up to six hexadecimal digits (RRGGBB) from the start of `text`.
uint32_t read_hex(const std::string& text) {
  uint32_t value = 0;
  for (size_t i = 0; i < text.size() && i < 6; ++i) {
    const char ch = text[i];
    int digit;
    if (ch >= '0' && ch <= '9') digit = ch - '0';
    else if (ch >= 'a' && ch <= 'f') digit = ch - 'a' + 10;
    else if (ch >= 'A' && ch <= 'F') digit = ch - 'A' + 10;
    else break;
    value = (value << 4) | static_cast<uint32_t>(digit);
  }
  return value;
}

CGFloat byte_component(uint32_t value, int shift) { return static_cast<CGFloat>((value >> shift) & 0xFF) / 255; }

}  // namespace

CGFloat brightness(const UIColor& color) {
  const rgba c = components(color);
  return 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b;
}

uint32_t argbHex(const UIColor& color) {
  const rgba c = components(color);
  if (!c.ok) return 0;
  return byte_of(c.a) << 24 | byte_of(c.r) << 16 | byte_of(c.g) << 8 | byte_of(c.b);
}

std::string cssStringFromColor(const UIColor& color) {
  char text[16];
  std::snprintf(text, sizeof text, "#%06X", rgb_value(color));
  return text;
}

std::shared_ptr<UIColor> colorWithCSSString(const std::string& css) {
  return color_from_rgb_hex(read_hex(css.empty() ? css : css.substr(1)));
}

std::shared_ptr<UIColor> colorWithARGBHex(uint32_t argb) {
  return UIColor::colorWithRed(byte_component(argb, 16), byte_component(argb, 8), byte_component(argb, 0),
                               byte_component(argb, 24));
}

std::shared_ptr<UIColor> color_from_rgb_hex(uint32_t rgb) {
  return UIColor::colorWithRed(byte_component(rgb, 16), byte_component(rgb, 8), byte_component(rgb, 0), 1);
}

std::shared_ptr<UIColor> colorMultiplied(const UIColor& color, CGFloat factor) {
  CGFloat r = 0, g = 0, b = 0, a = 0;
  if (!color.getRed(&r, &g, &b, &a)) return std::make_shared<UIColor>(color);
  return UIColor::colorWithRed(r * factor, g * factor, b * factor, a);
}
