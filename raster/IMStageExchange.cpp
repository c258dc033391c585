/*
 * Moves pixels between a stage, a layer and a separate pixel buffer by recording GPU passes.
 * Applying a stage to a layer flushes the queued stamps, lists the tiles that hold paint, then
 * copies each layer tile's old pixels aside and composites the stage tile over them, all on a
 * command buffer it commits itself. The two buffer transfers record on the caller's command buffer
 * and leave flushing and committing to the caller. Stage, layer and selection mask tiles are
 * paired by index, so their grids must match.
 */
#include "raster/IMStageExchange.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "gpu/im.h"
#include "platform/uikit/UIColor.h"
#include "raster/IMGraphicsBuffer.h"
#include "raster/IMLayer.h"
#include "raster/IMSelection.h"
#include "raster/IMStage.h"
#include "raster/IMTiling.h"
#include "raster/SketchLayerTile.h"
#include "raster/im_composite.h"

namespace {

// Returns null for an inactive selection too, so callers need only one test to know whether
// drawing is clipped.
std::shared_ptr<IMSelection> active_selection(const IMStage& stage) {
  std::shared_ptr<IMSelection> sel = stage.selection();
  return sel && sel->active() ? sel : nullptr;
}

// Whether stage tile (x, y) is merged into the layer, with its selection
// mask (when a selection is active) in *mask.
std::shared_ptr<IMStageTile> tile_to_apply(IMStage& stage, uint32_t x, uint32_t y,
                                           std::shared_ptr<IMGraphicsBuffer>* mask) {
  std::shared_ptr<IMStageTile> tile = stage.getTileX(x, y, false, false, false);
  // A blank tile may still be allocated, but its pixels are not to be read, so it counts as no
  // tile.
  if (!tile || tile->_blank) return nullptr;
  if (std::shared_ptr<IMSelection> sel = active_selection(stage)) {
    *mask = sel->maskForTileX(x, y);
    // Under an active selection, a tile without a mask has nothing to merge. Without one, `*mask`
    // stays null, which later means unclipped.
    if (!*mask) return nullptr;
  }
  return tile;
}

// Holds shared references, so the tile and mask outlive the listing step until their passes are
// recorded.
struct apply_job {
  uint32_t x, y;
  std::shared_ptr<IMStageTile> tile;
  std::shared_ptr<IMGraphicsBuffer> mask;
  CGRect area;  // tile pixels the stage may change; the rest of the layer tile stays as it is
};

// The part of a stage tile that an apply merges: where it was painted, or
// all of it when it stands in for the layer's own pixels.
CGRect apply_area(const IMStage& stage, const IMStageTile& tile) {
  // A shadowing tile carries a copy of the layer's pixels, which the painted rectangle need not
  // cover, so the whole tile is merged.
  if (stage.layerShadowing()) return CGRectMake(0, 0, tile.size().width, tile.size().height);
  return tile.paintedRect();
}

// Source and destination use the same coordinates, so a scratch pixel lines up with the layer
// pixel it came from. The area is in whole tile pixels, so the integer casts drop nothing.
void copy_area(gpu_cmdbuf cmds, gpu_texture from, gpu_texture to, CGRect area) {
  gpu_encoder enc = gpu_blit_begin(cmds);
  const auto x = int32_t(area.origin.x), y = int32_t(area.origin.y);
  gpu_blit_rect(enc, from, to, x, y, x, y, int32_t(area.size.width), int32_t(area.size.height));
  gpu_blit_end(enc);
  gpu_destroy_encoder(enc);
}

// Merges a stage tile into its layer tile within the job's area: the layer
// tile's old content there (copied into `scratch` beforehand) composited
// with the stage tile.
void apply_tile(IMStage& stage, IMLayer& layer, gpu_cmdbuf cmds, IMGraphicsBuffer& scratch,
                const apply_job& job, int32_t blend, const float rgb[3], float opacity) {
  std::shared_ptr<SketchLayerTile> layerTile = layer.getOrCreateTileX(job.x, job.y);
  gpu_render_desc rd;
  char label[64];
  snprintf(label, sizeof label, "apply tile %u,%u", job.x, job.y);
  rd.label = label;
  rd.color = layerTile->gpuTexture();
  // Loading keeps the layer pixels outside the scissor, which this pass never draws.
  rd.color_load = gpu_load_load;
  rd.color_store = gpu_store_store;
  gpu_encoder enc = gpu_render_begin(cmds, &rd);
  // The scissor must match the copied area: elsewhere the scratch buffer holds whatever its last
  // use left there.
  gpu_render_set_scissor(enc, float(job.area.origin.x), float(job.area.origin.y),
                         float(job.area.size.width), float(job.area.size.height));
  const CGSize ts = layerTile->size();
  // The old content is read from scratch because the layer tile is the render target here. The
  // colour goes in multiplied by opacity: (1, 0.5, 0) at opacity 0.5 is passed as (0.5, 0.25, 0,
  // 0.5).
  im_composite_stage(enc, scratch.gpuTexture(), gpu_texture{0}, im_composite_apply_blend,
                     job.tile->gpuTexture(), job.mask ? job.mask->gpuTexture() : gpu_texture{0}, blend,
                     stage.linearBlend() ? 1 : 0, 1.0f, stage.layerShadowing() ? 1.0f : 0.0f,
                     stage.viscosity(), 0, 0, float(ts.width), float(ts.height), rgb[0] * opacity,
                     rgb[1] * opacity, rgb[2] * opacity, opacity);
  gpu_render_end(enc);
  gpu_destroy_encoder(enc);
  if (job.mask) job.mask->gpuAccessedWith(cmds);
  job.tile->gpuAccessedWith(cmds);
  layerTile->gpuAccessedWith(cmds);
  scratch.gpuAccessedWith(cmds);
}

// Scratch copies in use at once: the copies of a group of tiles, then
// their composites, so that the GPU may run each group's passes side by side.
constexpr size_t k_apply_group = 8;

std::vector<apply_job> apply_jobs(IMStage& stage, const IMLayer& layer) {
  std::vector<apply_job> jobs;
  for (int32_t y = 0; y < layer.yTiles(); ++y)
    for (int32_t x = 0; x < layer.xTiles(); ++x) {
      apply_job job{uint32_t(x), uint32_t(y), nullptr, nullptr, CGRectNull};
      job.tile = tile_to_apply(stage, job.x, job.y, &job.mask);
      if (!job.tile) continue;
      job.area = apply_area(stage, *job.tile);
      // A tile with an empty area is dropped here, so no empty copy or scissor is recorded.
      if (!CGRectIsEmpty(job.area)) jobs.push_back(std::move(job));
    }
  return jobs;
}

}  // namespace

void IMStageExchange::applyToLayer(IMStage& stage, IMLayer& layer, int32_t blend,
                                   const std::shared_ptr<UIColor>& color, float opacity) {
  gpu_cmdbuf cmds = gpu_cmdbuf_begin("apply");
  // Must come before the jobs are listed, since queued stamps can still create tiles and widen
  // their painted areas.
  stage.flushWithCmds(cmds);
  const uint32_t ts = layer.tileSize();
  CGFloat r = 0, g = 0, b = 0, a = 0;
  if (color) color->getRed(&r, &g, &b, &a);
  // With no colour given, the components stay 0, which is black.
  const float rgb[3] = {float(r), float(g), float(b)};
  const std::vector<apply_job> jobs = apply_jobs(stage, layer);
  std::vector<std::shared_ptr<IMGraphicsBuffer>> scratch;
  // One scratch buffer per tile of the largest group: 3 jobs take 3 buffers, 20 jobs take 8, and
  // no jobs take none.
  while (scratch.size() < std::min(jobs.size(), k_apply_group))
    scratch.push_back(IMGraphicsBuffer::poolGetBufferWithSize(CGSizeMake(ts, ts), 0));
  // With 20 jobs the groups are 8, 8 and 4. A group's composites must be recorded before the next
  // group's copies, which overwrite the same scratch buffers.
  for (size_t first = 0; first < jobs.size(); first += k_apply_group) {
    size_t n = std::min(k_apply_group, jobs.size() - first);
    for (size_t i = 0; i < n; ++i) {
      const apply_job& job = jobs[first + i];
      copy_area(cmds, layer.getOrCreateTileX(job.x, job.y)->gpuTexture(), scratch[i]->gpuTexture(), job.area);
      layer.dirtyTileX(job.x, job.y);
    }
    for (size_t i = 0; i < n; ++i) apply_tile(stage, layer, cmds, *scratch[i], jobs[first + i], blend, rgb, opacity);
  }
  gpu_cmdbuf_commit(cmds);
  gpu_destroy_cmdbuf(cmds);
  for (std::shared_ptr<IMGraphicsBuffer>& b : scratch) IMGraphicsBuffer::poolPutBuffer(std::move(b));
  // Linear blending lasts for one apply. The reset has to follow the loop, because each composite
  // reads the flag.
  stage.setLinearBlend(false);
}

// Draws the layer's pixels under `rect` into the buffer, scaled to fit its width. The same scale
// serves both axes, so buffer and rectangle need equal proportions, and `rect` must have a width
// above zero.
void IMStageExchange::colorBufferLoadFromLayer(IMStage& stage, IMGraphicsBuffer& buffer,
                                               IMLayer& layer, CGRect rect, float alpha,
                                               gpu_cmdbuf cmds) {
  // Zero alpha leaves the buffer exactly as it was, without even clearing it.
  if (alpha == 0) return;
  // Buffer pixels per canvas pixel: a 100-pixel buffer for a 200-pixel rectangle gives 0.5. With
  // 256-pixel tiles and the rectangle starting at x = 300, tile 1 lands at 0.5 × (256 − 300) = −22
  // and is 128 wide.
  const double s = buffer.size().width / rect.size.width;
  gpu_render_desc rd;
  rd.color = buffer.gpuTexture();
  // At full alpha nothing of the old content should remain, so it is cleared; below that it is
  // kept for the blend.
  rd.color_load = alpha == 1 ? gpu_load_clear : gpu_load_load;
  rd.color_store = gpu_store_store;
  gpu_encoder enc = gpu_render_begin(cmds, &rd);
  const uint32_t ts = layer.tileSize();
  // All tiles are drawn through the one open encoder, so they have to be visited one after
  // another.
  IMTiling::forEachTileInRect(rect, ts, uint32_t(layer.xTiles()), uint32_t(layer.yTiles()),
                              [&](uint32_t x, uint32_t y) {
    std::shared_ptr<IMGraphicsBuffer> source = layer.getTileX(x, y);
    // While shadowing, the stage's copy holds the stroke so far, so it replaces the layer's tile
    // where one exists.
    if (stage.layerShadowing()) {
      if (std::shared_ptr<IMStageTile> shadow = stage.getTileX(x, y, false, false, false))
        source = shadow;
    }
    gpu_encoder_debug_push(enc, "Load (%f,%f, %f,%f) alpha(%f) from layer", rect.origin.x,
                           rect.origin.y, rect.size.width, rect.size.height, double(alpha));
    im_tex_lerp_to(enc, source ? source->gpuTexture() : gpu_texture{0}, gpu_texture{0},
                   gpu_texture{0}, false, float(s * (x * double(ts) - rect.origin.x)),
                   float(s * (y * double(ts) - rect.origin.y)), float(s * ts), float(s * ts), alpha);
    gpu_encoder_debug_pop(enc);
    if (source) source->gpuAccessedWith(cmds);
  }, IMTilingSerial);
  gpu_render_end(enc);
  gpu_destroy_encoder(enc);
  buffer.gpuAccessedWith(cmds);
}

// Draws the buffer into each layer tile that `rect` touches, one render pass per tile, at one
// buffer placement per canvas rectangle. It reads the stage's tiles but does not change them.
void IMStageExchange::colorBufferPutToLayer(IMStage& stage, IMGraphicsBuffer& buffer,
                                            IMLayer& layer, CGRect rect, bool masked, float alpha,
                                            int32_t blend, gpu_cmdbuf cmds) {
  const CGRect canvas = CGRectMake(0, 0, layer.size().width, layer.size().height);
  if (!CGRectIntersectsRect(rect, canvas)) return;
  const uint32_t ts = layer.tileSize();
  std::shared_ptr<IMSelection> sel = stage.selection();
  IMTiling::forEachTileInRect(rect, ts, uint32_t(layer.xTiles()), uint32_t(layer.yTiles()),
                              [&](uint32_t x, uint32_t y) {
    std::shared_ptr<IMStageTile> stageTile = stage.getTileX(x, y, false, false, false);
    // When masked, the stage tile limits what is written, so without one the layer tile is neither
    // created nor dirtied.
    if (masked && !stageTile) return;
    std::shared_ptr<IMGraphicsBuffer> mask = sel ? sel->maskForTileX(x, y) : nullptr;
    // Only an active selection can rule a tile out; an inactive one still passes on any mask it
    // returns.
    if (sel && sel->active() && !mask) return;
    std::shared_ptr<SketchLayerTile> layerTile = layer.getOrCreateTileX(x, y);
    gpu_render_desc rd;
    rd.color = layerTile->gpuTexture();
    rd.color_load = gpu_load_load;
    rd.color_store = gpu_store_store;
    gpu_encoder enc = gpu_render_begin(cmds, &rd);
    gpu_encoder_debug_push(enc, "Put to layer (%f, %f, %f, %f)", rect.origin.x, rect.origin.y,
                           rect.size.width, rect.size.height);
    // Blend 16 passes no source texture and 17 sets the flag; other values do neither. The
    // rectangle is placed in tile pixels: starting at x = 300 with 256-pixel tiles, it sits at 44
    // in tile 1 and at −212 in tile 2.
    im_tex_lerp_to(enc, blend == 16 ? gpu_texture{0} : buffer.gpuTexture(),
                   stageTile ? stageTile->gpuTexture() : gpu_texture{0},
                   mask ? mask->gpuTexture() : gpu_texture{0}, blend == 17,
                   float(rect.origin.x - x * double(ts)), float(rect.origin.y - y * double(ts)),
                   float(rect.size.width), float(rect.size.height), alpha);
    gpu_encoder_debug_pop(enc);
    gpu_render_end(enc);
    gpu_destroy_encoder(enc);
    layerTile->gpuAccessedWith(cmds);
    if (stageTile) stageTile->gpuAccessedWith(cmds);
    if (mask) mask->gpuAccessedWith(cmds);
    buffer.gpuAccessedWith(cmds);
    layer.dirtyTileX(x, y);
  }, IMTilingSerial);
}
