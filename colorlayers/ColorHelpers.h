#pragma once
// RGB and HSV conversion of opaque colours with components in 0..1, shared
// by the colour panels and the curve previews. The previews live in the
// panel framework below this library, so `color_helpers_install` hands
// them these conversions at start-up.
#include <cstdint>
#include <memory>
#include <string>

class UIColor;

// Hue, saturation and brightness of the colour's red, green and blue (a
// grey answers its white in all three); 0, 0, 0 for a colour without RGB
// components (a pattern).
void color_to_hsv(const UIColor& color, float* h, float* s, float* v);
// An opaque colour: grey of brightness v when s is 0, otherwise the
// six-sector conversion (a hue of 1 or more wraps to 0).
std::shared_ptr<UIColor> color_from_hsv(float h, float s, float v);
// Hue (0..1, red at 0), saturation and brightness; all 0 for black.
void rgb_to_hsv(float r, float g, float b, float* h, float* s, float* v);

// The colour's red, green and blue with alpha 1 (black for a colour
// without RGB components).
std::shared_ptr<UIColor> color_opaque(const UIColor& color);
// a + (b - a) * t for red, green and blue, in single precision; alpha 1.
std::shared_ptr<UIColor> color_lerp(const UIColor& a, const UIColor& b, float t);

// The stored form of a colour: 0xRRGGBB, each component clamped to 0..1,
// times 255, rounded.
uint32_t color_packed_rgb(const UIColor& color);
// Reads typed or stored hexadecimal colour text: optional white space, an
// optional "0x"/"0X", then the leading hexadecimal digits, of which the low
// 24 bits give 0xRRGGBB. False when no digit leads.
bool color_read_hex(const std::string& text, uint32_t* rgb);

// Gives the curve previews these conversions (their curves' hues).
void color_helpers_install();
