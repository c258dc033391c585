// The pattern editor's preview and its gray-pattern kernels.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "gpu/shaders/im_shader_library.h"
#include "gpu/shaders/im_shader_util.h"

namespace im_shader {
namespace {

// Unit quad (vertex buffer 1) over the whole target; vertex bytes 0 =
// {u offset, v offset, u scale, v scale}.
void im_pattern_preview_vs(const MTLVertexIn& in, MTLVertexOut& out) {
  const float* p = in.args->buffer<float>(0);
  const float* corner = in.args->buffer<float>(1) + 2 * in.vertexID;
  out.position = float4{corner[0] * 2.0f - 1.0f, 1.0f - corner[1] * 2.0f, 0.0f, 1.0f};
  out.varyings[0] = corner[0] * p[2] + p[0];
  out.varyings[1] = corner[1] * p[3] + p[1];
}

// The gray pattern (texture 0), repeated, as an opaque gray.
void im_pattern_preview_fs(MTLFragmentSpan& s) {
  float4* g = scratch_row(0, s.count);
  sample_span(s, *s.args->texture(0), linear_repeat_sampler(), 0, g);
  for (int k = 0; k < s.count; ++k) s.color[k] = float4{g[k][0], g[k][0], g[k][0], 1.0f};
}

struct flip_params {
  uint32_t width, height;
  uint8_t flip_x, flip_y;
  uint8_t pad[2];
};
struct seamless_params {
  uint32_t width, height;
  float offset;
};
struct prep_params {
  int32_t width, height;
  float brightness;  // already negated
  float contrast;
  uint8_t not_inverted;
  uint8_t pad[3];
};

// Calls fn(x, y) for the group's threads that lie inside w x h.
template <class F>
void for_each_pixel(const MTLThreadgroup& g, uint32_t w, uint32_t h, F&& fn) {
  g.forEachThread([&](uint32_t x, uint32_t y, uint32_t) {
    if (x < w && y < h) fn(x, y);
  });
}

// Texture 0 mirrored into texture 1: flag 0 mirrors the columns, flag 1
// the rows.
void im_pattern_flip(const MTLThreadgroup& g) {
  const flip_params& p = *g.args->buffer<flip_params>(0);
  const MTLTexture* in = g.args->texture(0);
  MTLTexture* out = g.args->texture(1);
  for_each_pixel(g, p.width, p.height, [&](uint32_t x, uint32_t y) {
    uint32_t sx = p.flip_x ? p.width - 1 - x : x;
    uint32_t sy = p.flip_y ? p.height - 1 - y : y;
    out->write(in->read(sx, sy), x, y);
  });
}

// Texture 0 made to wrap without a seam: four copies of it, moved by
// (0 or dx, 0 or dy), cross-faded with separable weights
//   out = a b T(x, y) + (1 - a) b T(x + dx, y) + a (1 - b) T(x, y + dy)
//       + (1 - a)(1 - b) T(x + dx, y + dy)   (indices mod w and h)
// where a(x) rises from 0 at both borders to 1 at x = w - dx, the column
// where the moved copy carries the texture's own left/right seam (b(y)
// the same for rows). At the borders only moved copies show, and they are
// continuous across the wrap; each copy's own seam lies where its weight
// is 0. The random offset picks dx and dy within [w/4, 3w/4] and
// [h/4, 3h/4], so every tap gives another result.
float seam_weight(uint32_t i, uint32_t seam, uint32_t n) {
  if (n < 2) return 1.0f;
  if (i <= seam) return seam == 0 ? 1.0f : float(i) / float(seam);
  return float(n - 1 - i) / float(std::max(n - 1 - seam, 1u));
}

uint32_t seam_shift(uint32_t n, float r) {
  if (n < 2) return 0;
  const float shift = float(n) * (0.25f + 0.5f * std::clamp(r, 0.0f, 1.0f));
  return std::clamp(static_cast<uint32_t>(shift), 1u, n - 1);
}

void im_pattern_make_seamless(const MTLThreadgroup& g) {
  const seamless_params& p = *g.args->buffer<seamless_params>(0);
  const MTLTexture* in = g.args->texture(0);
  MTLTexture* out = g.args->texture(1);
  const uint32_t w = p.width, h = p.height;
  const float ry = p.offset * 2.6180339887f;
  const uint32_t dx = seam_shift(w, p.offset), dy = seam_shift(h, ry - std::floor(ry));
  const uint32_t sx = (w - dx) % std::max(w, 1u), sy = (h - dy) % std::max(h, 1u);
  for_each_pixel(g, w, h, [&](uint32_t x, uint32_t y) {
    const float a = seam_weight(x, sx, w), b = seam_weight(y, sy, h);
    const uint32_t mx = (x + dx) % w, my = (y + dy) % h;
    const float4 v = in->read(x, y) * (a * b) + in->read(mx, y) * ((1 - a) * b) + in->read(x, my) * (a * (1 - b)) +
                     in->read(mx, my) * ((1 - a) * (1 - b));
    out->write(v, x, y);
  });
}

// Texture 0 prepared in place: inverted unless the flag is set, then
// contrast about the middle grey and the brightness shift.
void im_pattern_prep(const MTLThreadgroup& g) {
  const prep_params& p = *g.args->buffer<prep_params>(0);
  MTLTexture* tex = g.args->texture(0);
  uint32_t w = static_cast<uint32_t>(std::max(p.width, 0));
  uint32_t h = static_cast<uint32_t>(std::max(p.height, 0));
  for_each_pixel(g, w, h, [&](uint32_t x, uint32_t y) {
    float v = tex->read(x, y)[0];
    if (!p.not_inverted) v = 1.0f - v;
    v = std::clamp((v - 0.5f) * p.contrast + 0.5f + p.brightness, 0.0f, 1.0f);
    tex->write(float4{v, v, v, 1.0f}, x, y);
  });
}

}  // namespace

void register_pattern_shaders() {
  MTLRegisterVertexFunction("im_pattern_preview_vs", 2, im_pattern_preview_vs);
  MTLRegisterFragmentFunction("im_pattern_preview_fs", 2, im_pattern_preview_fs, false);
  MTLRegisterKernelFunction("im_pattern_flip", im_pattern_flip);
  MTLRegisterKernelFunction("im_pattern_make_seamless", im_pattern_make_seamless);
  MTLRegisterKernelFunction("im_pattern_prep", im_pattern_prep);
}

}  // namespace im_shader
