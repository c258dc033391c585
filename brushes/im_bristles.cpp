#include "brushes/im_bristles.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "brushes/br_rand.h"
#include "brushes/im_bristles_boxes.h"
#include "gpu/im.h"
#include "platform/base/im_assert.h"
#include "raster/IMStage.h"

struct im_bb_s {
  gpu_kernel kernels[5]{};  // buildgeo, mixin, mixin batch, update, reset
  gpu_buffer bristles{0};
  gpu_buffer offsets{0};
  gpu_buffer vb[im_bb_max_buffers]{};
  float color[4]{};
  im_rect dirty{};
  float flow = 1.0f;
  float phase = 0;
  int32_t count = 0;
  int32_t length = 0;
  float size = 0;
  br_rand_s rand{};
  im_bb_params_s params{};
  int32_t mix_mode = -1;
  float scale = 1.0f;
  int32_t step = 0;
  float thickness = 0;
  im_rect bounds[im_bb_max_buffers]{};
  uint32_t quads[im_bb_max_buffers]{};
  int32_t vb_index = 0;
};

namespace {

constexpr const char* k_kernel_names[5] = {"bb_buildgeo", "bb_mixin", "bb_mixin_batch", "bb_update", "bb_reset"};

enum { k_buildgeo, k_mixin, k_mixin_batch, k_update, k_reset };

gpu_kernel* kernel_slots(im_bb_s* bb) { return bb->kernels; }

void destroy_kernels(im_bb_s* bb) {
  gpu_kernel* k = kernel_slots(bb);
  for (int i = 0; i < 5; ++i) {
    if (k[i].id) gpu_destroy_kernel(k[i]);
    k[i] = gpu_kernel{0};
  }
}

void build_kernels(im_bb_s* bb, int32_t segments, int32_t mode) {
  destroy_kernels(bb);
  im_bristles_register_functions();
  gpu_kernel* k = kernel_slots(bb);
  for (int i = 0; i < 5; ++i) {
    gpu_kernel_desc d;
    d.name = k_kernel_names[i];
    d.constant_names[0] = "bb_num_segments";
    d.constant_values[0] = uint32_t(segments);
    d.constant_is_int[0] = 1;
    d.constant_names[1] = "bb_mix_mode";
    d.constant_values[1] = uint32_t(mode);
    d.constant_is_int[1] = 1;
    k[i] = gpu_create_kernel(&d);
  }
}

// Replaces `buffer` by one of `bytes` when it is missing or smaller.
void ensure_buffer(gpu_buffer* buffer, uint32_t bytes, gpu_usage usage, const char* label) {
  if (buffer->id && gpu_buffer_get_capacity(*buffer) >= bytes) return;
  if (buffer->id) gpu_destroy_buffer(*buffer);
  gpu_buffer_desc d;
  d.bytes = bytes;
  d.usage = usage;
  d.label = label;
  *buffer = gpu_create_buffer(&d);
}

void write_offsets(im_bb_s* bb, const im_bb_params_s* p) {
  auto* out = static_cast<float*>(gpu_buffer_map(bb->offsets, gpu_map_write));
  for (int32_t i = 0; i < p->count; ++i) {
    float u, v;
    do {
      u = br_rand_float(&bb->rand) - 0.5f;
      v = br_rand_float(&bb->rand) - 0.5f;
    } while (u * u + v * v > 0.25f);
    out[2 * i] = u * p->size * p->aspect_x;
    out[2 * i + 1] = v * p->size * p->aspect_y;
  }
  gpu_buffer_unmap(bb->offsets);
}

float heading(float dx, float dy) { return float(std::atan2(double(dy), double(dx)) + M_PI / 2); }

void dispatch(const im_bb_s* bb, gpu_encoder enc) {
  gpu_compute_dispatch(enc, uint32_t(bb->count + 31) / 32, 1, 1, 32, 1, 1);
}

void put_u32(uint8_t* block, size_t at, uint32_t v) { std::memcpy(block + at, &v, 4); }
void put_f32(uint8_t* block, size_t at, float v) { std::memcpy(block + at, &v, 4); }

void dispatch_reset(im_bb_s* bb, gpu_encoder enc, float x, float y, float dx, float dy) {
  const im_bb_params_s& p = bb->params;
  uint8_t b[80] = {};
  put_u32(b, 0, uint32_t(bb->count));
  put_f32(b, 4, x);
  put_f32(b, 8, y);
  put_f32(b, 12, heading(dx, dy));
  for (int i = 0; i < 4; ++i) put_f32(b, 16 + 4 * size_t(i), bb->color[i]);
  put_f32(b, 32, float(p.mix_start));
  put_f32(b, 36, p.mix_jitter);
  put_f32(b, 40, p.mix_rate);
  put_f32(b, 48, p.noise_amp);
  put_f32(b, 52, p.noise_freq);
  put_f32(b, 56, bb->phase);
  put_f32(b, 60, p.jitter_brightness);
  put_f32(b, 64, p.jitter_hue);
  put_f32(b, 68, p.jitter_continuous ? 1.0f : 0.0f);
  put_f32(b, 76, bb->scale);
  gpu_compute_set_kernel(enc, bb->kernels[k_reset]);
  gpu_compute_set_bytes(enc, 0, sizeof b, b);
  gpu_compute_set_buffer(enc, 1, bb->offsets, 0);
  gpu_compute_set_buffer(enc, 2, bb->bristles, 0);
  dispatch(bb, enc);
}

void dispatch_update(im_bb_s* bb, gpu_encoder enc, float x, float y, float dx, float dy) {
  uint8_t b[44] = {};
  put_u32(b, 0, uint32_t(bb->count));
  put_f32(b, 4, x);
  put_f32(b, 8, y);
  put_f32(b, 12, heading(dx, dy));
  put_f32(b, 20, bb->params.noise_amp);
  put_f32(b, 24, bb->params.noise_freq);
  put_f32(b, 28, bb->phase);
  put_f32(b, 32, bb->thickness);
  put_f32(b, 36, float(bb->step));
  put_f32(b, 40, bb->scale);
  gpu_encoder_debug_push_text(enc, "bb update");
  gpu_compute_set_kernel(enc, bb->kernels[k_update]);
  gpu_compute_set_bytes(enc, 0, sizeof b, b);
  gpu_compute_set_buffer(enc, 1, bb->offsets, 0);
  gpu_compute_set_buffer(enc, 2, bb->bristles, 0);
  dispatch(bb, enc);
  gpu_encoder_debug_pop(enc);
}

void dispatch_buildgeo(im_bb_s* bb, gpu_encoder enc) {
  uint8_t b[16] = {};
  put_u32(b, 0, uint32_t(bb->count));
  put_f32(b, 4, bb->thickness);
  put_f32(b, 8, bb->flow);
  put_u32(b, 12, uint32_t(bb->vb_index));
  gpu_encoder_debug_push_text(enc, "bb buildgeo");
  gpu_compute_set_kernel(enc, bb->kernels[k_buildgeo]);
  gpu_compute_set_bytes(enc, 0, sizeof b, b);
  gpu_compute_set_buffer(enc, 1, bb->bristles, 0);
  gpu_compute_set_buffer(enc, 2, bb->vb[bb->vb_index], 0);
  dispatch(bb, enc);
  gpu_encoder_debug_pop(enc);
}

void emit(im_bb_s* bb, int32_t n) {
  if (bb->params.emit_quads) bb->params.emit_quads(bb->params.user, n, bb->bounds, bb->vb, bb->quads);
  for (int32_t i = 0; i < n; ++i) bb->bounds[i] = im_rect_zero();
  bb->vb_index = 0;
}

// The stage draws bristle quads (quad kind 1) from the program's start,
// whether or not an engine was made yet: straight into its tiles with the
// box drawer, or with im_bb_draw where that declines.
[[maybe_unused]] const bool s_bristle_drawer_set =
    (im_stage_set_bristle_drawer(&im_bb_draw), im_stage_set_box_drawer(&im_bb_stage_boxes), true);

}  // namespace

im_bb_s* im_bb_new() { return new im_bb_s(); }

void im_bb_free(im_bb_s* bb) {
  if (!bb) return;
  for (gpu_buffer& b : bb->vb)
    if (b.id) gpu_destroy_buffer(b);
  if (bb->bristles.id) gpu_destroy_buffer(bb->bristles);
  if (bb->offsets.id) gpu_destroy_buffer(bb->offsets);
  destroy_kernels(bb);
  delete bb;
}

void im_bb_set_params(im_bb_s* bb, const im_bb_params_s* params) {
  IM_ASSERT(bb);
  IM_ASSERT(params->bristle_length >= 1);
  // The kernels carry at most im_bb_max_segments segments; a longer
  // bristle would leave quads the geometry kernel never writes.
  const int32_t length = std::min(int32_t(std::min(params->bristle_length, 1e6f)), im_bb_max_segments);
  // The kernels and buffers depend on the whole segments only.
  const bool lengthChanged = length != bb->length;
  if (lengthChanged || params->mix_mode != bb->mix_mode || !bb->kernels[k_update].id)
    build_kernels(bb, length, params->mix_mode);
  const bool countChanged = params->count != bb->count;
  if (countChanged) {
    ensure_buffer(&bb->offsets, uint32_t(params->count) * 8, gpu_usage_dynamic, "bb offsets");
    ensure_buffer(&bb->bristles, uint32_t(params->count) * im_bb_bristle_bytes, gpu_usage_dynamic, "bb bristles");
  }
  if (countChanged || lengthChanged) {
    const uint32_t need = std::max(uint32_t(length * params->count), 1024u) * im_bb_quad_bytes;
    for (uint32_t i = 0; i < im_bb_max_buffers; ++i) {
      char label[16];
      std::snprintf(label, sizeof label, "bb vb %u", i);
      ensure_buffer(&bb->vb[i], need, gpu_usage_immutable, label);
    }
  }
  bb->mix_mode = params->mix_mode;
  bb->count = params->count;
  bb->length = length;
  bb->size = params->size;
  bb->thickness = params->thickness;
  bb->params = *params;
  br_rand_seed(&bb->rand, params->seed);
  write_offsets(bb, params);
}

void im_bb_set_flow(im_bb_s* bb, float flow) {
  IM_ASSERT(bb);
  bb->flow = flow;
}

void im_bb_set_scale(im_bb_s* bb, float scale) {
  IM_ASSERT(bb);
  bb->scale = scale;
}

void im_bb_move_to(im_bb_s* bb, gpu_encoder enc, float x, float y, float dx, float dy, const float* color) {
  IM_ASSERT(bb);
  float c[4];
  // Colours from outside (wide-gamut pickers, presets) may leave 0..1.
  for (int i = 0; i < 4; ++i) c[i] = std::isnan(color[i]) ? 0.0f : std::clamp(color[i], 0.0f, 1.0f);
  const im_color ic = im_color_make(c[0], c[1], c[2], c[3]);
  bb->color[0] = ic.r;
  bb->color[1] = ic.g;
  bb->color[2] = ic.b;
  bb->color[3] = ic.a;
  bb->phase = br_rand_float(&bb->rand);
  bb->step = 0;
  dispatch_reset(bb, enc, x, y, dx, dy);
  if (bb->color[3] == 0) im_bb_mixin(bb, enc, x, y);
}

im_rect im_bb_stroke_to(im_bb_s* bb, gpu_encoder enc, float x, float y, float dx, float dy) {
  IM_ASSERT(bb);
  bb->dirty = im_rect_zero();
  IM_ASSERT(bb->vb_index < 32);
  dispatch_update(bb, enc, x, y, dx, dy);
  if (bb->params.mix_rate != 0) im_bb_mixin(bb, enc, x, y);
  dispatch_buildgeo(bb, enc);
  ++bb->step;
  const float h = bb->scale * (bb->size + bb->thickness * float(bb->length) * 0.5f);
  const int32_t i = bb->vb_index;
  bb->bounds[i] = im_rect_union(bb->bounds[i], im_rect_make(x - h, y - h, 2 * h, 2 * h));
  bb->quads[i] = uint32_t(bb->count * bb->length);
  bb->dirty = im_rect_union(bb->dirty, bb->bounds[i]);
  if (++bb->vb_index == int32_t(im_bb_max_buffers)) emit(bb, int32_t(im_bb_max_buffers));
  return bb->dirty;
}

void im_bb_flush(im_bb_s* bb) {
  IM_ASSERT(bb);
  if (bb->vb_index > 0) emit(bb, bb->vb_index);
}

void im_bb_mixin(im_bb_s* bb, gpu_encoder enc, float x, float y) {
  IM_ASSERT(bb);
  if (!bb->params.get_tiles) return;
  gpu_texture textures[im_bb_max_tiles];
  im_rect rects[im_bb_max_tiles];
  int32_t n = int32_t(im_bb_max_tiles);
  const float s = bb->size;
  bb->params.get_tiles(bb->params.user, &n, textures, rects, x - s, y - s, 2 * s, 2 * s);
  n = std::clamp(n, 0, int32_t(im_bb_max_tiles));
  gpu_encoder_debug_push(enc, "bb mixin %d tiles", n);
  for (int32_t i = 0; i < n; ++i) {
    uint8_t b[24];
    put_u32(b, 0, uint32_t(bb->count));
    put_u32(b, 4, uint32_t(bb->step));
    put_f32(b, 8, rects[i].x);
    put_f32(b, 12, rects[i].y);
    put_f32(b, 16, rects[i].w);
    put_f32(b, 20, rects[i].h);
    gpu_compute_set_kernel(enc, bb->kernels[k_mixin]);
    gpu_compute_set_bytes(enc, 0, sizeof b, b);
    gpu_compute_set_buffer(enc, 1, bb->bristles, 0);
    gpu_compute_set_texture(enc, 0, textures[i]);
    dispatch(bb, enc);
  }
  gpu_encoder_debug_pop(enc);
}

void im_bb_draw(gpu_encoder enc, gpu_texture nib_tex, gpu_buffer vb, uint32_t offset, const void* uniforms,
                uint32_t quads) {
  IM_ASSERT(nib_tex.id && vb.id);
  gpu_texture_desc td;
  gpu_texture_get_desc(gpu_render_get_target(enc), &td);
  const bool ms = td.type == gpu_tex_type_2d_multisample;
  const uint32_t key = uint32_t(td.format) << 1 | (ms ? 1u : 0u);
  static std::unordered_map<uint32_t, gpu_pipeline> pipelines;
  auto it = pipelines.find(key);
  if (it == pipelines.end()) {
    im_bristles_register_functions();
    gpu_shader_desc fd;
    fd.name = "bb_draw_fs";
    gpu_shader_desc vd;
    vd.name = "bb_draw_vs";
    const gpu_shader fs = gpu_create_shader(&fd), vs = gpu_create_shader(&vd);
    char label[32];
    std::snprintf(label, sizeof label, "BB draw format(%d)", int(td.format));
    gpu_pipeline_desc pd;
    pd.label = label;
    pd.color_format = td.format;
    pd.samples = ms ? 4 : 1;
    pd.blend = gpu_blend_premul;
    pd.shader_fragment = fs;
    pd.shader_vertex = vs;
    it = pipelines.emplace(key, gpu_create_pipeline(&pd)).first;
    gpu_destroy_shader(fs);
    gpu_destroy_shader(vs);
  }
  gpu_render_set_pipeline(enc, it->second);
  gpu_render_set_bytes(enc, gpu_stage_vertex, 0, 40, uniforms);
  gpu_render_set_buffer(enc, gpu_stage_vertex, 1, vb, offset);
  gpu_render_set_buffer(enc, gpu_stage_vertex, 2, im_quad_vertex_buffer(), 0);
  gpu_render_set_texture(enc, gpu_stage_fragment, 0, nib_tex);
  gpu_render_draw_indexed(enc, gpu_prim_triangle, im_quad_index_buffer(), 0, 6, quads);
}

int32_t im_bb_count(const im_bb_s* bb) { return bb->count; }
int32_t im_bb_length(const im_bb_s* bb) { return bb->length; }
void im_bb_kernels(const im_bb_s* bb, gpu_kernel out[5]) {
  for (int i = 0; i < 5; ++i) out[i] = bb->kernels[i];
}
gpu_buffer im_bb_offset_buffer(const im_bb_s* bb) { return bb->offsets; }
gpu_buffer im_bb_bristle_buffer(const im_bb_s* bb) { return bb->bristles; }
gpu_buffer im_bb_vertex_buffer(const im_bb_s* bb, int32_t i) { return bb->vb[i]; }
