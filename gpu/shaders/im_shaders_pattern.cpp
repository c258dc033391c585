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

// Texture 0 blended with a copy of itself moved by half its size (plus the
// random offset) so that the result wraps without seams: the moved copy
// shows at the borders, the original in the middle.
void im_pattern_make_seamless(const MTLThreadgroup& g) {
  const seamless_params& p = *g.args->buffer<seamless_params>(0);
  const MTLTexture* in = g.args->texture(0);
  MTLTexture* out = g.args->texture(1);
  uint32_t w = p.width, h = p.height;
  uint32_t dx = (w / 2 + static_cast<uint32_t>(p.offset * w)) % std::max(w, 1u);
  uint32_t dy = (h / 2 + static_cast<uint32_t>(p.offset * h)) % std::max(h, 1u);
  for_each_pixel(g, w, h, [&](uint32_t x, uint32_t y) {
    float wx = std::min(x, w - 1 - x) / std::max(w * 0.5f, 1.0f);
    float wy = std::min(y, h - 1 - y) / std::max(h * 0.5f, 1.0f);
    float keep = std::clamp(std::min(wx, wy) * 2.0f, 0.0f, 1.0f);
    float4 moved = in->read((x + dx) % w, (y + dy) % h);
    float4 original = in->read(x, y);
    out->write(moved + (original - moved) * keep, x, y);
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
