#pragma once
// The texture generator: grey-scale nib and grain images of the brush, drawn
// from a shape kind and four settings. Every device generates the same
// pixels from the same settings (the dots come from a fixed seed), and no
// setting, however odd (zero aspect, full hardness), turns a NaN or an
// infinity into an integer: values are clamped to [0, 65535] and NaN is 0.
//
//   kind 1 dots     p0 density (held in [0, 1])
//   kind 2 polygon  p0 aspect, p1 and p2 edge values, p3 sides (held in [0, 64])
//   kind 3 round    p0 aspect, p1 hardness
//   kind 4 rect     p0 height fraction, p1 hardness
#include <cstdint>
#include <vector>

struct sk_device_s;
struct sk_image_s;

enum : uint32_t {
  sk_texgen_none = 0,
  sk_texgen_dots = 1,
  sk_texgen_polygon = 2,
  sk_texgen_round = 3,
  sk_texgen_rect = 4,
};

struct sk_texgen_params {
  uint32_t kind = sk_texgen_none;
  float p[4] = {0, 0, 0, 0};
};

// The largest side count of a polygon: more only costs time.
constexpr float sk_texgen_max_sides = 64.0f;

// size x size 16-bit values, row by row; empty for kinds above 4. Kind 0 is
// a programming error.
std::vector<uint16_t> sk__texgen_bits(const sk_texgen_params& params, uint32_t size);
// A new single-channel 16-bit image (with its mip chain) of those values,
// owned by the caller; null for kinds above 4.
sk_image_s* sk_texgen_run(sk_device_s* device, const sk_texgen_params& params, uint32_t size);
