#include "gpu/shaders/im_shader_util.h"

#include <algorithm>

namespace im_shader {

namespace {

// A transfer curve sampled at 4096 steps over 0..1 and read back with
// linear interpolation (error far below one 8-bit step).
struct curve_table {
  static constexpr int k_steps = 4096;
  float v[k_steps + 2];
  explicit curve_table(float (*f)(float)) {
    for (int i = 0; i <= k_steps; ++i) v[i] = f(static_cast<float>(i) / k_steps);
    v[k_steps + 1] = v[k_steps];
  }
  float operator()(float x) const {
    x = std::clamp(x, 0.0f, 1.0f) * k_steps;
    int i = static_cast<int>(x);
    float t = x - static_cast<float>(i);
    return v[i] + (v[i + 1] - v[i]) * t;
  }
};

const curve_table& to_linear() {
  static const curve_table table(mtl_srgb_to_linear);
  return table;
}

const curve_table& to_gamma() {
  static const curve_table table(mtl_linear_to_srgb);
  return table;
}

// The curve applied to the straight colour of a premultiplied one.
float4 through_curve(const curve_table& f, float4 c) {
  float a = c[3];
  if (a <= 0.0f) return float4{0, 0, 0, 0};
  float4 out = c;
  for (int i = 0; i < 3; ++i) out[i] = f(c[i] / a) * a;
  return out;
}

}  // namespace

float4 decode_gamma(float4 c) { return through_curve(to_linear(), c); }

float4 encode_gamma(float4 c) { return through_curve(to_gamma(), c); }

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
