#include "raster/IMStage.h"

#include <cmath>
#include <cstring>
#include <functional>

#include "gpu/im.h"
#include "gpu/im_cocoa.h"
#include "platform/base/im_assert.h"
#include "raster/IMLayer.h"
#include "raster/IMSelection.h"
#include "raster/SketchLayerTile.h"
#include "raster/IMTexture.h"
#include "raster/IMTiling.h"
#include "raster/im_raster_retain.h"

namespace {

// The vertex queues get their room on the first stamp queued: a stage that
// never stamps (vector drawing) never touches their pages.
template <class Vertex>
void sized_queue(std::vector<Vertex>& queue) {
  if (queue.empty()) queue.resize(IMStage::kQueueVertices);
}

std::map<uint32_t, std::unique_ptr<BufferStamp>>& s_stamps() {
  static std::map<uint32_t, std::unique_ptr<BufferStamp>> stamps;
  return stamps;
}
int s_stageCount = 0;
uint32_t s_lastStampId = 0;

constexpr uint32_t kVbBytes = 1048576;

BufferStamp* find_stamp(uint32_t id) {
  auto it = s_stamps().find(id);
  return it == s_stamps().end() ? nullptr : it->second.get();
}

CGRect quad_box(const float (&xs)[4], const float (&ys)[4]) {
  float x0 = std::fmin(std::fmin(xs[0], xs[1]), std::fmin(xs[2], xs[3]));
  float x1 = std::fmax(std::fmax(xs[0], xs[1]), std::fmax(xs[2], xs[3]));
  float y0 = std::fmin(std::fmin(ys[0], ys[1]), std::fmin(ys[2], ys[3]));
  float y1 = std::fmax(std::fmax(ys[0], ys[1]), std::fmax(ys[2], ys[3]));
  return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

CGRect union_of(CGRect a, CGRect b) { return CGRectIsNull(a) ? b : CGRectUnion(a, b); }

gpu_texture make_msaa(gpu_format format, uint32_t side) {
  gpu_texture_desc d;
  d.label = "stage msaa";
  d.dims_x = d.dims_y = side;
  d.format = format;
  d.memoryless = true;
  d.mips = 1;
  d.render_target = true;
  d.type = gpu_tex_type_2d_multisample;
  return gpu_create_texture(&d);
}

// The quad's corners: local corners (-,-), (+,-), (+,+), (-,+) rotated,
// signed for mirroring and moved to p.
void quad_corners(float px, float py, float hw, float hh, float sx, float sy, float c, float s,
                  float (&xs)[4], float (&ys)[4]) {
  const float lx[4] = {-hw, hw, hw, -hw}, ly[4] = {-hh, -hh, hh, hh};
  for (int k = 0; k < 4; ++k) {
    xs[k] = px + sx * (lx[k] * c - ly[k] * s);
    ys[k] = py + sy * (lx[k] * s + ly[k] * c);
  }
}

constexpr float k_corner_u[4] = {0, 1, 1, 0}, k_corner_v[4] = {0, 0, 1, 1};

}  // namespace

IMStage::IMStage(CGSize size, uint32_t tileSize) : _size(size), _tileSize(tileSize) {
  ++s_stageCount;
  _xTiles = static_cast<int32_t>((size.width + tileSize - 1) / tileSize);
  _yTiles = static_cast<int32_t>((size.height + tileSize - 1) / tileSize);
  _tiles.resize(static_cast<size_t>(_xTiles) * static_cast<size_t>(_yTiles));
  _selection = std::make_shared<IMSelection>(size, tileSize);
  im_raster_retain();
  _msaaTexture[0] = make_msaa(gpu_format_r16f, tileSize);
  _msaaTexture[1] = make_msaa(gpu_format_rgba16f, tileSize);
}

IMStage::~IMStage() {
  if (--s_stageCount == 0) s_stamps().clear();
  if (_gpuVb.id) gpu_destroy_buffer(_gpuVb);
  gpu_destroy_texture(_msaaTexture[0]);
  gpu_destroy_texture(_msaaTexture[1]);
  im_cocoa_release(this);
}

// ---- tiles ----

std::shared_ptr<IMStageTile>& IMStage::slot(uint32_t x, uint32_t y) {
  IM_ASSERT(x < static_cast<uint32_t>(_xTiles) && y < static_cast<uint32_t>(_yTiles));
  return _tiles[x + y * static_cast<size_t>(_xTiles)];
}

void IMStage::retire(std::shared_ptr<IMStageTile>& s) {
  s->setEmpty(true);
  _tileCache[s->formatKey()].push_back(std::move(s));
  s.reset();
}

std::shared_ptr<IMStageTile> IMStage::getTileX(uint32_t x, uint32_t y, bool color,
                                               bool highPrecision, bool create) {
  std::shared_ptr<IMStageTile>& s = slot(x, y);
  int key = (highPrecision ? 1 : 0) + (color ? 2 : 0);
  if (s) {
    if (!create || s->formatKey() == key) return s;
    retire(s);
  }
  if (!create) return nullptr;
  std::vector<std::shared_ptr<IMStageTile>>& free_list = _tileCache[key];
  if (!free_list.empty()) {
    s = free_list.front();
    free_list.erase(free_list.begin());
  } else {
    uint64_t options = (color ? 0 : 1) + (highPrecision ? (color ? 4 : 2) : 0);
    s = std::make_shared<IMStageTile>(CGSizeMake(_tileSize, _tileSize), options);
  }
  s->setEmpty(false);
  s->_blank = true;
  s->_painted = CGRectNull;
  return s;
}

CGRect IMStageTile::paintedRect() const {
  const CGRect whole = CGRectMake(0, 0, size().width, size().height);
  if (CGRectIsNull(_painted)) return whole;  // written by someone who kept no record
  return CGRectIntersection(CGRectIntegral(_painted), whole);
}

std::shared_ptr<IMStageTile> IMStage::tileAtX(uint32_t x, uint32_t y, bool* isColor) {
  std::shared_ptr<IMStageTile>& s = slot(x, y);
  if (!s) return nullptr;
  if (!s->singleChannel() && isColor) *isColor = true;
  return s->_blank ? nullptr : s;
}

std::shared_ptr<IMStageTile> IMStage::shadowLayer(IMLayer* layer, uint32_t x, uint32_t y,
                                                  gpu_cmdbuf cmds) {
  _layerShadowing = true;
  if (std::shared_ptr<IMStageTile> existing = slot(x, y)) return existing;
  std::shared_ptr<IMStageTile> tile = getTileX(x, y, true, true, true);
  if (std::shared_ptr<SketchLayerTile> source = layer->getTileX(x, y)) {
    im_copy_texture(cmds, source->gpuTexture(), tile->gpuTexture());
    source->gpuAccessedWith(cmds);
    tile->gpuAccessedWith(cmds);
  } else {
    tile->clearWithCmdbuf(cmds);
  }
  tile->_blank = false;
  tile->markPainted(CGRectMake(0, 0, _tileSize, _tileSize));
  return tile;
}

void IMStage::renderToEachTileInRect(CGRect rect, IMLayer* layer, bool colored, gpu_cmdbuf given,
                                     const IMStageTileBlock& block, const IMStageTileTest& reaches) {
  flush();
  CGRect r = CGRectIntegral(rect);
  gpu_cmdbuf cmds = given.id ? given : gpu_cmdbuf_begin("stage each tile");
  const float ts = static_cast<float>(_tileSize);
  // A layer's tiles copied in are painted whole.
  if (layer) {
    _partsKnown = false;
    _parts.clear();
  }
  // The mirror images of the rectangle and their transforms, the same for
  // every tile.
  constexpr uint32_t kMostPasses = 4;  // mirrored both ways
  const uint32_t passes = mirrorPasses();
  IM_ASSERT(passes <= kMostPasses);
  CGAffineTransform mirrors[kMostPasses];
  CGRect images[kMostPasses];
  for (uint32_t j = 0; j < passes; ++j) {
    mirrors[j] = mirrorTransformForPass(j);
    images[j] = CGRectApplyAffineTransform(rect, mirrors[j]);
  }
  for (uint32_t i = 0; i < passes; ++i) {
    CGRect ri = CGRectApplyAffineTransform(r, mirrors[i]);
    tempAddRect(ri);
    // Passed by reference below: the walk's function holds no copy of the closure.
    auto drawTile = [&](uint32_t x, uint32_t y) {
      if (_selection && _selection->active() && !_selection->maskForTileX(x, y)) return;
      std::shared_ptr<IMStageTile> tile =
          layer ? shadowLayer(layer, x, y, cmds) : getTileX(x, y, colored, true, true);
      CGRect tileRect = CGRectMake(x * ts, y * ts, ts, ts);
      CGRect scissor = CGRectIntersection(tileRect, ri);
      // The transforms to the tile's clip space of the mirror images that
      // reach the tile.
      const CGAffineTransform toTile = CGAffineTransformMake(
          2.0 / ts, 0, 0, 2.0 / ts, -tileRect.origin.x * 2.0 / ts - 1, -tileRect.origin.y * 2.0 / ts - 1);
      CGAffineTransform onTile[kMostPasses];
      bool reached[kMostPasses];
      for (uint32_t j = 0; j < passes; ++j) {
        reached[j] = CGRectIntersectsRect(scissor, images[j]);
        if (reached[j]) onTile[j] = CGAffineTransformConcat(mirrors[j], toTile);
      }
      bool drawn = tile->_blank || !reaches;
      for (uint32_t j = 0; !drawn && j < passes; ++j) drawn = reached[j] && reaches(onTile[j]);
      tile->markPainted(CGRectOffset(scissor, -tileRect.origin.x, -tileRect.origin.y));
      if (!drawn) return;
      gpu_render_desc rd;
      rd.color = tile->gpuTexture();
      rd.color_load = tile->_blank ? gpu_load_clear : gpu_load_load;
      rd.color_store = gpu_store_store;
      gpu_encoder enc = gpu_render_begin(cmds, &rd);
      tile->_blank = false;
      tile->gpuAccessedWith(cmds);
      gpu_render_set_scissor(enc, static_cast<float>(scissor.origin.x - tileRect.origin.x),
                             static_cast<float>(scissor.origin.y - tileRect.origin.y),
                             static_cast<float>(scissor.size.width),
                             static_cast<float>(scissor.size.height));
      for (uint32_t j = 0; j < passes; ++j) {
        if (reached[j]) block(enc, onTile[j], tileRect);
      }
      gpu_render_end(enc);
      gpu_destroy_encoder(enc);
    };
    IMTiling::forEachTileInRect(ri, _tileSize, static_cast<uint32_t>(_xTiles), static_cast<uint32_t>(_yTiles),
                                std::ref(drawTile), IMTilingSerial);
  }
  if (!given.id) {
    gpu_cmdbuf_commit(cmds);
    gpu_destroy_cmdbuf(cmds);
  }
}

void IMStage::clear() {
  _layerShadowing = false;
  _linearBlend = false;
  _viscosity = 0.0f;
  _rect = CGRectNull;
  _parts.clear();
  _partsKnown = true;
  _lastPart = CGRectNull;
  _rectNoMirror = CGRectNull;
  _qVertCount = 0;
  _qColorVertCount = 0;
  for (std::shared_ptr<IMStageTile>& s : _tiles)
    if (s) retire(s);
}

void IMStage::clear(CGRect) { clear(); }

void IMStage::trimMemory() {
  for (auto& list : _tileCache) list.clear();
}

// ---- stamp registry ----

uint32_t IMStage::stampCreateFromBytes(const uint8_t* const* levels, uint32_t levelCount,
                                       uint32_t width, uint32_t height, bool repeat) {
  auto stamp = std::make_unique<BufferStamp>();
  stamp->_dims = CGSizeMake(width, height);
  stamp->_bounds = CGRectMake(0, 0, width, height);
  stamp->_imTexture = std::make_unique<IMTexture>(levels, levelCount, width, height, repeat);
  uint32_t id = ++s_lastStampId;
  s_stamps()[id] = std::move(stamp);
  return id;
}

void IMStage::stampFree(uint32_t stampId) {
  if (stampId == _qStamp) flush();
  s_stamps().erase(stampId);
}

IMTexture* IMStage::textureForStamp(uint32_t stampId) {
  BufferStamp* stamp = find_stamp(stampId);
  return stamp ? stamp->_imTexture.get() : nullptr;
}

// ---- queued drawing ----

void IMStage::addQuadRect(CGRect quad, bool firstPass) {
  if (!firstPass) return;
  _qRect = CGRectIntegral(union_of(_qRect, quad));
  _rectNoMirror = CGRectIntegral(union_of(_rectNoMirror, quad));
}

void IMStage::placeQuad(const BufferStamp& stamp, float x, float y, CGSize scale, float c,
                        float s, uint32_t pass, float (&xs)[4], float (&ys)[4]) const {
  CGSize sign = CGSizeMake(1, 1);
  if (_mirrorHorizontal || _mirrorVertical) mirrorPosition(&x, &y, &sign, pass);
  float hw = static_cast<float>(scale.width * stamp._dims.width * 0.5);
  float hh = static_cast<float>(scale.height * stamp._dims.height * 0.5);
  quad_corners(x, y, hw, hh, static_cast<float>(sign.width), static_cast<float>(sign.height), c, s,
               xs, ys);
}

CGRect IMStage::stamp(uint32_t stampId, float alpha, float x, float y, CGSize scale, float angle,
                      float pattern, float patternX, float patternY) {
  BufferStamp* stamp = find_stamp(stampId);
  if (!stamp) return CGRectNull;
  alpha = std::fmin(std::fmax(alpha, 0.0f), 1.0f);
  float s = std::sin(angle), c = std::cos(angle);
  CGRect result = CGRectNull;
  for (uint32_t pass = 0; pass < mirrorPasses(); ++pass) {
    // Either queue pending under another stamp, or this one full: draw first.
    // The colour queue is flushed too, so no flush finds both queues filled.
    if ((_qVertCount > 0 && (_qStamp != stampId || _qVertCount >= kQueueVertices - 3)) ||
        _qColorVertCount > 0)
      flush();
    _qStamp = stampId;
    float xs[4], ys[4];
    placeQuad(*stamp, x, y, scale, c, s, pass, xs, ys);
    sized_queue(_qVerts);
    for (int k = 0; k < 4; ++k)
      _qVerts[_qVertCount++] = {xs[k],   ys[k],    k_corner_u[k], k_corner_v[k],
                                alpha,   patternX, patternY,      pattern};
    CGRect box = quad_box(xs, ys);
    addQuadRect(box, pass == 0);
    result = union_of(result, box);
  }
  tempAddRect(result);
  return result;
}

CGRect IMStage::stamp(uint32_t stampId, float alpha, float x, float y, CGSize scale, float angle) {
  return stamp(stampId, alpha, x, y, scale, angle, 1.0f, 0.0f, 0.0f);
}

CGRect IMStage::stamp(uint32_t stampId, float red, float green, float blue, float alpha, float x,
                      float y, CGSize scale, float angle) {
  BufferStamp* stamp = find_stamp(stampId);
  if (!stamp) return CGRectNull;
  float s = std::sin(angle), c = std::cos(angle);
  CGRect result = CGRectNull;
  for (uint32_t pass = 0; pass < mirrorPasses(); ++pass) {
    if ((_qColorVertCount > 0 &&
         (_qStamp != stampId || _qColorVertCount >= kQueueVertices - 3)) ||
        _qVertCount > 0)
      flush();
    _qStamp = stampId;
    float xs[4], ys[4];
    placeQuad(*stamp, x, y, scale, c, s, pass, xs, ys);
    sized_queue(_qColorVerts);
    for (int k = 0; k < 4; ++k)
      _qColorVerts[_qColorVertCount++] = {xs[k], ys[k], red * alpha, green * alpha, blue * alpha,
                                          alpha};
    CGRect box = quad_box(xs, ys);
    addQuadRect(box, pass == 0);
    result = union_of(result, box);
  }
  tempAddRect(result);
  return result;
}

CGRect IMStage::stampBulk(uint32_t stampId, uint32_t count, const float* records, float scale) {
  BufferStamp* stamp = find_stamp(stampId);
  if (!stamp) return CGRectNull;
  if (_qVertCount > 0 || (_qColorVertCount > 0 && _qStamp != stampId)) flush();
  sized_queue(_qColorVerts);
  CGRect result = CGRectNull;
  for (uint32_t pass = 0; pass < mirrorPasses(); ++pass) {
    for (uint32_t i = 0; i < count; ++i) {
      const float* r = records + 7 * static_cast<size_t>(i);
      if (_qColorVertCount >= kQueueVertices - 3) {
        _qRect = CGRectIntegral(_qRect);
        flush();
      }
      _qStamp = stampId;
      float px = r[0], py = r[1];
      CGSize sign = CGSizeMake(1, 1);
      if (pass > 0) mirrorPosition(&px, &py, &sign, pass);
      float sx = static_cast<float>(sign.width), sy = static_cast<float>(sign.height);
      float hw = static_cast<float>(stamp->_dims.width * (r[2] * scale) * 0.5);
      float hh = static_cast<float>(stamp->_dims.height * (r[2] * scale) * 0.5);
      const float xs[4] = {px - sx * hw, px + sx * hw, px + sx * hw, px - sx * hw};
      const float ys[4] = {py - sy * hh, py - sy * hh, py + sy * hh, py + sy * hh};
      for (int k = 0; k < 4; ++k)
        _qColorVerts[_qColorVertCount++] = {xs[k], ys[k], r[3] * r[6], r[4] * r[6], r[5] * r[6],
                                            r[6]};
      CGRect box = quad_box(xs, ys);
      _qRect = union_of(_qRect, box);
      if (pass == 0) _rectNoMirror = union_of(_rectNoMirror, box);
      result = union_of(result, box);
    }
  }
  if (!CGRectIsNull(_qRect)) _qRect = CGRectIntegral(_qRect);
  if (!CGRectIsNull(_rectNoMirror)) _rectNoMirror = CGRectIntegral(_rectNoMirror);
  tempAddRect(result);
  return result;
}

// ---- flushing ----

void IMStage::flush() { flushWithCmds(gpu_cmdbuf{0}); }

void IMStage::flushWithCmds(gpu_cmdbuf cmds) {
  if (_qVertCount > 0 || _qColorVertCount > 0) flushGpuWithCmds(cmds);
}

void IMStage::flushGpuWithCmds(gpu_cmdbuf given) {
  if (_qVertCount == 0 && _qColorVertCount == 0) return;
  BufferStamp* stamp = find_stamp(_qStamp);
  if (!stamp) {
    _qVertCount = _qColorVertCount = 0;
    _qRect = CGRectNull;
    _qStamp = 0;
    return;
  }
  gpu_cmdbuf cmds = given.id ? given : gpu_cmdbuf_begin("stage flush");
  gpu_cmdbuf_debug_push_(cmds, "stage flush");
  if (stamp->_imTexture->gpuTextureNeedsMipGen()) {
    stamp->_imTexture->setGpuTextureNeedsMipGen(false);
    gpu_encoder blit = gpu_blit_begin(cmds);
    gpu_blit_generate_mips(blit, stamp->_imTexture->gpuTexture());
    gpu_blit_end(blit);
    gpu_destroy_encoder(blit);
  }
  if (!_gpuVb.id) {
    gpu_buffer_desc d;
    d.bytes = kVbBytes;
    d.label = "stage vb";
    d.usage = gpu_usage_stream;
    _gpuVb = gpu_create_buffer(&d);
  }
  // Both queues are drawn: the stamp queue into coverage tiles, then the
  // colour queue into colour tiles.
  if (_qVertCount > 0) drawQueue(cmds, *stamp, false, _qVertCount);
  if (_qColorVertCount > 0) drawQueue(cmds, *stamp, true, _qColorVertCount);
  _qRect = CGRectNull;
  _qStamp = 0;
  _qVertCount = _qColorVertCount = 0;
  gpu_cmdbuf_debug_pop(cmds);
  if (!given.id) {
    gpu_cmdbuf_commit(cmds);
    gpu_destroy_cmdbuf(cmds);
  }
}

void IMStage::drawQueue(gpu_cmdbuf cmds, BufferStamp& stamp, bool colour, uint32_t vertexCount) {
  const uint32_t vert_size = colour ? sizeof(im_color_vertex_s) : sizeof(im_stamp_vertex_s);
  const void* src = colour ? static_cast<const void*>(_qColorVerts.data())
                           : static_cast<const void*>(_qVerts.data());
  uint32_t offset = 0;
  void *curr = nullptr, *term = nullptr;
  gpu_buffer_stream_map(_gpuVb, vert_size, vertexCount, &offset, &curr, &term);
  std::memcpy(curr, src, size_t{vert_size} * vertexCount);
  gpu_buffer_stream_unmap(_gpuVb, static_cast<uint8_t*>(curr) + size_t{vert_size} * vertexCount);

  CGRect area = _qRect;
  std::vector<CGRect> passRects;
  if (_mirrorHorizontal || _mirrorVertical) {
    for (uint32_t p = 0; p < mirrorPasses(); ++p)
      passRects.push_back(CGRectApplyAffineTransform(area, mirrorTransformForPass(p)));
    area = expandRectForMirroring(area);
  }
  area = CGRectIntegral(area);
  const float ts = static_cast<float>(_tileSize);
  IMTiling::forEachTileInRect(
      area, _tileSize, static_cast<uint32_t>(_xTiles), static_cast<uint32_t>(_yTiles),
      [&](uint32_t x, uint32_t y) {
        CGRect tileRect = CGRectMake(x * ts, y * ts, ts, ts);
        if (!passRects.empty()) {
          bool meets = false;
          for (const CGRect& r : passRects) meets = meets || CGRectIntersectsRect(r, tileRect);
          if (!meets) return;
        }
        if (_selection && _selection->active() && !_selection->maskForTileX(x, y)) return;
        std::shared_ptr<IMStageTile> tile = getTileX(x, y, colour, true, true);
        gpu_render_desc rd;
        rd.color = _msaaTexture[colour ? 1 : 0];
        rd.color_load = gpu_load_clear;
        rd.color_store = gpu_store_resolve;
        rd.resolve = tile->gpuTexture();
        gpu_encoder enc = gpu_render_begin(cmds, &rd);
        if (!tile->_blank) im_draw_quad_tex(enc, tile->gpuTexture(), false, 0, 0, ts, ts, 1.0f);
        tile->_blank = false;
        tile->markPainted(CGRectOffset(CGRectIntersection(area, tileRect), -tileRect.origin.x,
                                       -tileRect.origin.y));
        tile->gpuAccessedWith(cmds);
        im_stamp_uniforms_s u{};
        u.tile_origin[0] = x * ts;
        u.tile_origin[1] = y * ts;
        u.tile_size[0] = u.tile_size[1] = ts;
        const float k = 2.0f / ts;
        const float t[6] = {k, 0, 0, k, -u.tile_origin[0] * k - 1, -u.tile_origin[1] * k - 1};
        for (int i = 0; i < 6; ++i) u.transform[i] = t[i];
        for (float& c : u.color) c = 1.0f;
        gpu_texture nib = stamp._imTexture->gpuTexture();
        if (colour) {
          im_draw_stamps_color(enc, nib, _gpuVb, offset, &u, vertexCount / 4);
        } else {
          im_draw_stamps(enc, nib, gpu_texture{0}, 0, _gpuVb, offset, &u, vertexCount / 4);
        }
        gpu_render_end(enc);
        gpu_destroy_encoder(enc);
      },
      IMTilingSerial);
}

// ---- rectangles and mirroring ----

void IMStage::tempAddRect(CGRect rect) {
  if (CGRectIsNull(rect)) return;
  _rect = CGRectIntegral(union_of(_rect, rect));
  if (_partsKnown) addPart(CGRectIntegral(rect));
}

namespace {
// Bounds that add this many pixels to a part cost about as much as one more
// part (its pass and its tiles' set-up).
constexpr double kPartSlack = 64.0 * 64.0;
constexpr size_t kMaxParts = 128;

double part_area(CGRect r) { return double(r.size.width) * double(r.size.height); }
}  // namespace

// A stroke's updates each overlap the one before: a part grows by the next
// while its bounds stay within twice the pixels the updates cover (counted
// without their overlap with the update before) and a part's slack.
void IMStage::addPart(CGRect rect) {
  if (CGRectIsEmpty(rect)) return;
  const double fresh = part_area(rect) - part_area(CGRectIntersection(rect, _lastPart));
  _lastPart = rect;
  if (!_parts.empty()) {
    const CGRect both = CGRectUnion(_parts.back(), rect);
    if (part_area(both) <= 2 * (_partCovers + fresh) + kPartSlack) {
      _parts.back() = both;
      _partCovers += fresh;
      return;
    }
  }
  if (_parts.size() == kMaxParts) {
    _partsKnown = false;
    _parts.clear();
    return;
  }
  _parts.push_back(rect);
  _partCovers = part_area(rect);
}

uint32_t IMStage::mirrorPasses() const {
  return (_mirrorVertical ? 2u : 1u) * (_mirrorHorizontal ? 2u : 1u);
}

CGAffineTransform IMStage::mirrorTransformForPass(uint32_t pass) const {
  const CGAffineTransform flipX = CGAffineTransformMake(-1, 0, 0, 1, _size.width, 0);
  const CGAffineTransform flipY = CGAffineTransformMake(1, 0, 0, -1, 0, _size.height);
  const CGAffineTransform both = CGAffineTransformMake(-1, 0, 0, -1, _size.width, _size.height);
  if (_mirrorHorizontal && _mirrorVertical) {
    if (pass == 1) return flipX;
    if (pass == 2) return flipY;
    if (pass == 3) return both;
  } else if (_mirrorHorizontal && pass == 1) {
    return flipX;
  } else if (_mirrorVertical && pass == 1) {
    return flipY;
  }
  return CGAffineTransformIdentity;
}

void IMStage::mirrorPosition(float* x, float* y, CGSize* scale, uint32_t pass) const {
  bool mx = false, my = false;
  if (_mirrorHorizontal && _mirrorVertical) {
    mx = pass == 1 || pass == 3;
    my = pass == 2 || pass == 3;
  } else if (pass == 1) {
    mx = _mirrorHorizontal;
    my = _mirrorVertical;
  }
  if (mx) {
    double half = _size.width / 2;
    *x = static_cast<float>(half - (double{*x} - half));
    scale->width = -scale->width;
  }
  if (my) {
    double half = _size.height / 2;
    *y = static_cast<float>(half - (double{*y} - half));
    scale->height = -scale->height;
  }
}

CGRect IMStage::expandRectForMirroring(CGRect rect) const {
  CGRect r = rect;
  for (uint32_t pass = 1; pass < mirrorPasses(); ++pass)
    r = CGRectUnion(r, CGRectApplyAffineTransform(r, mirrorTransformForPass(pass)));
  return r;
}
