// Drawing prepared quad buffers (the pens' dabs) into the stage's tiles.
#include "raster/IMStageQuads.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "gpu/im.h"
#include "raster/IMSelection.h"
#include "raster/IMStage.h"
#include "raster/IMTexture.h"
#include "raster/IMTiling.h"
#include "raster/im_stage.h"

namespace {

IMStageQuadDrawer s_bristle_drawer = nullptr;
IMStageBoxDrawer s_box_drawer = nullptr;

void generate_mips(IMTexture& nib, gpu_cmdbuf cmds) {
  if (!nib.gpuTextureNeedsMipGen()) return;
  nib.setGpuTextureNeedsMipGen(false);
  gpu_encoder blit = gpu_blit_begin(cmds);
  gpu_blit_generate_mips(blit, nib.gpuTexture());
  gpu_blit_end(blit);
  gpu_destroy_encoder(blit);
}

// The 40-byte vertex block of a tile for mirror transform `tj`.
void tile_uniforms(const CGAffineTransform& tj, CGRect tileRect, float ts, im_stamp_uniforms_s& u) {
  const CGAffineTransform t = CGAffineTransformConcat(
      tj, CGAffineTransformMake(2.0 / ts, 0, 0, 2.0 / ts, -tileRect.origin.x * 2.0 / ts - 1,
                                -tileRect.origin.y * 2.0 / ts - 1));
  u = im_stamp_uniforms_s{};
  u.tile_origin[0] = float(tileRect.origin.x);
  u.tile_origin[1] = float(tileRect.origin.y);
  u.tile_size[0] = u.tile_size[1] = ts;
  const float m[6] = {float(t.a), float(t.b), float(t.c), float(t.d), float(t.tx), float(t.ty)};
  for (int k = 0; k < 6; ++k) u.transform[k] = m[k];
  for (float& c : u.color) c = 1.0f;
  u.pattern_scale = 1;
}

bool all_boxes(const std::vector<IMStageQuads>& quads) {
  for (const IMStageQuads& q : quads)
    if ((q.options & 3) != 1) return false;
  return true;
}

}  // namespace

void im_stage_set_bristle_drawer(IMStageQuadDrawer drawer) { s_bristle_drawer = drawer; }
void im_stage_set_box_drawer(IMStageBoxDrawer drawer) { s_box_drawer = drawer; }
IMStageBoxDrawer im_stage_box_drawer() { return s_box_drawer; }

void IMStage::stamp(IMTexture& nib, const std::vector<IMStageQuads>& quads, CGRect rect, bool clear,
                    gpu_cmdbuf given) {
  if (quads.empty() || CGRectIsNull(rect)) return;
  flush();
  const CGRect r = CGRectIntegral(rect);
  gpu_cmdbuf cmds = given.id ? given : gpu_cmdbuf_begin("stamp quads");
  generate_mips(nib, cmds);
  const uint64_t kind = quads.front().options & 3;
  const bool colour = kind == 1 || kind == 2;
  const float ts = static_cast<float>(_tileSize);
  // Every tile's pass and draws, in the order they are drawn.
  struct Pass {
    IMStageBoxPass box;
    CGRect tileRect;
    float scissor[4];
  };
  std::vector<Pass> passes;
  std::vector<IMStageBoxDraw> draws;
  std::vector<const IMStageQuads*> drawQuads;
  for (uint32_t i = 0; i < mirrorPasses(); ++i) {
    const CGRect ri = CGRectApplyAffineTransform(r, mirrorTransformForPass(i));
    tempAddRect(ri);
    IMTiling::forEachTileInRect(
        ri, _tileSize, uint32_t(_xTiles), uint32_t(_yTiles),
        [&](uint32_t x, uint32_t y) {
          if (_selection && _selection->active() && !_selection->maskForTileX(x, y)) return;
          std::shared_ptr<IMStageTile> tile = getTileX(x, y, colour, !colour, true);
          const CGRect tileRect = CGRectMake(x * ts, y * ts, ts, ts);
          const CGRect scissor = CGRectIntersection(tileRect, ri);
          Pass p;
          p.box.target = tile->gpuTexture();
          p.box.clear = tile->_blank;
          p.tileRect = tileRect;
          tile->_blank = false;
          tile->markPainted(CGRectOffset(scissor, -tileRect.origin.x, -tileRect.origin.y));
          tile->gpuAccessedWith(cmds);
          p.scissor[0] = float(scissor.origin.x - tileRect.origin.x);
          p.scissor[1] = float(scissor.origin.y - tileRect.origin.y);
          p.scissor[2] = float(scissor.size.width);
          p.scissor[3] = float(scissor.size.height);
          // The scissor as the render pass keeps it: whole pixels inside the tile.
          const int64_t side = int64_t(_tileSize);
          const int64_t sx = std::min(int64_t(p.scissor[0]), side), sy = std::min(int64_t(p.scissor[1]), side);
          p.box.scissor[0] = int32_t(sx);
          p.box.scissor[1] = int32_t(sy);
          p.box.scissor[2] = int32_t(std::min(int64_t(p.scissor[0]) + int64_t(p.scissor[2]), side) - sx);
          p.box.scissor[3] = int32_t(std::min(int64_t(p.scissor[1]) + int64_t(p.scissor[3]), side) - sy);
          p.box.first = uint32_t(draws.size());
          for (const IMStageQuads& q : quads) {
            if (q.quads <= q.first || !q.buffer.id) continue;
            for (uint32_t j = 0; j < mirrorPasses(); ++j) {
              const CGAffineTransform tj = mirrorTransformForPass(j);
              if (!CGRectIntersectsRect(scissor, CGRectApplyAffineTransform(q.bounds, tj))) continue;
              im_stamp_uniforms_s u;
              tile_uniforms(tj, tileRect, ts, u);
              IMStageBoxDraw d;
              d.buffer = q.buffer;
              d.quads = q.quads;
              std::memcpy(d.uniforms, &u, sizeof d.uniforms);
              draws.push_back(d);
              drawQuads.push_back(&q);
            }
          }
          p.box.count = uint32_t(draws.size()) - p.box.first;
          passes.push_back(p);
        },
        IMTilingSerial);
  }
  std::vector<IMStageBoxPass> boxPasses;
  if (kind == 1 && !clear && s_box_drawer && all_boxes(quads)) {
    for (const Pass& p : passes) boxPasses.push_back(p.box);
  }
  if (boxPasses.empty() || !s_box_drawer(cmds, nib.gpuTexture(), boxPasses.data(), uint32_t(boxPasses.size()),
                                         draws.data())) {
    for (const Pass& p : passes) {
      gpu_render_desc rd;
      rd.color = p.box.target;
      rd.color_load = p.box.clear ? gpu_load_clear : gpu_load_load;
      rd.color_store = gpu_store_store;
      gpu_encoder enc = gpu_render_begin(cmds, &rd);
      gpu_render_set_scissor(enc, p.scissor[0], p.scissor[1], p.scissor[2], p.scissor[3]);
      if (clear) im_draw_clear(enc, p.scissor[0], p.scissor[1], p.scissor[2], p.scissor[3]);
      for (uint32_t k = p.box.first; k < p.box.first + p.box.count; ++k) {
        const IMStageQuads& q = *drawQuads[k];
        im_stamp_uniforms_s u{};
        std::memcpy(&u, draws[k].uniforms, sizeof draws[k].uniforms);
        for (float& c : u.color) c = 1.0f;
        u.pattern_scale = 1;
        if ((q.options & 3) == 2) im_draw_stamps_color(enc, nib.gpuTexture(), q.buffer, 0, &u, q.quads);
        else if ((q.options & 3) == 0)
          im_draw_dabs(enc, nib.gpuTexture(), q.buffer, q.first, &u, q.quads - q.first, nib.inkedTexels());
        else if ((q.options & 3) == 1 && s_bristle_drawer)
          s_bristle_drawer(enc, nib.gpuTexture(), q.buffer, 0, &u, q.quads);
      }
      gpu_render_end(enc);
      gpu_destroy_encoder(enc);
    }
  }
  if (!given.id) {
    gpu_cmdbuf_commit(cmds);
    gpu_destroy_cmdbuf(cmds);
  }
}
