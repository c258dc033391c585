// Engine helpers on 256-pixel tiles: a textured quad from an 8-bit tile
// into a half-float tile (with the gamma conversion), a lerp toward a
// texture, a blur, and the pixel conversion of a tile-sized buffer. Each
// iteration is one command buffer, committed and waited for. Rate: pixels
// per second (items_per_second).
#include <benchmark/benchmark.h>

#include <vector>

#include "gpu/gpu_int.h"
#include "gpu/im.h"

namespace {

constexpr uint32_t kTile = 256;

void set_up() {
  static bool done = false;
  if (done) return;
  gpu_setup_desc desc;
  gpu_setup(&desc);
  im_prewarm();
  done = true;
}

gpu_texture tile(gpu_format format) {
  gpu_texture_desc d;
  d.dims_x = d.dims_y = kTile;
  d.format = format;
  d.mips = 1;
  d.render_target = true;
  gpu_texture t = gpu_create_texture(&d);
  std::vector<uint8_t> bytes(size_t{kTile} * kTile * gpu_format_bytes_per_pixel(format), 0x3c);
  gpu_texture_set_bits(t, 0, 0, static_cast<uint32_t>(bytes.size()), bytes.data(), 0);
  return t;
}

template <class Draw>
void run_pass(gpu_texture target, Draw&& draw) {
  gpu_cmdbuf c = gpu_cmdbuf_begin("bench");
  gpu_render_desc rd;
  rd.color = target;
  rd.color_load = gpu_load_load;
  rd.color_store = gpu_store_store;
  gpu_encoder e = gpu_render_begin(c, &rd);
  draw(e);
  gpu_render_end(e);
  gpu_destroy_encoder(e);
  gpu_cmdbuf_commit(c);
  gpu_cmdbuf_wait(c);
  gpu_destroy_cmdbuf(c);
}

void BM_QuadTexTileToHalfFloat(benchmark::State& state) {
  set_up();
  gpu_texture src = tile(gpu_format_rgba8unorm), dst = tile(gpu_format_rgba16f);
  for (auto _ : state) {
    run_pass(dst, [&](gpu_encoder e) { im_draw_quad_tex(e, src, false, 0, 0, kTile, kTile, 1); });
  }
  state.SetItemsProcessed(state.iterations() * kTile * kTile);
  gpu_destroy_texture(src);
  gpu_destroy_texture(dst);
}
BENCHMARK(BM_QuadTexTileToHalfFloat)->UseRealTime();

void BM_LerpToTexture(benchmark::State& state) {
  set_up();
  gpu_texture src = tile(gpu_format_rgba16f), dst = tile(gpu_format_rgba16f);
  for (auto _ : state) {
    run_pass(dst, [&](gpu_encoder e) {
      im_tex_lerp_to(e, src, gpu_texture{0}, gpu_texture{0}, false, 0, 0, kTile, kTile, 0.5f);
    });
  }
  state.SetItemsProcessed(state.iterations() * kTile * kTile);
  gpu_destroy_texture(src);
  gpu_destroy_texture(dst);
}
BENCHMARK(BM_LerpToTexture)->UseRealTime();

void BM_BlurFiveTap(benchmark::State& state) {
  set_up();
  gpu_texture src = tile(gpu_format_rgba16f), dst = tile(gpu_format_rgba16f);
  for (auto _ : state) {
    gpu_cmdbuf c = gpu_cmdbuf_begin("bench");
    im_draw_blur(c, src, dst, false, 1.0f / kTile, 0);
    gpu_cmdbuf_commit(c);
    gpu_cmdbuf_wait(c);
    gpu_destroy_cmdbuf(c);
  }
  state.SetItemsProcessed(state.iterations() * kTile * kTile);
  gpu_destroy_texture(src);
  gpu_destroy_texture(dst);
}
BENCHMARK(BM_BlurFiveTap)->UseRealTime();

void BM_ConvertTileBuffer(benchmark::State& state) {
  set_up();
  gpu_buffer_desc d;
  d.bytes = kTile * kTile * 4;
  d.usage = gpu_usage_dynamic;
  gpu_buffer src = gpu_create_buffer(&d), dst = gpu_create_buffer(&d);
  for (auto _ : state) {
    im_compute_convert(gpu_encoder{0}, src, dst, im_convert_rb_swizzle | im_convert_premult_gamma);
  }
  state.SetItemsProcessed(state.iterations() * kTile * kTile);
  gpu_destroy_buffer(src);
  gpu_destroy_buffer(dst);
}
BENCHMARK(BM_ConvertTileBuffer)->UseRealTime();

}  // namespace
