#include "gpu/shaders/im_shader_util.h"

#include <algorithm>

namespace im_shader {

float4 decode_gamma(float4 c) {
  float a = c[3];
  if (a <= 0.0f) return float4{0, 0, 0, 0};
  float4 out = c;
  for (int i = 0; i < 3; ++i) out[i] = mtl_srgb_to_linear(std::min(c[i] / a, 1.0f)) * a;
  return out;
}

float4 encode_gamma(float4 c) {
  float a = c[3];
  if (a <= 0.0f) return float4{0, 0, 0, 0};
  float4 out = c;
  for (int i = 0; i < 3; ++i) out[i] = mtl_linear_to_srgb(std::min(c[i] / a, 1.0f)) * a;
  return out;
}

float4* scratch_row(int slot, int n) {
  thread_local std::vector<float4> rows[4];
  std::vector<float4>& row = rows[slot];
  if (row.size() < static_cast<size_t>(n)) row.resize(static_cast<size_t>(n));
  return row.data();
}

namespace {
MTLSamplerState make_sampler(MTLSamplerAddressMode address) {
  MTLSamplerDescriptor d;
  d.minFilter = d.magFilter = MTLSamplerMinMagFilterLinear;
  d.sAddressMode = d.tAddressMode = d.rAddressMode = address;
  return MTLSamplerState(d);
}
}  // namespace

const MTLSamplerState& linear_clamp_sampler() {
  static const MTLSamplerState s = make_sampler(MTLSamplerAddressModeClampToEdge);
  return s;
}

const MTLSamplerState& linear_repeat_sampler() {
  static const MTLSamplerState s = make_sampler(MTLSamplerAddressModeRepeat);
  return s;
}

float4 read_clamped(const MTLTexture& tex, int x, int y) {
  int w = static_cast<int>(tex.width()), h = static_cast<int>(tex.height());
  x = std::clamp(x, 0, w - 1);
  y = std::clamp(y, 0, h - 1);
  return tex.read(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
}

void sample_span(const MTLFragmentSpan& s, const MTLTexture& tex, const MTLSamplerState& sampler,
                 int uv, float4* out) {
  tex.sampleSpan(sampler, float2{s.varyings[uv], s.varyings[uv + 1]},
                 float2{s.ddx[uv], s.ddx[uv + 1]}, float2{s.ddy[uv], s.ddy[uv + 1]}, s.count, out);
}

}  // namespace im_shader
