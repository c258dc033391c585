/*
 * Smears the layer by carrying its paint along the stroke in GPU buffers. strokeNewUpdate opens a
 * command buffer, seeds the carry through firstDab and walks the stroke; every position goes
 * through stampAt, which works out size, flow and angle, and stampWithAlpha, which queues a quad
 * and flushes it. flush reloads the carry around the dab and draws the quad into the touched
 * tiles, once per mirror pass. _batchCommands is valid just during an update, and _opacity, _qRect
 * and _strokeLastStamp pass a dab's state to flush.
 */
#include "brushes/tools/BrushSmudgeAlt.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "brushes/IMMath.h"
#include "brushes/airbrush_nib.h"
#include "brushes/pens/pen_inputs.h"
#include "brushes/settings/BrushAirbrushSettings.h"
#include "gpu/im.h"
#include "gpu/im_color.h"
#include "platform/base/im_assert.h"
#include "platform/uikit/UIColor.h"
#include "raster/IMGraphicsBuffer.h"
#include "raster/IMLayer.h"
#include "raster/IMSelection.h"
#include "raster/IMStage.h"
#include "raster/IMStageExchange.h"
#include "raster/IMTexture.h"
#include "raster/IMTiling.h"

namespace {

// Holds a plain pointer to a brush it doesn't own, so it must not be called once the brush is
// gone.
class SmudgeSettingsLink : public AirbrushSettingsDelegate {
 public:
  explicit SmudgeSettingsLink(BrushSmudgeAlt* brush) : brush_(brush) {}
  void invalidateTextures() override { brush_->invalidateTextures(); }
  void onSettingsApply() override { brush_->onSettingsApply(); }

 private:
  BrushSmudgeAlt* brush_;
};

constexpr uint32_t kVbBytes = 3072;
constexpr float kSmudgePi = 3.14159265358979323846f;

// Halves away from zero.
double round_half_away(double v) { return std::round(v); }

// 2 * size + 1 as a whole number within the texture limits.
uint32_t dab_side(float size) {
  float n = 2 * size + 1;
  // Written as a negation so that NaN also ends up as side 1.
  if (!(n >= 1)) return 1;
  return IMMath::nextPow2(static_cast<uint32_t>(std::min(n, 4096.0f)));
}

// The carry window of side b whose corner sits half a window before the point.
CGRect carry_window(float x, float y, uint32_t b) {
  // Rounding puts the window on whole canvas pixels: x = 100.3 with b = 64 gives a left edge of
  // 68.
  const double half = b / 2;
  return CGRectMake(round_half_away(x - half), round_half_away(y - half), b, b);
}

// With both axes mirrored, pass 1 flips x, pass 2 flips y and pass 3 flips both. With the vertical
// axis alone there are two passes, and pass 1 flips y.
bool pass_mirrors_x(int pass, bool h) { return h && (pass & 1); }
bool pass_mirrors_y(int pass, bool h, bool v) { return v && (pass >= 2 || (pass == 1 && !h)); }

void smudge_generate_mips(gpu_cmdbuf cmds, IMTexture* tex) {
  if (!tex || !tex->gpuTextureNeedsMipGen()) return;
  // Cleared as the work is encoded, so later dabs with the same stamp don't generate the mips
  // again.
  tex->setGpuTextureNeedsMipGen(false);
  gpu_encoder blit = gpu_blit_begin(cmds);
  gpu_blit_generate_mips(blit, tex->gpuTexture());
  gpu_blit_end(blit);
  gpu_destroy_encoder(blit);
}

}  // namespace

BrushSmudgeAlt::BrushSmudgeAlt() {
  _settings = BrushSettingsBase::make<BrushAirbrushSettings>("Smudge");
  _settingsLink = std::make_shared<SmudgeSettingsLink>(this);
  _settings->setDelegate(_settingsLink);
  // Returns early while there is no stage; strokeNewBegin then makes the stamp, because _stamp is
  // still 0.
  onSettingsApply();
  _qVerts = static_cast<smudge_vertex_s*>(std::calloc(kQueueVertices, sizeof(smudge_vertex_s)));
  IM_ASSERT(_qVerts);
  gpu_buffer_desc desc;
  desc.bytes = kVbBytes;
  desc.label = "smudge vb";
  desc.usage = gpu_usage_stream;
  _gpuVb = gpu_create_buffer(&desc);
  _flowInputs = br_input_set_new();
  _sizeInputs = br_input_set_new();
}

BrushSmudgeAlt::~BrushSmudgeAlt() {
  if (_stamp != 0) {
    if (std::shared_ptr<IMStage> stage = strokeParams() ? strokeParams()->stage() : nullptr)
      stage->stampFree(_stamp);
  }
  std::free(_qVerts);
  if (_gpuVb.id) gpu_destroy_buffer(_gpuVb);
  br_input_set_free(_flowInputs);
  br_input_set_free(_sizeInputs);
}

std::shared_ptr<BrushSettingsBase> BrushSmudgeAlt::getSettings() { return _settings; }

// The maximum is set in strokeNewBegin, so this follows the size of the latest stroke begun.
float BrushSmudgeAlt::getTouchPreviewRadius() { return _sizeInputs ? _sizeInputs->max : 1; }

void BrushSmudgeAlt::onSettingsApply() {
  std::shared_ptr<IMStage> stage = strokeParams() ? strokeParams()->stage() : nullptr;
  if (!stage) return;
  if (_stamp != 0) stage->stampFree(_stamp);
  // Zeroed at once so that no path can free the old stamp twice.
  _stamp = 0;
  _dims = dab_side(_settings->size());
  uint8_t* bytes = airbrush_nib_mask(*_settings, _dims, strokeParams()->rand());
  if (!bytes) bytes = static_cast<uint8_t*>(std::calloc(size_t{_dims} * _dims, 1));  // unreadable tip: no dab
  IM_ASSERT(bytes);
  const uint8_t* levels[1] = {bytes};
  _stamp = IMStage::stampCreateFromBytes(levels, 1, _dims, _dims, false);
  std::free(bytes);
  // Carry buffers grow but don't shrink. Dropped ones are made again in firstDab, which must
  // therefore run before the next flush.
  if (_bufferDims < _dims) {
    _bufferDims = _dims;
    for (auto& b : _accum) b.reset();
  }
}

void BrushSmudgeAlt::strokeNewBegin(br_stroke_s* /*stroke*/) {
  if (_stamp == 0) onSettingsApply();
  _canvasSize = strokeParams()->canvasSize();
  // Phase 0 waits for enough points, 1 draws while points arrive, 2 finishes the stroke, and 3 is
  // a stroke that ended before its first dab, such as a tap.
  _phase = 0;
  _dp = {0, 0};
  _iter = {0, 0};
  const BrushAirbrushSettings& s = *_settings;
  _baseAngle = s.angle() / 180 * kSmudgePi;
  pen_input_set_configure(_flowInputs, true, s.pressureOpacityAmount(), s.velocityOpacityAmount(), 0, 0, 0);
  // The floor is 1/255, so the lightest input still asks for a little flow.
  _flowInputs->min = 0.003921569f;
  _flowInputs->max = s.opacity();
  _flowInputs->params[br_input_speed].speed.speed_max = 1;
  pen_input_set_configure(_sizeInputs, true, s.pressureScaleAmount(), s.velocityScaleAmount(), 0, 0, 0);
  _sizeInputs->min = 1;
  _sizeInputs->max = std::max(s.size(), 1.0f) * s.overrideScale();
  _sizeInputs->params[br_input_speed].speed.speed_max = 1;
  // A starting value; firstDab replaces it with the spacing its own dab returns.
  _currSpacing = std::max(1.0f, s.spacing() * _sizeInputs->max);
}

void BrushSmudgeAlt::firstDab(br_stroke_s* stroke) {
  std::shared_ptr<IMStage> stage = strokeParams()->stage();
  std::shared_ptr<IMLayer> layer = strokeParams()->activeLayer();
  br_cp_s p;
  br_stroke_iter_eval(stroke, &_iter, &p);
  // The same window the dabs' carry coordinates are measured from.
  const CGRect wf = carry_window(p.pos_x, p.pos_y, _bufferDims);
  const bool h = stage->mirroringHorizontal(), v = stage->mirroringVertical();
  const int passes = (v ? 2 : 1) * (h ? 2 : 1);
  for (int j = 0; j < passes; ++j) {
    // Buffer j belongs to mirror pass j, so each mirrored copy of the stroke carries its own
    // paint.
    if (!_accum[j])
      _accum[j] = std::make_shared<IMGraphicsBuffer>(CGSizeMake(_bufferDims, _bufferDims),
                                                     IMGraphicsBufferOptionHighPrecisionColor);
    // Painting starts from a solid carry of the brush colour, turned from sRGB to linear and made
    // opaque whatever its own alpha; with no colour set it is black. Otherwise the carry starts as
    // the layer's pixels under the window.
    if (_settings->smudgePaint()) {
      double r = 0, g = 0, b = 0, a = 1;
      if (strokeParams()->color()) strokeParams()->color()->getRed(&r, &g, &b, &a);
      im_color c = im_color_srgb_to_linear(im_color_make(float(r), float(g), float(b), 1));
      _accum[j]->clearWithColor(UIColor::colorWithRed(c.r, c.g, c.b, 1), _batchCommands);
    } else if (layer) {
      IMStageExchange::colorBufferLoadFromLayer(*stage, *_accum[j], *layer,
                                                IMMath::mirrorRect(wf, j, h, v, _canvasSize), 1,
                                                _batchCommands);
    }
  }
  _currSpacing = stampAt(p, stroke);
}

CGRect BrushSmudgeAlt::strokeNewUpdate(br_stroke_s* stroke) {
  _finalInvalidateRect = CGRectNull;
  // n becomes the number of points before the first one that carries either flag.
  int n = stroke->point_count;
  for (int i = 0; i < stroke->point_count; ++i) {
    if (stroke->points[i]->flags & (0x02 | 0x80)) {
      n = i;
      break;
    }
  }
  // Until the stroke ends, two points past the iterator's current one are needed. Phases 2 and 3
  // skip this wait, or the end of a stroke would never be drawn.
  if (n < _iter.curr_i + 2 && _phase < 2) return CGRectNull;
  std::shared_ptr<IMStage> stage = strokeParams()->stage();
  if (!stage || _stamp == 0 || stroke->point_count == 0) return CGRectNull;
  _batchCommands = gpu_cmdbuf_begin("smudge batch");
  if (_phase == 0 || _phase == 3) {
    // Phase 3 is left as it is, because stampAt uses it to tell that there is no direction to
    // follow.
    if (_phase == 0) _phase = 1;
    firstDab(stroke);
  }
  // An open stroke stops two points short, at 8 of 10, since its tail may still change shape; an
  // ending stroke runs through all its points.
  const int e = _phase == 1 ? n - 2 : stroke->point_count;
  // Each dab returns the gap to the next, so the spacing follows the size as pressure and speed
  // change.
  br_cp_s q;
  while (br_stroke_iter_advance(stroke, e, &_iter, &q, _currSpacing)) _currSpacing = stampAt(q, stroke);
  flush();
  gpu_cmdbuf_commit(_batchCommands);
  gpu_destroy_cmdbuf(_batchCommands);
  // flush checks this handle, so a call outside an update drops its vertices and doesn't encode
  // into a destroyed command buffer.
  _batchCommands = {0};
  dirtyRectAdd(_finalInvalidateRect);
  return _finalInvalidateRect;
}

void BrushSmudgeAlt::strokeNewEnd(br_stroke_s* stroke) {
  // Must be set before the update below, which then draws the points held back so far.
  _phase = _phase == 0 ? 3 : 2;
  strokeNewUpdate(stroke);
  const NSAny& gen = _settings->alphaGenerator();
  // Done after the last dabs, so a whole stroke uses one mask and the next one gets a fresh mask.
  if (gen.isDictionary() && gen["regenEachStroke"].boolValue()) onSettingsApply();
}

// Places one dab and returns the distance to the next. Random numbers are drawn in a fixed order
// and just for the settings in use, so moving a draw changes how a stroke looks for the same
// generator state.
float BrushSmudgeAlt::stampAt(const br_cp_s& p, br_stroke_s* stroke) {
  const BrushAirbrushSettings& s = *_settings;
  br_rand_s* rand = strokeParams()->rand();
  float raw[br_inputs] = {};
  raw[br_input_pressure] = p.pressure;
  // tanh keeps speed below 1, matching the speed_max of 1 set in strokeNewBegin: a velocity of
  // 2500 gives about 0.76.
  raw[br_input_speed] = std::tanh(p.velocity / 2500);
  float flow = br_input_set_evaluate(_flowInputs, raw);
  const float g = br_input_set_evaluate(_sizeInputs, raw);
  // g is half the dab's side, so g = 20 with spacing 0.1 gives 4 pixels. The floor of 1 keeps the
  // walk moving forward. It is taken before the size jitter, which therefore doesn't disturb the
  // rhythm of the dabs.
  const float spacing = std::max(1.0f, 2 * g * s.spacing());
  float angle = _baseAngle;
  const float orient = s.strokeOrient();
  if (orient != 0) {
    if (_phase == 3) {
      angle = s.angle() / 180 * kSmudgePi - strokeParams()->canvasAngle();
    } else {
      br_float2 t = br_stroke_iter_eval_tangent(stroke, &_iter);
      const float len = std::hypot(t.x, t.y);
      if (len != 0) t = {t.x / len, t.y / len};
      const float sign = orient < 0 ? -1.0f : 1.0f;
      // A zero _dp means no direction yet, so the first dab takes the tangent as it is. Later dabs
      // turn toward it by orient squared: 0.5 moves a quarter of the way and 1 follows at once. A
      // negative value reverses the direction.
      if (_dp.x == 0 && _dp.y == 0) {
        _dp = {sign * t.x, sign * t.y};
      } else {
        _dp.x += orient * orient * (sign * t.x - _dp.x);
        _dp.y += orient * orient * (sign * t.y - _dp.y);
      }
      angle += std::atan2(_dp.y, _dp.x);
    }
  }
  float x = p.pos_x, y = p.pos_y;
  if (s.scatter() != 0) {
    const float r1 = br_rand_float(rand), r2 = br_rand_float(rand);
    // The radius reaches at most 5 * g * scatter for r2 up to 1, so 10 pixels at g = 20 and
    // scatter 0.1. It moves the drawn dab and leaves the iterator on the stroke.
    const float theta = 2 * kSmudgePi * r1, radius = g * 0.5f * r2 * s.scatter() * 10;
    x += radius * std::cos(theta);
    y += radius * std::sin(theta);
  }
  if (s.jitterAngle() > 0) angle += (2 * br_rand_float(rand) - 1) * kSmudgePi * s.jitterAngle();
  float half = g;
  // Jitter can just shrink the dab: 0.3 gives sizes from 0.7 g to g for random numbers from 0 to
  // 1.
  if (s.jitterSize() > 0) half = g * (1 + (br_rand_float(rand) - 1) * s.jitterSize());
  if (s.jitterOpacity() > 0) flow *= 1 + (br_rand_float(rand) - 1) * s.jitterOpacity();
  // This is how the flow reaches flush, as stampWithAlpha ignores its alpha argument; it has to be
  // set before that call.
  _opacity = flow;
  stampWithAlpha(flow, x, y, half, angle);
  return spacing;
}

void BrushSmudgeAlt::stampWithAlpha(float /*alpha*/, float x, float y, double scale, float angle) {
  // Keeps the queue within 124 + 4 = 128 vertices.
  if (_qVertCount >= 125) flush();
  const float h = float(scale), c = std::cos(angle), sn = std::sin(angle);
  const float offsets[4][2] = {{-h, -h}, {h, -h}, {h, h}, {-h, h}};
  const float uvs[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  const CGRect window = carry_window(x, y, _bufferDims);
  const float b = float(_bufferDims);
  float minX = x, maxX = x, minY = y, maxY = y;
  for (int k = 0; k < 4; ++k) {
    smudge_vertex_s& vtx = _qVerts[_qVertCount++];
    vtx.x = x + offsets[k][0] * c - offsets[k][1] * sn;
    vtx.y = y + offsets[k][0] * sn + offsets[k][1] * c;
    vtx.u = uvs[k][0];
    vtx.v = uvs[k][1];
    // Position within the carry window, as a fraction of its side: with b = 64 and the dab at x =
    // 100, the window starts at 68 and a corner at 110 gets 42 / 64 = 0.66.
    vtx.cu = (vtx.x - float(window.origin.x)) / b;
    vtx.cv = (vtx.y - float(window.origin.y)) / b;
    minX = std::min(minX, vtx.x), maxX = std::max(maxX, vtx.x);
    minY = std::min(minY, vtx.y), maxY = std::max(maxY, vtx.y);
  }
  const CGRect bounds = CGRectIntegral(CGRectMake(minX, minY, maxX - minX, maxY - minY));
  _qRect = CGRectIsNull(_qRect) ? bounds : CGRectIntegral(CGRectUnion(_qRect, bounds));
  // Set before flush, which rebuilds the same window from it; a different centre would shift the
  // carried paint against the quad. Each dab is flushed alone because flush uses a single window
  // and opacity for its whole queue.
  _strokeLastStamp = {x, y};
  flush();
}

// Fills two column-major 4 × 4 matrices: the first takes canvas positions to a tile's clip space,
// the second adjusts the carry coordinates for the mirror pass.
void BrushSmudgeAlt::passParams(uint32_t tx, uint32_t ty, int pass, float out[32]) const {
  std::shared_ptr<IMStage> stage = strokeParams()->stage();
  const bool mx = pass_mirrors_x(pass, stage->mirroringHorizontal());
  const bool my = pass_mirrors_y(pass, stage->mirroringHorizontal(), stage->mirroringVertical());
  const double t = stage->tileSize();
  // Mirroring is written as a * x + b, so a flipped x becomes the canvas width minus x.
  const double ax = mx ? -1 : 1, bx = mx ? _canvasSize.width : 0;
  const double ay = my ? -1 : 1, by = my ? _canvasSize.height : 0;
  double m[32] = {};
  // Canvas pixels → mirrored → tile-relative → the tile's clip space.
  m[0] = 2 * ax / t;
  m[5] = -2 * ay / t;
  m[10] = 1;
  // With tiles of 256, tile 1 and no mirroring, x = 256 gives 2 - 2 - 1 = -1 and x = 512 gives 1,
  // the tile's two edges. The y terms have the opposite sign because canvas y runs downward.
  m[12] = 2 * (bx - tx * t) / t - 1;
  m[13] = 1 - 2 * (by - ty * t) / t;
  m[15] = 1;
  // The carry coordinates mirrored with the pass.
  m[16] = mx ? -1 : 1;
  m[21] = my ? -1 : 1;
  m[26] = 1;
  // Turns u into 1 - u, so 0.25 becomes 0.75; the carry of a mirrored pass was loaded from the
  // mirrored window.
  m[28] = mx ? 1 : 0;
  m[29] = my ? 1 : 0;
  m[31] = 1;
  for (int i = 0; i < 32; ++i) out[i] = float(m[i]);
}

void BrushSmudgeAlt::flush() {
  if (_qVertCount == 0) return;
  std::shared_ptr<IMStage> stage = strokeParams()->stage();
  std::shared_ptr<IMLayer> layer = strokeParams()->activeLayer();
  // The queue is emptied here too, or these vertices would turn up in a later batch.
  if (!stage || !layer || !_batchCommands.id) {
    _qRect = CGRectNull;
    _qVertCount = 0;
    return;
  }
  const CGRect wl = carry_window(_strokeLastStamp.x, _strokeLastStamp.y, _bufferDims);
  uint32_t offset = 0;
  void* curr = nullptr;
  void* term = nullptr;
  gpu_buffer_stream_map(_gpuVb, sizeof(smudge_vertex_s), _qVertCount, &offset, &curr, &term);
  std::memcpy(curr, _qVerts, _qVertCount * sizeof(smudge_vertex_s));
  gpu_buffer_stream_unmap(_gpuVb, static_cast<smudge_vertex_s*>(curr) + _qVertCount);
  const bool h = stage->mirroringHorizontal(), v = stage->mirroringVertical();
  const int passes = (v ? 2 : 1) * (h ? 2 : 1);
  // A flow of 0.8 passes 0.2 to the load below, where firstDab passes 1 to seed the carry. Flow is
  // limited to 0..1, and a negative one gives 1.
  const float keep = _opacity < 0 ? 1 : 1 - std::min(std::max(_opacity, 0.0f), 1.0f);
  IMTexture* dab = IMStage::textureForStamp(_stamp);
  smudge_generate_mips(_batchCommands, dab);
  std::shared_ptr<IMSelection> sel = stage->selection();
  for (int j = 0; j < passes; ++j) {
    // The window moves with the dab while the buffer's contents stay where they are in it, so
    // paint picked up at the last position comes out at the new one. That offset is the smear.
    IMStageExchange::colorBufferLoadFromLayer(*stage, *_accum[j], *layer,
                                              IMMath::mirrorRect(wl, j, h, v, _canvasSize), keep,
                                              _batchCommands);
    stage->setLinearBlend(true);
    const CGRect rq = IMMath::mirrorRect(_qRect, j, h, v, _canvasSize);
    // Tiles are visited serially because they all encode into the one command buffer.
    IMTiling::forEachTileInRect(rq, stage->tileSize(), uint32_t(stage->xTiles()), uint32_t(stage->yTiles()),
                                [&](uint32_t x, uint32_t y) {
      std::shared_ptr<IMGraphicsBuffer> mask;
      if (sel && sel->active()) {
        mask = sel->maskForTileX(x, y);
        // Leaves before the debug group is pushed, so pushes and pops stay paired.
        if (!mask) return;  // outside the selection nothing is shown or applied
      }
      gpu_cmdbuf_debug_push(_batchCommands, "Smudge tile %d,%d", int(x), int(y));
      std::shared_ptr<IMStageTile> target = stage->shadowLayer(layer.get(), x, y, _batchCommands);
      float params[32];
      passParams(x, y, j, params);
      gpu_render_desc rd;
      rd.color = target->gpuTexture();
      // The tile's contents are loaded, not cleared, since the dab blends over them.
      rd.color_load = gpu_load_load;
      rd.color_store = gpu_store_store;
      gpu_encoder enc = gpu_render_begin(_batchCommands, &rd);
      im_draw_smudge(enc, strokeParams()->blendMode(), _accum[j]->gpuTexture(), dab->gpuTexture(),
                     mask ? mask->gpuTexture() : gpu_texture{0}, params, _gpuVb, offset, 1,
                     _qVertCount / 4);
      gpu_render_end(enc);
      gpu_destroy_encoder(enc);
      target->gpuAccessedWith(_batchCommands);
      _accum[j]->gpuAccessedWith(_batchCommands);
      if (mask) mask->gpuAccessedWith(_batchCommands);
      layer->dirtyTileX(x, y);
      gpu_cmdbuf_debug_pop(_batchCommands);
    }, IMTilingSerial);
  }
  // Widened to take in the mirrored copies, which _qRect leaves out.
  const CGRect grown = IMMath::expandRect(_qRect, h, v, _canvasSize);
  dirtyRectAdd(grown);
  _finalInvalidateRect = CGRectIsNull(_finalInvalidateRect) ? grown : CGRectUnion(grown, _finalInvalidateRect);
  stage->tempAddRect(_finalInvalidateRect);
  _qRect = CGRectNull;
  _qVertCount = 0;
}
