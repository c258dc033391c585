#pragma once
// Additions to the platform colour: brightness, the 0xAARRGGBB form and the
// CSS "#RRGGBB" form.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/uikit/UIColor.h"

// 0.2126 red + 0.7152 green + 0.0722 blue of the colour's own components
// (0 for a colour without RGBA components).
CGFloat brightness(const UIColor& color);
// 0xAARRGGBB, each component clamped to 0..1 and rounded to the nearest of
// 0..255; 0 for a colour without RGBA components.
uint32_t argbHex(const UIColor& color);
// "#RRGGBB" in upper-case hexadecimal, alpha ignored.
std::string cssStringFromColor(const UIColor& color);
// The hexadecimal RGB value after the first character ("#00FF00"), alpha 1.
// Reading takes at most six digits and stops at the first character that
// is not one (nothing readable gives black).
std::shared_ptr<UIColor> colorWithCSSString(const std::string& css);
// Each component the matching byte of 0xAARRGGBB divided by 255.
std::shared_ptr<UIColor> colorWithARGBHex(uint32_t argb);
// A colour from 0xRRGGBB with alpha 1.
std::shared_ptr<UIColor> color_from_rgb_hex(uint32_t rgb);
// Red, green and blue each times `factor`, alpha kept; the colour itself
// when it has no RGBA components (a pattern).
std::shared_ptr<UIColor> colorMultiplied(const UIColor& color, CGFloat factor);
