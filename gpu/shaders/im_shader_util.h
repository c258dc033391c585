#pragma once
// Helpers shared by the engine's shader functions: the unit quad, the
// target-quad parameter block, gamma conversion of premultiplied colours,
// scratch rows and the samplers that shaders own themselves.
#include <cstdint>
#include <vector>

#include "platform/metal/metal.h"

namespace im_shader {

// Corner k of the unit quad for the six vertices of two triangles.
constexpr int k_six_corners[6] = {0, 1, 2, 0, 2, 3};
constexpr float k_corner_u[4] = {0, 1, 1, 0};
constexpr float k_corner_v[4] = {0, 0, 1, 1};

// x, y, width, height of a rectangle in target pixels; target width, height.
struct target_quad {
  float x, y, w, h, tw, th;
};

// Clip position of point (u, v) of the rectangle (target y runs down).
inline float4 target_quad_position(const target_quad& q, float u, float v) {
  float px = q.x + u * q.w;
  float py = q.y + v * q.h;
  return float4{px / q.tw * 2.0f - 1.0f, 1.0f - py / q.th * 2.0f, 0.0f, 1.0f};
}

// A premultiplied colour taken from sRGB gamma to linear light, and back.
float4 decode_gamma(float4 c);
float4 encode_gamma(float4 c);

// A per-thread row of n colours; `slot` tells apart rows used at once.
float4* scratch_row(int slot, int n);

// Samplers of shaders that have none bound.
const MTLSamplerState& linear_clamp_sampler();
const MTLSamplerState& linear_repeat_sampler();

// Texel (x, y) of level 0, with the coordinates clamped to the texture.
float4 read_clamped(const MTLTexture& tex, int x, int y);

// Samples texture `tex` with `sampler` along the span at the coordinate held
// in varyings uv, uv + 1.
void sample_span(const MTLFragmentSpan& s, const MTLTexture& tex, const MTLSamplerState& sampler,
                 int uv, float4* out);

}  // namespace im_shader
