// The stamp pipelines: where a stamp lands in the tile's memory, colour
// stamps, the pipeline cache and the stamp brush's option handling.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "gpu/im.h"
#include "raster/im_composite.h"
#include "raster/im_stage.h"
#include "tests/raster/hard_round_nib.h"
#include "tests/raster/pipelines/pipeline_fixture.h"

namespace {

using StampPipelines = PipelineTest;
using StampPipelinesDeathTest = PipelineTest;

constexpr uint32_t kTile = 256;
constexpr int kNib = 33;

// The hard round nib as a plain texture.
gpu_texture hard_nib() {
  const std::vector<uint8_t> px = hard_round_nib_pixels();
  gpu_texture_desc d;
  d.dims_x = d.dims_y = kNib;
  d.format = gpu_format_r8unorm;
  d.mips = 1;
  gpu_texture tex = gpu_create_texture(&d);
  gpu_texture_set_bits(tex, 0, 0, static_cast<uint32_t>(px.size()), px.data(), 0);
  return tex;
}

// The uniforms of tile (0, 0): canvas pixels to clip space, tile row 0 at -1.
im_stamp_uniforms_s tile_uniforms() {
  im_stamp_uniforms_s u{};
  u.tile_size[0] = u.tile_size[1] = kTile;
  const float k = 2.0f / kTile;
  const float t[6] = {k, 0, 0, k, -1, -1};
  for (int i = 0; i < 6; ++i) u.transform[i] = t[i];
  for (float& c : u.color) c = 1.0f;
  return u;
}

template <class Vertex>
gpu_buffer buffer_of(const std::vector<Vertex>& verts) {
  gpu_buffer_desc d;
  d.bytes = static_cast<uint32_t>(verts.size() * sizeof(Vertex));
  d.usage = gpu_usage_dynamic;
  gpu_buffer buf = gpu_create_buffer(&d);
  gpu_buffer_update(buf, d.bytes, verts.data());
  return buf;
}

// The four corners of a nib-sized quad centred on (x, y).
std::vector<im_stamp_vertex_s> stamp_quad(float x, float y) {
  const float h = kNib * 0.5f;
  return {{x - h, y - h, 0, 0, 1, 0, 0, 1},
          {x + h, y - h, 1, 0, 1, 0, 0, 1},
          {x + h, y + h, 1, 1, 1, 0, 0, 1},
          {x - h, y + h, 0, 1, 1, 0, 0, 1}};
}

// A stamp at canvas (x, y) covers memory row y of the tile, single-sampled
// and through a 4-sample target resolved into the tile.
TEST_F(StampPipelines, StampsLandOnTheirCanvasRowInTileMemory) {
  gpu_texture nib = hard_nib();
  gpu_buffer vb = buffer_of(stamp_quad(100, 40));
  im_stamp_uniforms_s u = tile_uniforms();
  for (bool multisample : {false, true}) {
    gpu_texture tile = texture(gpu_format_r16f, kTile, kTile);
    gpu_texture target = multisample ? texture(gpu_format_r16f, kTile, kTile, true) : tile;
    render(
        target, gpu_load_clear,
        [&](gpu_encoder enc) { im_draw_stamps(enc, nib, gpu_texture{0}, 0, vb, 0, &u, 1); },
        multisample ? tile : gpu_texture{0});
    EXPECT_NEAR(halfs(tile, 100, 40)[0], 1.0f, 1e-3f) << "multisample " << multisample;
    EXPECT_NEAR(halfs(tile, 100, 30)[0], 1.0f, 1e-3f);
    EXPECT_EQ(halfs(tile, 100, kTile - 40)[0], 0.0f);  // the row a y flip would paint
    EXPECT_EQ(halfs(tile, 100, 60)[0], 0.0f);
    EXPECT_EQ(halfs(tile, 120, 40)[0], 0.0f);
    if (multisample) gpu_destroy_texture(target);
    gpu_destroy_texture(tile);
  }
  gpu_destroy_buffer(vb);
  gpu_destroy_texture(nib);
}

TEST_F(StampPipelines, ColourStampsCarryTheirPremultipliedColour) {
  gpu_texture nib = hard_nib();
  std::vector<im_color_vertex_s> quad;
  for (const im_stamp_vertex_s& v : stamp_quad(50, 200))
    quad.push_back({v.x, v.y, 0.25f, 0.0f, 0.5f, 0.5f});  // (0.5, 0, 1) at alpha 0.5
  gpu_buffer vb = buffer_of(quad);
  im_stamp_uniforms_s u = tile_uniforms();
  gpu_texture tile = texture(gpu_format_rgba16f, kTile, kTile);
  render(tile, gpu_load_clear,
         [&](gpu_encoder enc) { im_draw_stamps_color(enc, nib, vb, 0, &u, 1); });
  std::vector<float> centre = halfs(tile, 50, 200);
  const float want[4] = {0.25f, 0.0f, 0.5f, 0.5f};
  for (int c = 0; c < 4; ++c) EXPECT_NEAR(centre[c], want[c], 1e-3f);
  EXPECT_EQ(halfs(tile, 50, 56)[3], 0.0f);
  gpu_destroy_texture(tile);
  gpu_destroy_buffer(vb);
  gpu_destroy_texture(nib);
}

TEST_F(StampPipelines, PipelinesAreSharedPerKey) {
  gpu_pipeline a = _get_stamp_pipe(gpu_format_r16f, 0, false, true);
  EXPECT_EQ(_get_stamp_pipe(gpu_format_r16f, 0, false, true).id, a.id);
  EXPECT_NE(_get_stamp_pipe(gpu_format_r16f, 0, false, false).id, a.id);
  EXPECT_NE(_get_stamp_pipe(gpu_format_r16f, 2, false, true).id, a.id);
  EXPECT_NE(_get_stamp_pipe(gpu_format_rgba16f, 0, true, true).id, a.id);
  gpu_pipeline warm = _get_stamp_new_pipe(gpu_format_r16f, 0, true, 0, 0);
  im_stage_prewarm();
  EXPECT_EQ(_get_stamp_new_pipe(gpu_format_r16f, 0, true, 0, 0).id, warm.id);
}

// The flags and pattern mode im_draw_stamps_new leaves in its record.
TEST_F(StampPipelines, StampBrushOptionsFollowTheBoundTextures) {
  gpu_texture nib = hard_nib();
  gpu_texture other = hard_nib();
  std::vector<float> record(17, 0.0f);
  gpu_buffer vb = buffer_of(record);
  std::vector<float> vs(28, 0.0f), fs(5, 0.0f);
  gpu_texture tile = texture(gpu_format_r16f, kTile, kTile);
  struct Case {
    gpu_texture mix0, mix1, pattern;
    int32_t pattern_mode;
    uint32_t flags_in;
    int32_t pattern_mode_out;
    uint32_t flags_out;
  } cases[] = {
      {{0}, {0}, {0}, 3, 2 | 8, 0, 8},     // no pattern: mode 0, value 2 cleared
      {{0}, {0}, other, 0, 0, 0, 2},       // pattern texture: value 2 set
      {other, {0}, {0}, 0, 1, 0, 1},       // one mix texture: value 1 kept as given
      {other, {0}, {0}, 0, 0, 0, 0},
      {other, other, {0}, 0, 0, 0, 1},     // both: value 1 set
  };
  for (const Case& c : cases) {
    im_stamps_new_opts_s o{nib, c.mix0, c.mix1, c.pattern, 0, c.pattern_mode, c.flags_in,
                           0,   vb,     0,      vs.data(), fs.data()};
    render(tile, gpu_load_clear, [&](gpu_encoder enc) { im_draw_stamps_new(enc, &o); });
    EXPECT_EQ(o.pattern_mode, c.pattern_mode_out);
    EXPECT_EQ(o.stamp_flags, c.flags_out);
  }
  gpu_destroy_texture(tile);
  gpu_destroy_buffer(vb);
  gpu_destroy_texture(other);
  gpu_destroy_texture(nib);
}

TEST_F(StampPipelinesDeathTest, LimitsAndMissingInputsStopTheProgram) {
  EXPECT_DEATH(_get_stamp_new_pipe(gpu_format_r16f, 32, true, 0, 0),
               assertion("(uint32_t)blend < 32"));
  EXPECT_DEATH(_get_stamp_new_pipe(gpu_format_r16f, 0, true, 8, 0),
               assertion("(uint32_t)pattern_mode < 8"));
  EXPECT_DEATH(_get_stamp_new_pipe(gpu_format_r16f, 0, true, 0, 0x10000),
               assertion("(uint32_t)stamp_flags <= 0xffff"));
  gpu_texture tile = texture(gpu_format_r16f, 16, 16);
  im_stamp_uniforms_s u = tile_uniforms();
  EXPECT_DEATH(render(tile, gpu_load_clear,
                      [&](gpu_encoder enc) {
                        im_draw_stamps(enc, gpu_texture{0}, gpu_texture{0}, 0, gpu_buffer{0}, 0,
                                       &u, 1);
                      }),
               assertion("nib_tex.id && vb.id"));
  gpu_destroy_texture(tile);
}

}  // namespace
