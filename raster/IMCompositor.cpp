#include "raster/IMCompositor.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <functional>
#include <string_view>
#include <type_traits>

#include "gpu/im.h"
#include "gpu/im_cocoa.h"
#include "platform/base/im_assert.h"
#include "platform/metal/CAMetalLayer.h"
#include "platform/metal/MTLCommandBuffer.h"
#include "platform/metal/MTLTexture.h"
#include "platform/uikit/UIColor.h"
#include "raster/IMLayer.h"
#include "raster/IMSelection.h"
#include "raster/IMStage.h"
#include "raster/IMStageExchange.h"
#include "raster/IMStageVector.h"
#include "raster/IMTiling.h"
#include "raster/SketchLayerTile.h"
#include "raster/im_composite.h"
#include "raster/im_raster_retain.h"

namespace {

// Frames whose command buffer failed, counted on the GPU thread.
std::atomic<uint64_t> failed_presents{0};

gpu_format canvas_format() {
  return im_color_space_is_srgb() ? gpu_format_rgba8unorm_srgb : gpu_format_rgba8unorm;
}

IMLayer* first_layer(uint32_t count, IMLayer* const* layers) {
  for (uint32_t i = 0; i < count; ++i)
    if (layers[i]) return layers[i];
  return nullptr;
}

bool shows(const IMLayer* layer) { return layer && layer->visible() && layer->opacity() != 0; }

// A layer's tile (x, y): shared, or borrowed from the layer (`Tile` a raw
// pointer) where the caller only compares and reads it at once.
template <class Tile>
Tile tile_at(const IMLayer* layer, uint32_t x, uint32_t y) {
  if constexpr (std::is_pointer_v<Tile>) {
    return layer->peekTileX(x, y);
  } else {
    return layer->getTileX(x, y);
  }
}

// The tile of the layer below an "On" layer, or null when there is none.
template <class Tile = std::shared_ptr<SketchLayerTile>>
Tile below_tile(IMLayer* const* layers, uint32_t i, uint32_t x, uint32_t y) {
  if (i == 0 || !layers[i - 1]) return nullptr;
  return tile_at<Tile>(layers[i - 1], x, y);
}

// A layer as the redraw draws it in one tile: its tile (null where only the
// stage lies on it), the stage tile on it, the tile of the layer below that
// an "On" layer is clipped to (it then draws Normal), and the shader blend.
template <class Tile = std::shared_ptr<SketchLayerTile>>
struct DrawnLayer {
  uint32_t index;
  IMLayer* layer;
  Tile tile;
  std::shared_ptr<IMStageTile> stage;
  Tile clip;
  int32_t blend;
};

// Calls fn(DrawnLayer<Tile>&) for each of layers [from, to) that tile (x, y)
// of a redraw draws, bottom-up: shown, with a layer tile or the stage tile
// stageOn(i) gives, and an "On" layer only over a tile of the layer below.
// Stops early when fn returns false; returns whether it ran to the end.
// The redraw and the kept composites' keys both walk the layers through
// here, so that they agree on what is drawn.
template <class Tile = std::shared_ptr<SketchLayerTile>, class StageOn, class Fn>
bool for_each_drawn_layer(IMLayer* const* layers, uint32_t from, uint32_t to, uint32_t x,
                          uint32_t y, StageOn&& stageOn, Fn&& fn) {
  for (uint32_t i = from; i < to; ++i) {
    IMLayer* layer = layers[i];
    if (!shows(layer)) continue;
    DrawnLayer<Tile> d{i, layer, nullptr, stageOn(i), nullptr, 0};
    d.tile = tile_at<Tile>(layer, x, y);
    if (!d.stage && !d.tile) continue;
    d.blend = im_blend_to_shader(layer->blendMode());
    if (d.blend == 17) {
      d.clip = below_tile<Tile>(layers, i, x, y);
      if (!d.clip) continue;
      d.blend = 0;
    }
    if (!fn(d)) return false;
  }
  return true;
}

void color_rgb(const std::shared_ptr<UIColor>& color, float out[3]) {
  CGFloat r = 0, g = 0, b = 0, a = 0;
  if (color) color->getRed(&r, &g, &b, &a);
  out[0] = float(r);
  out[1] = float(g);
  out[2] = float(b);
}

// The part of tile (x, y) (side ts) a redraw of r writes on a canvas of
// `size`: null when none.
CGRect tile_part(CGRect r, uint32_t x, uint32_t y, uint32_t ts, CGSize size) {
  if (CGRectIsNull(r)) return CGRectNull;
  r = CGRectStandardize(r);
  // The intersection of r, the tile and the canvas.
  const double tx = double(x) * ts, ty = double(y) * ts;
  const double x0 = std::max({r.origin.x, tx, 0.0}), y0 = std::max({r.origin.y, ty, 0.0});
  const double x1 = std::min({r.origin.x + r.size.width, tx + ts, double(size.width)});
  const double y1 = std::min({r.origin.y + r.size.height, ty + ts, double(size.height)});
  return x1 <= x0 || y1 <= y0 ? CGRectNull : CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

// The debug group of a tile the redraw draws, "composite tile x, y",
// written directly: a frame names each tile it draws.
struct TileGroupName {
  char text[48];
  TileGroupName(uint32_t x, uint32_t y) {
    constexpr std::string_view kHead = "composite tile ";
    char* at = std::copy(kHead.begin(), kHead.end(), text);
    at = std::to_chars(at, text + kHead.size() + 11, int(x)).ptr;  // 11: the longest int
    *at++ = ',';
    *at++ = ' ';
    at = std::to_chars(at, text + sizeof text - 1, int(y)).ptr;
    *at = '\0';
  }
};

bool is_bgra8(gpu_texture tex) {
  gpu_texture_desc d;
  gpu_texture_get_desc(tex, &d);
  return d.format == gpu_format_rgba8unorm;
}

// The plain layers of a tile (8-bit tile, no stage tile on it) drawn a run at
// a time, each pixel loaded and stored once per run. The canvas starts at
// opaque white: the first run starts there itself, anything drawn before a
// run clears the tile to it first.
class LayerRun {
 public:
  LayerRun(gpu_encoder enc, float x, float y, float side) : _enc(enc), _x(x), _y(y), _side(side) {}

  // Queues a layer; false when the layer must be drawn on its own (the
  // run is then flushed by the caller).
  bool add(gpu_texture tex, gpu_texture clip, int32_t blend, float opacity) {
    if (!tex.id || !is_bgra8(tex) || (clip.id && !is_bgra8(clip))) return false;
    if (blend == im_composite_apply_blend) return false;
    _layers[_count++] = im_composite_layer_s{tex, clip, blend, opacity};
    if (_count == im_composite_max_layers) flush();
    return true;
  }

  // Queues a tile that replaces the pixels below it.
  void addCopy(gpu_texture tex) {
    _layers[_count++] = im_composite_layer_s{tex, gpu_texture{0}, im_composite_apply_blend, 1};
    if (_count == im_composite_max_layers) flush();
  }

  // Whether nothing has been drawn or queued yet: the tile is to start at
  // white.
  bool fresh() const { return _count == 0 && !_painted; }
  // A draw that starts at white itself comes first (after fresh()).
  void paintedOver() { _painted = true; }

  // Draws what is queued; with nothing queued, makes sure the background is
  // there for a draw that follows.
  void flush() {
    static const float white[4] = {1, 1, 1, 1};
    if (_count == 0) {
      if (!_painted) im_draw_quad_solid(_enc, gpu_blend_none, _x, _y, _side, _side, 1, 1, 1, 1);
    } else {
      // A first tile that replaces the pixels needs no background under it.
      const bool replaces = _layers[0].blend == im_composite_apply_blend && !_layers[0].clip.id &&
                            _layers[0].opacity == 1;
      im_composite_layers(_enc, _layers, _count, _painted || replaces ? nullptr : white, _x, _y,
                          _side, _side);
    }
    _painted = true;
    _count = 0;
  }

 private:
  gpu_encoder _enc;
  float _x, _y, _side;
  im_composite_layer_s _layers[im_composite_max_layers];
  uint32_t _count = 0;
  bool _painted = false;
};

}  // namespace

IMCompositor::IMCompositor() { im_raster_retain(); }

IMCompositor::~IMCompositor() {
  _below.clear();
  _stageVector.reset();
  _stage.reset();
  if (_composite.id) gpu_destroy_texture(_composite);
  im_cocoa_release(this);
}

void IMCompositor::resize(CGSize size, uint32_t tileSize) {
  if (size.width == _size.width && size.height == _size.height) return;
  _size = size;
  _below.clear();
  _stageVector.reset();
  _stage = std::make_shared<IMStage>(size, tileSize);
  _stageVector = std::make_shared<IMStageVector>(*_stage);
  if (_composite.id) gpu_destroy_texture(_composite);
  gpu_texture_desc d;
  d.label = "composite";
  d.dims_x = uint32_t(size.width);
  d.dims_y = uint32_t(size.height);
  d.format = canvas_format();
  d.mips = 1;
  d.render_target = true;
  _composite = gpu_create_texture(&d);
  _damage.reset(size);
}

void IMCompositor::trimMemory() {
  _below.clear();
  if (_stage) _stage->trimMemory();
}

void IMCompositor::applyBufferToLayer(IMLayer& layer, int32_t blend,
                                      const std::shared_ptr<UIColor>& color, float opacity) {
  _stageVector->flush();
  IMStageExchange::applyToLayer(*_stage, layer, blend, color, opacity);
}

// ---- redraw ----

void IMCompositor::compositeTile(uint32_t count, IMLayer* const* layers, gpu_encoder enc,
                                 gpu_cmdbuf cmds, uint32_t x, uint32_t y, CGRect r, bool staging,
                                 int32_t accumBlend, const float rgb[3], uint32_t accumLayer,
                                 float accumOpacity, gpu_texture cached, uint32_t from) {
  const uint32_t ts = first_layer(count, layers)->tileSize();
  const float x0 = float(x * ts), y0 = float(y * ts);
  const CGRect scissor = tile_part(r, x, y, ts, _size);
  if (CGRectIsNull(scissor)) return;
  gpu_render_set_scissor(enc, float(scissor.origin.x), float(scissor.origin.y),
                         float(scissor.size.width), float(scissor.size.height));
  LayerRun run(enc, x0, y0, float(ts));
  std::shared_ptr<IMSelection> sel = _stage->selection();
  const bool selecting = sel && sel->active();
  if (cached.id) run.addCopy(cached);
  auto stageOn = [&](uint32_t i) {
    bool isColor = false;
    return staging && i == accumLayer ? _stage->tileAtX(x, y, &isColor) : nullptr;
  };
  // The layers' tiles borrowed: nothing changes a layer while a tile is
  // recorded, and the pass keeps the textures it draws from.
  for_each_drawn_layer<SketchLayerTile*>(layers, cached.id ? from : 0, count, x, y, stageOn,
                                         [&](DrawnLayer<SketchLayerTile*>& d) {
    std::shared_ptr<IMGraphicsBuffer> mask;
    if (selecting && d.stage) {
      mask = sel->maskForTileX(x, y);
      if (!mask) d.stage.reset();
      if (!d.stage && !d.tile) return true;
    }
    for (IMGraphicsBuffer* b : {static_cast<IMGraphicsBuffer*>(d.stage.get()), mask.get()})
      if (b) b->gpuAccessedWith(cmds);
    // Read only: their content versions stay as they are.
    for (SketchLayerTile* b : {d.tile, d.clip})
      if (b) b->gpuReadWith(cmds);
    const gpu_texture layerTex = d.tile ? d.tile->gpuTextureForReading() : gpu_texture{0};
    const gpu_texture clipTex = d.clip ? d.clip->gpuTextureForReading() : gpu_texture{0};
    const float opacity = d.layer->opacity();
    if (!d.stage && run.add(layerTex, clipTex, d.blend, opacity)) return true;
    // A stage drawn first starts at white itself, with no white quad under it.
    const bool ontoWhite = d.stage && run.fresh() && canvas_format() == gpu_format_rgba8unorm;
    if (ontoWhite) {
      run.paintedOver();
    } else {
      run.flush();
    }
    gpu_encoder_debug_push_text(enc, TileGroupName(x, y).text);
    im_composite_stage(enc, layerTex, clipTex, d.blend,
                       d.stage ? d.stage->gpuTexture() : gpu_texture{0},
                       mask ? mask->gpuTexture() : gpu_texture{0}, accumBlend,
                       _stage->linearBlend() ? 1 : 0, opacity,
                       _stage->layerShadowing() ? 1.0f : 0.0f, _stage->viscosity(), x0, y0,
                       float(ts), float(ts), rgb[0] * accumOpacity, rgb[1] * accumOpacity,
                       rgb[2] * accumOpacity, accumOpacity, ontoWhite);
    gpu_encoder_debug_pop(enc);
    return true;
  });
  run.flush();
}

bool IMCompositor::update(uint32_t count, IMLayer* const* layers, CGRect rect,
                          int32_t accumBlend, const std::shared_ptr<UIColor>& accumColor,
                          uint32_t accumLayer, float accumOpacity, gpu_cmdbuf cmds) {
  const CGRect r = CGRectIntegral(rect);
  _stageVector->flushWithCmds(cmds);
  IMLayer* first = first_layer(count, layers);
  if (!first || CGRectIsNull(r) || CGRectIsEmpty(r)) return true;
  const uint32_t ts = first->tileSize();
  const uint32_t xTiles = uint32_t(first->xTiles()), yTiles = uint32_t(first->yTiles());
  const bool staging = accumOpacity > 0 && !CGRectIsNull(_stage->bufferRect());
  // Without the stage every layer is plain: the kept composite holds them all.
  const uint32_t below = cachedBelow(count, staging ? accumLayer : count, r, ts);
  _keptTiles.clear();
  const size_t tiles = below ? prepareBelow(layers, below, r, ts, xTiles, yTiles, cmds) : 0;
  // Where the kept composite holds every layer drawn, it is the tile; where
  // the canvas texture holds it already, copying it again writes the bytes
  // that are there.
  const bool allKept = below >= count && _keptTiles.size() == tiles;
  if (allKept && holdsKept()) return true;
  _damage.add(r);
  _copied.clear();
  _copiedBy.reset();
  const bool copies = below >= count && copyKept(ts, cmds);
  if (copies && allKept) {
    _copied = _keptTiles;
    _copiedSerial = _damage.serial();
    _copiedDraws = _belowDraws;
    _copiedBy = gpu_cmdbuf_get_native(cmds);
    return true;
  }
  float rgb[3];
  color_rgb(accumColor, rgb);
  gpu_encoder enc = {0};
  // Passed by reference below: the walk's function holds no copy of the closure.
  auto drawTile = [&](uint32_t x, uint32_t y) {
    gpu_texture tex = {0};
    for (const KeptTile& k : _keptTiles)
      if (k.x == x && k.y == y) tex = k.texture;
    if (copies && tex.id) return;
    if (CGRectIsNull(tile_part(r, x, y, ts, _size))) return;
    if (!enc.id) {
      gpu_render_desc rd;
      rd.label = "composite";
      rd.color = _composite;
      rd.color_load = gpu_load_load;
      rd.color_store = gpu_store_store;
      rd.clear_color[0] = rd.clear_color[1] = rd.clear_color[2] = rd.clear_color[3] = 1;
      enc = gpu_render_begin(cmds, &rd);
    }
    compositeTile(count, layers, enc, cmds, x, y, r, staging, accumBlend, rgb, accumLayer,
                  accumOpacity, tex, below);
  };
  IMTiling::forEachTileInRect(r, ts, xTiles, yTiles, std::ref(drawTile), IMTilingSerial);
  if (enc.id) {
    gpu_render_end(enc);
    gpu_destroy_encoder(enc);
  }
  return true;
}

void IMCompositor::update(uint32_t count, IMLayer* const* layers, std::span<const CGRect> parts,
                          int32_t accumBlend, const std::shared_ptr<UIColor>& accumColor, uint32_t accumLayer,
                          float accumOpacity, gpu_cmdbuf cmds) {
  _damage.beginGroup();
  for (const CGRect& part : parts)
    update(count, layers, part, accumBlend, accumColor, accumLayer, accumOpacity, cmds);
  _damage.endGroup();
}

bool IMCompositor::copyKept(uint32_t tileSize, gpu_cmdbuf cmds) {
  // The layer run copies a kept tile's bytes where each pixel takes one
  // texel (power-of-two tiles): a copy of the rectangle gives the same.
  if (_keptTiles.empty() || (tileSize & (tileSize - 1)) != 0) return false;
  _keptCopies.clear();
  for (const KeptTile& k : _keptTiles) {
    const int32_t px = int32_t(k.part.origin.x), py = int32_t(k.part.origin.y);
    _keptCopies.push_back(gpu_rect_copy{k.texture, px - int32_t(k.x * tileSize), py - int32_t(k.y * tileSize), px,
                                        py, int32_t(k.part.size.width), int32_t(k.part.size.height)});
  }
  gpu_blit_rects(cmds, _composite, _keptCopies.data(), _keptCopies.size());
  return true;
}

bool IMCompositor::holdsKept() {
  if (_keptTiles.empty() || !_copiedBy || _damage.serial() != _copiedSerial || _belowDraws != _copiedDraws)
    return false;
  if (_copiedBy->status() != MTLCommandBufferStatusCompleted) return false;
  for (const KeptTile& k : _keptTiles) {
    const auto held = std::find_if(_copied.begin(), _copied.end(), [&k](const KeptTile& c) {
      // Parts are whole pixels, standardized, never null.
      return c.x == k.x && c.y == k.y && c.texture.id == k.texture.id &&
             c.part.origin.x <= k.part.origin.x && c.part.origin.y <= k.part.origin.y &&
             c.part.origin.x + c.part.size.width >= k.part.origin.x + k.part.size.width &&
             c.part.origin.y + c.part.size.height >= k.part.origin.y + k.part.size.height;
    });
    if (held == _copied.end()) return false;
  }
  return true;
}

// ---- composites of the layers below ----

namespace {
// Redraws of up to this many pixels take the layers below the active one
// from the cache; larger ones draw every layer as before.
constexpr double kCachedRedrawPixels = 256.0 * 256.0;
}  // namespace

uint32_t IMCompositor::cachedBelow(uint32_t count, uint32_t accumLayer, CGRect r,
                                   uint32_t tileSize) const {
  // Only where every layer reaches the canvas as bytes: elsewhere a run of
  // layers keeps its colour in floats from one layer to the next.
  if (canvas_format() != gpu_format_rgba8unorm || !IMCompositeCache::fits(tileSize)) return 0;
  if (double(r.size.width) * double(r.size.height) > kCachedRedrawPixels) return 0;
  return std::min(accumLayer, count);
}

IMCompositor::BelowKey IMCompositor::belowKey(IMLayer* const* layers, uint32_t below, uint32_t x,
                                              uint32_t y, gpu_cmdbuf cmds,
                                              const IMCompositeCache::Key* kept,
                                              IMCompositeCache::Key* key) const {
  // The layers compositeTile draws for them (the stage lies on none of
  // them: `below` stops at the layer it is on), compared with the kept key
  // in place; the key is built only from where they differ.
  auto noStage = [](uint32_t) { return std::shared_ptr<IMStageTile>(); };
  if (kept && kept->size() >= 2) {
    // Most redraws find the layers as the kept key has them: compared
    // first, tile by tile, without taking a reference to any.
    size_t at = 0;
    const bool held = for_each_drawn_layer<SketchLayerTile*>(
        layers, 0, below, x, y, noStage, [&](DrawnLayer<SketchLayerTile*>& d) {
          if (at == kept->size()) return false;
          const IMCompositeCache::Part& k = (*kept)[at++];
          return k.tile.get() == d.tile && k.clip.get() == d.clip &&
                 k.tileVersion == d.tile->contentVersion() &&
                 k.clipVersion == (d.clip ? d.clip->contentVersion() : 0) && k.blend == d.blend &&
                 k.opacity == d.layer->opacity();
        });
    if (held && at == kept->size()) return BelowKey::Kept;
  }
  size_t parts = 0;
  bool same = kept != nullptr;
  auto differ = [&] {
    if (same) key->assign(kept->begin(), kept->begin() + std::ptrdiff_t(parts));
    same = false;
  };
  const bool cacheable = for_each_drawn_layer(layers, 0, below, x, y, noStage, [&](DrawnLayer<>& d) {
    const std::shared_ptr<SketchLayerTile>& tile = d.tile;
    const std::shared_ptr<SketchLayerTile>& clip = d.clip;
    const IMCompositeCache::Part part{nullptr, nullptr, tile->contentVersion(),
                                      clip ? clip->contentVersion() : 0, d.blend,
                                      d.layer->opacity()};
    if (same && parts < kept->size()) {
      // The kept part passed the tests below when it was made, and its
      // tiles' versions say nothing has been recorded writing them since:
      // a tile keeps its texture's format, and a command buffer recorded
      // as writing one moves its version.
      const IMCompositeCache::Part& k = (*kept)[parts];
      if (k.tile == tile && k.clip == clip && k.tileVersion == part.tileVersion &&
          k.clipVersion == part.clipVersion && k.blend == part.blend && k.opacity == part.opacity) {
        ++parts;
        return true;
      }
    }
    if (d.blend == im_composite_apply_blend || !is_bgra8(tile->gpuTextureForReading())) return false;
    if (clip && !is_bgra8(clip->gpuTextureForReading())) return false;
    // Work recorded but not committed yet runs after this redraw's.
    if (tile->usedByUncommittedOtherThan(cmds) || (clip && clip->usedByUncommittedOtherThan(cmds)))
      return false;
    differ();
    key->push_back(part);
    key->back().tile = tile;
    key->back().clip = clip;
    ++parts;
    return true;
  });
  if (!cacheable || parts < 2) return BelowKey::None;
  if (same && parts == kept->size()) return BelowKey::Kept;
  differ();
  return BelowKey::New;
}

void IMCompositor::drawBelow(const IMCompositeCache::Entry& entry, CGRect inTile, uint32_t tileSize,
                             gpu_cmdbuf cmds) {
  gpu_render_desc rd;
  rd.label = "composite below";
  rd.color = entry.texture;
  rd.color_load = gpu_load_load;
  rd.color_store = gpu_store_store;
  gpu_encoder enc = gpu_render_begin(cmds, &rd);
  gpu_render_set_scissor(enc, float(inTile.origin.x), float(inTile.origin.y),
                         float(inTile.size.width), float(inTile.size.height));
  LayerRun run(enc, 0, 0, float(tileSize));
  for (const IMCompositeCache::Part& p : entry.key) {
    p.tile->gpuReadWith(cmds);
    if (p.clip) p.clip->gpuReadWith(cmds);
    const bool queued = run.add(p.tile->gpuTextureForReading(),
                                p.clip ? p.clip->gpuTextureForReading() : gpu_texture{0}, p.blend,
                                p.opacity);
    IM_ASSERT(queued);
  }
  run.flush();
  gpu_render_end(enc);
  gpu_destroy_encoder(enc);
}

size_t IMCompositor::prepareBelow(IMLayer* const* layers, uint32_t below, CGRect r, uint32_t tileSize,
                                  uint32_t xTiles, uint32_t yTiles, gpu_cmdbuf cmds) {
  if (_belowFailed->exchange(false)) _below.clear();
  _below.beginRedraw();
  bool drawn = false;
  size_t tiles = 0;
  auto keptTile = [&](uint32_t x, uint32_t y) {
    const CGRect tile = CGRectMake(x * tileSize, y * tileSize, tileSize, tileSize);
    const CGRect scissor = tile_part(r, x, y, tileSize, _size);
    if (CGRectIsNull(scissor)) return;
    ++tiles;
    IMCompositeCache::Key key;
    const BelowKey found = belowKey(layers, below, x, y, cmds, _below.keyAt(x, y), &key);
    if (found == BelowKey::None) return;
    IMCompositeCache::Entry* entry =
        _below.entryFor(x, y, found == BelowKey::New ? &key : nullptr, tileSize, canvas_format());
    if (!entry) return;
    const uint64_t need = IMCompositeCache::blocksOf(
        CGRectOffset(scissor, -tile.origin.x, -tile.origin.y), tileSize);
    if ((entry->valid & need) != need) {
      drawBelow(*entry, IMCompositeCache::rectOfBlocks(need, tileSize), tileSize, cmds);
      entry->valid |= need;
      drawn = true;
    }
    _keptTiles.push_back(KeptTile{x, y, entry->texture, scissor});
  };
  // By reference: the walk's function holds no copy of the closure.
  IMTiling::forEachTileInRect(r, tileSize, xTiles, yTiles, std::ref(keptTile), IMTilingSerial);
  if (drawn) {
    ++_belowDraws;
    const std::shared_ptr<std::atomic<bool>> failed = _belowFailed;
    gpu_cmdbuf_get_native(cmds)->addCompletedHandler([failed](MTLCommandBuffer& cb) {
      if (cb.status() == MTLCommandBufferStatusError) failed->store(true);
    });
  }
  return tiles;
}

// ---- present ----

void IMCompositor::presentRegion(const std::shared_ptr<CAMetalDrawable>& drawable, bool covers,
                                 CGRect* changed) {
  const CGRect whole = CGRectMake(0, 0, _size.width, _size.height);
  const uint64_t failures = failed_presents.load(std::memory_order_relaxed);
  if (failures != _presentFailures) {
    _presentFailures = failures;
    _damage.forgetCopies();
  }
  // The same layer, alive: compared by owner, without taking a reference.
  const std::weak_ptr<CAMetalLayer>& layer = drawable->weakLayer();
  const bool sameLayer =
      !layer.expired() && !layer.owner_before(_presentedLayer) && !_presentedLayer.owner_before(layer);
  *changed = covers && sameLayer ? _damage.since(_presentedSerial) : whole;
  if (!sameLayer) _presentedLayer = layer;
  _presentedSerial = _damage.serial();
  if (!covers) {
    _damage.forgetCopies();
    _presentParts.assign(1, whole);
    return;
  }
  _damage.stalePartsFor(drawable->texture(), _presentParts);
  _damage.markCurrent(drawable->texture());
}

void IMCompositor::presentToDrawable(const std::shared_ptr<CAMetalDrawable>& drawable,
                                     gpu_cmdbuf cmds) {
  if (!drawable) im_assert_fail("drawable != nil", __func__, __FILE__, __LINE__);
  const std::shared_ptr<MTLTexture>& texture = drawable->texture();
  if (!texture) im_assert_fail("drawable.texture != nil", __func__, __FILE__, __LINE__);
  // The canvas texture covers a drawable of its size: nothing to clear, and
  // only what the drawable lacks to draw.
  const bool covers = texture->width() == size_t(_size.width) && texture->height() == size_t(_size.height);
  CGRect changed = CGRectNull;
  presentRegion(drawable, covers, &changed);
  drawable->setChangedRegion(CGRectIsNull(changed) ? MTLRegion{}
                                                   : MTLRegionMake2D(size_t(changed.origin.x), size_t(changed.origin.y),
                                                                     size_t(changed.size.width),
                                                                     size_t(changed.size.height)));
  // Of the canvas texture's own format, the parts are its bytes: copied.
  if (!covers || !im_copy_texture_parts_onto(cmds, "present", _composite, texture, _presentParts)) {
    for (const CGRect& part : _presentParts) {
      const float rect[4] = {float(part.origin.x), float(part.origin.y), float(part.size.width),
                             float(part.size.height)};
      im_draw_texture_onto(cmds, "present", _composite, texture, canvas_format(), !covers, covers ? rect : nullptr);
    }
  }
  // Counted for every compositor (a handler holding nothing needs no
  // allocation): another's failure only costs this one a whole copy.
  gpu_cmdbuf_get_native(cmds)->addCompletedHandler([](MTLCommandBuffer& cb) {
    if (cb.status() == MTLCommandBufferStatusError) failed_presents.fetch_add(1, std::memory_order_relaxed);
  });
  gpu_cmdbuf_present(cmds, drawable);
}

// ---- flatten ----

void IMCompositor::composite(uint32_t count, IMLayer* const* layers, IMLayer& toLayer,
                             const std::shared_ptr<UIColor>& matte) {
  IMLayer* first = first_layer(count, layers);
  if (!first) return;
  gpu_cmdbuf cmds = gpu_cmdbuf_begin("composite to layer");
  const uint32_t ts = first->tileSize();
  CGFloat m[4] = {0, 0, 0, 0};
  if (matte) matte->getRed(&m[0], &m[1], &m[2], &m[3]);
  IMTiling::forEachTileInRect(CGRectMake(0, 0, first->size().width, first->size().height), ts,
                              uint32_t(first->xTiles()), uint32_t(first->yTiles()),
                              [&](uint32_t x, uint32_t y) {
    // An "On" layer at the bottom is clipped to the target's own pixels,
    // read from a copy taken before the pass overwrites them.
    std::shared_ptr<IMGraphicsBuffer> own;
    if (count > 0 && shows(layers[0]) && im_blend_to_shader(layers[0]->blendMode()) == 17) {
      if (std::shared_ptr<SketchLayerTile> existing = toLayer.getTileX(x, y)) {
        own = std::make_shared<IMGraphicsBuffer>(CGSizeMake(ts, ts), 0);
        im_copy_texture(cmds, existing->gpuTexture(), own->gpuTexture());
        own->gpuAccessedWith(cmds);
      }
    }
    std::shared_ptr<SketchLayerTile> target = toLayer.getOrCreateTileX(x, y);
    target->gpuAccessedWith(cmds);
    gpu_render_desc rd;
    rd.color = target->gpuTexture();
    rd.color_load = (toLayer.visible() && !matte) ? gpu_load_load : gpu_load_clear;
    for (int k = 0; k < 4; ++k) rd.clear_color[k] = float(m[k]);
    rd.color_store = gpu_store_store;
    gpu_encoder enc = gpu_render_begin(cmds, &rd);
    gpu_encoder_debug_push(enc, "composite layer tile %d, %d", int(x), int(y));
    for (uint32_t i = 0; i < count; ++i) {
      IMLayer* layer = layers[i];
      if (!shows(layer)) continue;
      std::shared_ptr<SketchLayerTile> tile = layer->getTileX(x, y);
      if (!tile) continue;
      int32_t blend = im_blend_to_shader(layer->blendMode());
      std::shared_ptr<IMGraphicsBuffer> below;
      if (blend == 17) {
        below = i == 0 ? own : below_tile(layers, i, x, y);
        if (!below) continue;
        blend = 0;
      }
      tile->gpuAccessedWith(cmds);
      if (below) below->gpuAccessedWith(cmds);
      im_composite_layer(enc, tile->gpuTexture(), below ? below->gpuTexture() : gpu_texture{0},
                         blend, layer->opacity(), 0, 0, float(ts), float(ts));
    }
    gpu_encoder_debug_pop(enc);
    gpu_render_end(enc);
    gpu_destroy_encoder(enc);
    toLayer.dirtyTileX(x, y);
  }, IMTilingSerial);
  gpu_cmdbuf_commit(cmds);
  gpu_destroy_cmdbuf(cmds);
}

// ---- sampling ----

std::shared_ptr<UIColor> IMCompositor::sampleColorAt(CGPoint point) const {
  const float fx = std::floor(float(point.x)), fy = std::floor(float(point.y));
  const uint32_t x = uint32_t(std::clamp(fx, 0.0f, float(_size.width) - 1));
  const uint32_t y = uint32_t(std::clamp(fy, 0.0f, float(_size.height) - 1));
  uint8_t bgra[4] = {0, 0, 0, 0};
  gpu_texture_read_rect(_composite, x, y, 1, 1, bgra);
  if (bgra[3] == 0) return UIColor::colorWithRed(1, 1, 1, 1);
  const float a = bgra[3] / 255.0f;
  auto channel = [a](uint8_t c) { return std::min((c / 255.0f) / a, 1.0f); };
  return UIColor::colorWithRed(channel(bgra[2]), channel(bgra[1]), channel(bgra[0]), 1);
}
