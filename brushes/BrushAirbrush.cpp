#include "brushes/BrushAirbrush.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "brushes/IMMath.h"
#include "brushes/airbrush_nib.h"
#include "brushes/brush_alpha_generate.h"
#include "brushes/tip.h"
#include "gpu/gpu_metal.h"
#include "gpu/im_color.h"
#include "platform/base/im_assert.h"
#include "platform/metal/MTLCommandBuffer.h"
#include "platform/metal/metal_execution.h"
#include "platform/uikit/UIColor.h"
#include "raster/IMGraphicsBuffer.h"
#include "raster/IMStage.h"
#include "raster/IMTexture.h"
#include "raster/im_cocoa_images.h"
#include "raster/im_stage.h"
#include "brushes/settings/BrushAirbrushSettings.h"

#include <stb/stb_perlin.h>

namespace {

float clamp01(float v) { return std::min(std::max(v, 0.0f), 1.0f); }

CGRect rect_of(const im_rect& r) { return CGRectMake(r.x, r.y, r.w, r.h); }

// Offsets that keep the three colour-noise channels apart.
constexpr float kNoiseZ2 = 53.531735369513086f;
constexpr float kNoiseZ3 = 236.45270046869018f;

// Hue, saturation and value moved by the jitter amounts, driven by three
// numbers in 0..1 (random draws or noise): hue wraps, the others are
// limited to 0..1.
void jitter_hsv(const BrushAirbrushSettings& st, float r1, float r2, float r3, float* h, float* s, float* v) {
  float hue = *h + (2 * r1 - 1) * st.jitterHue();
  *h = hue - std::floor(hue);
  *s = clamp01(*s + (2 * r2 - 1) * st.jitterSaturation());
  *v = clamp01(*v - st.jitterDarkness() + r3 * (st.jitterLightness() + st.jitterDarkness()));
}

// The largest stamp radius drawn in pieces unless forced (see drawsInPieces).
constexpr float kPiecesMostSize = 8;

float noise01(float x, float y, float z) { return stb_perlin_noise3(x, y, z, 0, 0, 0) * 0.5f + 0.5f; }

// The pattern texture follows the settings' pattern file: rebuilt when the
// file changes, dropped when the settings have no pattern image.
void apply_pattern(const BrushAirbrushSettings& s, std::shared_ptr<IMTexture>& tex, std::string& filename) {
  if (!s.patternImage()) {
    tex.reset();
    filename.clear();
    return;
  }
  if (tex && filename == s.patternFilename()) return;
  tex = im_pattern_prep(s.patternImage(), s.patternInvert(), s.patternBrightness(), s.patternContrast());
  filename = s.patternFilename();
}

// The nib side for a stamp radius: the next power of two of 2 * size + 1,
// at most 1024 (also for sizes a stored preset may hold out of range).
unsigned nib_side(float size) {
  float n = 2 * size + 1;
  if (!(n >= 1)) return 1;
  return std::min(IMMath::nextPow2(static_cast<unsigned>(std::min(n, 1024.0f))), 1024u);
}

bool regenerates_each_stroke(const BrushAirbrushSettings& s) {
  const NSAny& gen = s.alphaGenerator();
  return gen.isDictionary() && gen["regenEachStroke"].boolValue();
}

// What the settings tell their delegate, passed on to the brush.
class SettingsLink : public AirbrushSettingsDelegate {
 public:
  explicit SettingsLink(BrushAirbrush* brush) : brush_(brush) {}
  void invalidateTextures() override { brush_->invalidateTextures(); }
  void onSettingsApply() override { brush_->onSettingsApply(); }

 private:
  BrushAirbrush* brush_;
};

}  // namespace

BrushAirbrush::BrushAirbrush(const std::string& toolName) {
  _plot = im_plot_new();
  _settings = BrushSettingsBase::make<BrushAirbrushSettings>(toolName.empty() ? "Brush" : toolName);
  _settingsLink = std::make_shared<SettingsLink>(this);
  _settings->setDelegate(_settingsLink);
  im_plot_set_cb(_plot, this, &BrushAirbrush::plotCallback);
  onSettingsApply();
}

BrushAirbrush::~BrushAirbrush() {
  freeMixBuffers();
  if (_vb.id) gpu_destroy_buffer(_vb);
  for (gpu_texture& t : _mean)
    if (t.id) gpu_destroy_texture(t);
  if (_means.id) gpu_destroy_texture(_means);
  im_plot_free(_plot);
}

std::shared_ptr<BrushSettingsBase> BrushAirbrush::getSettings() { return _settings; }

float BrushAirbrush::getOpacity() { return _settings->blendGlaze() ? _settings->opacity() : 1.0f; }

float BrushAirbrush::getTouchPreviewRadius() { return _settings->size(); }

unsigned BrushAirbrush::previewMode() {
  unsigned mode = 0;
  if (_settings->jitterColorMode() != 0) mode |= 8;
  if (_settings->mixMode() != 0 || _settings->blend() == 20) mode |= 24;
  if (_settings->blendGlaze() && _settings->blend() == 20) mode |= 64;
  return mode;
}

void BrushAirbrush::setWalkerParams() {
  const BrushAirbrushSettings& s = *_settings;
  br_rand_s* rand = strokeParams()->rand();
  float angle = s.angle();
  if (s.canvasRelative()) angle -= strokeParams()->canvasAngle() * 180.0f / static_cast<float>(M_PI);
  if (s.angleRandom()) angle = br_rand_range(rand, -180.0f, 180.0f);
  float size = s.size() * s.overrideScale();
  static const float kTaperRef[4] = {0, 512, 1, 0.4f};
  int taper = std::min(std::max(s.taperMode(), 0), 3);
  const float values[][2] = {
      {IM_PLOT_MIN_SPACING, s.solid() ? 0.125f : 1.0f},
      {IM_PLOT_ANGLE, angle},
      {IM_PLOT_AZIMUTH_MATCH, s.azimuthMatch() ? 1.0f : 0.0f},
      {IM_PLOT_FLOW, s.blendGlaze() ? s.flow() : s.flow() * s.opacity()},
      {IM_PLOT_JITTER_ANGLE, s.jitterAngle()},
      {IM_PLOT_JITTER_OPACITY, s.jitterOpacity()},
      {IM_PLOT_JITTER_SIZE, s.jitterSize()},
      {IM_PLOT_JITTER_SPACING, s.jitterSpacing()},
      {IM_PLOT_STROKE_ORIENT, s.strokeOrient()},
      {IM_PLOT_PATTERN_MOVEMENT, s.patternMovement()},
      {IM_PLOT_PATTERN_ROTATION, s.patternRotation()},
      {IM_PLOT_PRESSURE_OPACITY, s.pressureOpacityAmount()},
      {IM_PLOT_PRESSURE_SIZE, s.pressureScaleAmount()},
      {IM_PLOT_FLIPPING, static_cast<float>(s.flipping())},
      {IM_PLOT_REALTIME_CORRECTION, s.realtimeCorrection()},
      {IM_PLOT_SEED, br_rand_float(rand)},
      {IM_PLOT_SIZE, size},
      {IM_PLOT_SCATTER, s.scatter()},
      {IM_PLOT_SCATTER_ALL_DIRECTIONS, s.scatterAllDirection() ? 1.0f : 0.0f},
      {IM_PLOT_SCATTER_GAUSSIAN, s.scatterGaussian() ? 1.0f : 0.0f},
      {IM_PLOT_SPACING, s.spacing()},
      {IM_PLOT_SIMPLIFY, s.strokeSimplify() * 40},
      {IM_PLOT_SMOOTHING, s.strokeSmoothing() * 0.15f},
      {IM_PLOT_TAPER_OPACITY, s.taperOpacity()},
      {IM_PLOT_TAPER_SIZE, s.taperSize()},
      {IM_PLOT_TAPER_START, s.taperStart()},
      {IM_PLOT_TAPER_END, s.taperEnd()},
      {IM_PLOT_TAPER_MODE, static_cast<float>(taper)},
      {IM_PLOT_TILT_FADE, s.tiltFade()},
      {IM_PLOT_TOUCH_PRESSURE, static_cast<float>(s.touchPressure())},
      {IM_PLOT_VELOCITY_OPACITY, s.velocityOpacityAmount()},
      {IM_PLOT_VELOCITY_SIZE, s.velocityScaleAmount()},
      {IM_PLOT_CANVAS_SCALE, strokeParams()->canvasScale()},
      {IM_PLOT_TAPER_REF, kTaperRef[taper]},
      {IM_PLOT_STAMPS_PER_SPAN, s.mixMode() != 0 ? 128.0f : 4096.0f},
      {IM_PLOT_MAX_SPAN_EXTENT, 0},
      {IM_PLOT_PIECE_STAMPS, drawsInPieces() ? float(kPieceStamps) : 0.0f},
  };
  for (const auto& v : values) {
    // Without a taper the taper unit keeps its previous value.
    if (static_cast<int>(v[0]) == IM_PLOT_TAPER_REF && taper == 0) continue;
    im_plot_set(_plot, static_cast<int>(v[0]), v[1]);
  }
  static const int kSlots[IM_PLOT_CURVE_SLOTS] = {br_curve_target_flow,     br_curve_target_movement,
                                                  br_curve_target_pattern,  br_curve_target_rotation,
                                                  br_curve_target_scatter,  br_curve_target_size};
  for (int slot = 0; slot < IM_PLOT_CURVE_SLOTS; ++slot)
    im_plot_set_curves(_plot, slot, _settings->curves()[kSlots[slot]]);
}

// Side of the mix textures for this stroke: twice the stamp diameter for
// the window-scrolling modes, a power of two of at least 256, at most the
// largest texture side; 0 without mixing.
void BrushAirbrush::setupMixDims() {
  _mixDims = 0;
  int mode = _settings->mixMode();
  if (mode == 0) return;
  // Limited before the conversion, so that no stored size can overflow it.
  float want = std::ceil(2 * _settings->size() * _settings->overrideScale());
  auto side = static_cast<unsigned>(want >= 1 ? std::min(want, 65536.0f) : 1.0f);
  if (mode == 2 || mode == 4) side *= 2;
  side = std::max(IMMath::nextPow2(side), 256u);
  _mixDims = static_cast<int>(std::min(side, gpu_max_texture_size()));
}

void BrushAirbrush::jitterHsv(float* h, float* s, float* v) {
  float r1 = br_rand_float(_rand);
  float r2 = br_rand_float(_rand);
  float r3 = br_rand_float(_rand);
  jitter_hsv(*_settings, r1, r2, r3, h, s, v);
}

void BrushAirbrush::strokeNewBegin(br_stroke_s* stroke) {
  IM_ASSERT(strokeParams());
  setWalkerParams();
  setupMixDims();
  _rand = strokeParams()->rand();
  _mixNeedsClear = true;
  _noiseZ = _noiseZBegin = br_rand_float(_rand) * 256;
  CGSize canvas = strokeParams()->canvasSize();
  if (_settings->patternOffsetJitter()) {
    _patternJitterOffset[0] = br_rand_float(_rand) * static_cast<float>(canvas.width);
    _patternJitterOffset[1] = br_rand_float(_rand) * static_cast<float>(canvas.height);
  } else {
    _patternJitterOffset[0] = _patternJitterOffset[1] = 0;
  }
  CGFloat r = 0, g = 0, b = 0, a = 1;
  if (strokeParams()->color()) strokeParams()->color()->getRed(&r, &g, &b, &a);
  im_color lin = im_color_srgb_to_linear(im_color{float(r), float(g), float(b), 1.0f});
  _strokeColor[0] = lin.r, _strokeColor[1] = lin.g, _strokeColor[2] = lin.b, _strokeColor[3] = 1;
  if (_settings->jitterColorMode() != 0) {
    im_color_rgb_to_hsv(lin.r, lin.g, lin.b, &_hsv[0], &_hsv[1], &_hsv[2]);
    if (_settings->jitterColorMode() == 2) {
      jitterHsv(&_hsv[0], &_hsv[1], &_hsv[2]);
      im_color c = im_color_hsv_to_rgb(_hsv[0], _hsv[1], _hsv[2]);
      _strokeColor[0] = c.r, _strokeColor[1] = c.g, _strokeColor[2] = c.b, _strokeColor[3] = 1;
    }
  }
  _strokeRand = *_rand;
  im_plot_begin(_plot, stroke);
}

// Plain stamps go to the GPU in pieces while the stroke is walked, so
// that placing them overlaps the walk (an update of fewer stamps than a
// piece, as a frame's, goes whole anyway): where allowed, with more than
// one worker and commits that run apart from the walk (on one worker, or
// run at their commit, the extra hand-offs and passes only add time), for
// stamps of a radius up to kPiecesMostSize (larger ones cost the GPU far
// more than their walk, and the earlier stamps drawn again over each
// piece's strips cost more with their size).
// A piece's stamps cost more than a whole span's (more passes, earlier
// stamps drawn again over each piece's new strips) and each piece is a
// hand-off to the GPU thread, which on a machine short of cores may take
// the walk's core; with a core for it, a long update ends a fifth to a
// quarter sooner. Mixing takes the walker's inputs per span and mirror
// images draw a span's stamps once per image, so those keep whole spans.
bool BrushAirbrush::drawsInPieces() const {
  std::shared_ptr<IMStage> stage = strokeParams() ? strokeParams()->stage() : nullptr;
  if (!_piecesAllowed || _settings->mixMode() != 0 || !stage || stage->mirrorPasses() != 1) return false;
  const float size = _settings->size() * _settings->overrideScale();
  return _piecesForced || (size <= kPiecesMostSize && MTLWorkerCount() > 1 && !MTLSynchronousExecution());
}

void BrushAirbrush::commitIfGpuIdle() {
  if (_committed && _committed->status() < MTLCommandBufferStatusCompleted) return;
  commitCmds();
}

void BrushAirbrush::commitCmds() {
  if (!_cmds.id) return;
  if (_cmdsWorkKnown) gpu_cmdbuf_get_native(_cmds)->setExpectedWork(_cmdsWork);
  _committed = gpu_cmdbuf_get_native(_cmds);
  gpu_cmdbuf_commit(_cmds);
  gpu_destroy_cmdbuf(_cmds);
  _cmds = gpu_cmdbuf{0};
}

CGRect BrushAirbrush::strokeNewUpdate(br_stroke_s* stroke) {
  im_rect r = im_plot_update(_plot, stroke);
  commitCmds();
  return rect_of(r);
}

// Pieces already committed ran first; what is left goes with the frame,
// which commits it right after its composite.
CGRect BrushAirbrush::strokeNewFrameUpdate(br_stroke_s* stroke, gpu_cmdbuf& open, size_t& work) {
  IM_ASSERT(!open.id);
  im_rect r = im_plot_update(_plot, stroke);
  if (_cmds.id) {
    open = _cmds;
    work = _cmdsWorkKnown ? _cmdsWork : 0;
    _committed = gpu_cmdbuf_get_native(_cmds);
    _cmds = gpu_cmdbuf{0};
  }
  return rect_of(r);
}

void BrushAirbrush::strokeNewEnd(br_stroke_s* stroke) {
  im_plot_end(_plot, stroke);
  commitCmds();
  _committed.reset();
  if (!regenerates_each_stroke(*_settings)) return;
  // A fresh random nib for the next stroke: the side and file name have
  // not changed, so the old nib must go first.
  _texStamp.reset();
  onSettingsApply();
}

gpu_cmdbuf BrushAirbrush::getOrCreateCmds() {
  const gpu_cmdbuf cmds = stampCmds(0);
  _cmdsWorkKnown = false;  // work of another kind: its size is not known here
  return cmds;
}

gpu_cmdbuf BrushAirbrush::stampCmds(size_t work) {
  if (!_cmds.id) {
    _cmds = gpu_cmdbuf_begin("brush update");
    _cmdsWork = 0;
    _cmdsWorkKnown = true;
  }
  _cmdsWork += work;
  return _cmds;
}

void BrushAirbrush::invalidateTextures() {
  _texPattern.reset();
  _patternFilename.clear();
  _stampFilename.clear();
  _texStamp.reset();
}

void BrushAirbrush::onSettingsApply() {
  if (!strokeParams()) return;
  freeMixBuffers();
  const BrushAirbrushSettings& s = *_settings;
  unsigned d = nib_side(s.size());
  apply_pattern(s, _texPattern, _patternFilename);
  if (_texStamp && _stampPow2Dims == static_cast<float>(d) && _stampFilename == s.alphaFilename()) return;
  _stampPow2Dims = static_cast<float>(d);
  _stampFilename = s.alphaFilename();
  uint8_t* mask = airbrush_nib_mask(s, d, strokeParams()->rand());
  _texStamp.reset();
  if (!mask) return;
  const uint8_t* levels[1] = {mask};
  _texStamp = std::make_unique<IMTexture>(levels, 1, d, d, false);
  std::free(mask);
}

void BrushAirbrush::jitterStampColorsFrom(float* first, float* end) {
  const BrushAirbrushSettings& st = *_settings;
  int mode = st.jitterColorMode();
  float size = st.size() * st.overrideScale();
  float k = 1 / std::max(size, 0.1f);
  float kf = k * st.jitterNoiseFreq();
  for (float* q = first; q < end; q += kQuadFloats) {
    float h = _hsv[0], s = _hsv[1], v = _hsv[2];
    if (mode == 1) {
      jitterHsv(&h, &s, &v);
    } else if (mode == 3) {
      _noiseZ += st.spacing() * size * k;
      float x = q[0] * kf, y = q[1] * kf;
      jitter_hsv(st, noise01(x, y, _noiseZ), noise01(-x, y, _noiseZ + kNoiseZ2), noise01(-y, x, kNoiseZ3 - _noiseZ),
                 &h, &s, &v);
    }
    im_color c = im_color_hsv_to_rgb(h, s, v);
    float flow = q[12];
    q[9] = c.r * flow, q[10] = c.g * flow, q[11] = c.b * flow;
  }
}

void BrushAirbrush::plotCallback(void* user, int event, void* data) {
  auto* self = static_cast<BrushAirbrush*>(user);
  if (event == IM_PLOT_EVENT_REDRAW) {
    std::shared_ptr<IMStage> stage = self->strokeParams()->stage();
    if (stage) {
      self->dirtyRectAdd(stage->bufferRect());
      if (data) stage->clear(rect_of(*static_cast<im_rect*>(data)));
      else stage->clear();
    }
    self->_mixNeedsClear = true;
    self->_noiseZ = self->_noiseZBegin;
    *self->_rand = self->_strokeRand;
  } else if (event == IM_PLOT_EVENT_SPAN) {
    self->drawSpan(*static_cast<im_plot_span_s*>(data));
  } else if (event == IM_PLOT_EVENT_PIECE) {
    self->drawPiece(*static_cast<im_plot_piece_s*>(data));
    self->commitIfGpuIdle();
  }
}
