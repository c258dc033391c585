#include "brushes/tools/BrushBlur.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "brushes/IMMath.h"
#include "brushes/settings/BrushBlurSettings.h"
#include "brushes/tip.h"
#include "gpu/im.h"
#include "raster/IMGraphicsBuffer.h"
#include "raster/IMLayer.h"
#include "raster/IMStage.h"
#include "raster/IMStageExchange.h"

namespace {

class BlurSettingsLink : public BrushBlurSettingsDelegate {
 public:
  explicit BlurSettingsLink(BrushBlur* brush) : brush_(brush) {}
  void onSettingsApply() override { brush_->onSettingsApply(); }

 private:
  BrushBlur* brush_;
};

// 2 * size + 1 as a whole number, at least 1 (also for stored sizes out of
// range) and at most the largest texture side.
uint32_t stamp_side(float size) {
  float n = 2 * size + 1;
  if (!(n >= 1)) return 1;
  return static_cast<uint32_t>(std::min(n, 4096.0f));
}

float blur_distance(CGPoint a, CGPoint b) { return std::hypot(float(a.x - b.x), float(a.y - b.y)); }

// The work window (x0, y0, n, n) around the batch's rectangle: centred on
// it, or behind the direction of travel for motion blur; moved inside the
// canvas.
CGRect work_window(CGRect r, double n, bool motion, CGPoint dir, CGSize canvas) {
  double x0, y0;
  if (motion) {
    x0 = std::floor(dir.x > 0 ? r.origin.x - (n - r.size.width) : r.origin.x);
    y0 = std::floor(dir.y > 0 ? r.origin.y - (n - r.size.height) : r.origin.y);
  } else {
    x0 = std::floor(r.origin.x - (n - r.size.width) / 2);
    y0 = std::floor(r.origin.y - (n - r.size.height) / 2);
  }
  if (x0 + n > canvas.width) x0 = canvas.width - n;
  if (y0 + n > canvas.height) y0 = canvas.height - n;
  return CGRectMake(std::max(x0, 0.0), std::max(y0, 0.0), n, n);
}

}  // namespace

BrushBlur::BrushBlur() {
  _settings = BrushSettingsBase::make<BrushBlurSettings>();
  _settingsLink = std::make_shared<BlurSettingsLink>(this);
  _settings->setDelegate(_settingsLink);
  onSettingsApply();
}

BrushBlur::~BrushBlur() {
  if (_stamp == 0) return;
  if (std::shared_ptr<IMStage> stage = strokeParams() ? strokeParams()->stage() : nullptr)
    stage->stampFree(_stamp);
}

std::shared_ptr<BrushSettingsBase> BrushBlur::getSettings() { return _settings; }

float BrushBlur::getOpacity() { return _settings->opacity(); }

float BrushBlur::getTouchPreviewRadius() { return _settings->size() * _previewFactor; }

void BrushBlur::replaceBuffers(uint32_t side) {
  for (auto& b : _tempBuffer)
    b = std::make_shared<IMGraphicsBuffer>(CGSizeMake(side, side), IMGraphicsBufferOptionHighPrecisionColor);
}

void BrushBlur::onSettingsApply() {
  std::shared_ptr<IMStage> stage = strokeParams() ? strokeParams()->stage() : nullptr;
  if (!stage) return;  // the stamp of another size stays until a stroke begins with a stage
  if (_stamp != 0) stage->stampFree(_stamp);
  _stamp = 0;
  const uint32_t n = stamp_side(_settings->size());
  const uint32_t old = _dims;
  _dims = IMMath::nextPow2(n);
  _stampScale = float(n) / float(_dims);
  uint8_t* bytes = tip_mask_hardness(_dims, true, 1, 0);
  const uint8_t* levels[1] = {bytes};
  _stamp = IMStage::stampCreateFromBytes(levels, 1, _dims, _dims, false);
  _stampSide = n;
  std::free(bytes);
  if (_dims != old) replaceBuffers(_dims);
}

void BrushBlur::touchBegan() {
  _finalInvalidateRect = CGRectNull;
  _previewFactor = 1;
}

void BrushBlur::strokeBegin(CGPoint point, double time) {
  _canvasSize = strokeParams()->canvasSize();
  // A mask made for another size (changed while no stage was there) is
  // made again as well.
  if (_stamp == 0 || _stampSide != stamp_side(_settings->size())) onSettingsApply();
  _lastTime = time;
  _prev = _prevPrev = _place = point;
  _size = _settings->size() < 1 ? 1 : std::floor(_settings->size());
  _rate = std::max(1.0f, _size * 0.025f * _settings->overrideScale());
  _accumDebt = 0;
}

void BrushBlur::strokeBatchBegin() { _batchFirstStamp = _place; }

void BrushBlur::strokeMove(CGPoint point, double time) {
  float l = blur_distance(point, _prev);
  while (_accumDebt <= l) {
    const double f = l == 0 ? 1 : _accumDebt / l;
    const CGPoint q = CGPointMake(_prev.x + f * (point.x - _prev.x), _prev.y + f * (point.y - _prev.y));
    const double s = _lastTime + f * (time - _lastTime);
    stampAtPosition(float(q.x), float(q.y), s);
    _prevPrev = _prev;
    _prev = _place = q;
    _lastTime = s;
    _accumDebt = std::max(0.5f, _size * 0.1f * _settings->overrideScale());
    l = blur_distance(point, _prev);
  }
}

void BrushBlur::stampAtPosition(float x, float y, double /*time*/) {
  _rate = std::max(1.0f, _settings->overrideScale() * _size * 0.025f);
  std::shared_ptr<IMStage> stage = strokeParams()->stage();
  if (!stage || _stamp == 0) return;
  const float scale = _settings->overrideScale() * _stampScale;
  dirtyRectAdd(stage->stamp(_stamp, 1, x, y, CGSizeMake(scale, scale), 0));
}

IMGraphicsBuffer& BrushBlur::blurRounds(gpu_cmdbuf cmds, float amount, float dx, float dy, float texel) {
  const bool motion = _settings->motion();
  IMGraphicsBuffer* src = _tempBuffer[0].get();
  IMGraphicsBuffer* dst = _tempBuffer[1].get();
  float k = 1;
  do {
    gpu_cmdbuf_debug_push(cmds, "blur dist %f", double(k));
    if (motion) {
      const float c = std::min(k, amount / 8);
      im_draw_blur(cmds, src->gpuTexture(), dst->gpuTexture(), true, dx * c, dy * c);
      std::swap(src, dst);  // the result is read by the next round
      k *= 8;
    } else {
      const float c = std::min(k, amount / 3) * texel;
      im_draw_blur(cmds, src->gpuTexture(), dst->gpuTexture(), false, c, 0);
      im_draw_blur(cmds, dst->gpuTexture(), src->gpuTexture(), false, 0, c);
      k *= 3;
    }
    gpu_cmdbuf_debug_pop(cmds);
  } while (k < amount);
  return *src;
}

void BrushBlur::strokeBatchEnd() {
  std::shared_ptr<IMStage> stage = strokeParams()->stage();
  std::shared_ptr<IMLayer> layer = strokeParams()->activeLayer();
  if (!stage || !layer) return;
  const double bx = _prev.x - _batchFirstStamp.x, by = _prev.y - _batchFirstStamp.y;
  const double travel = std::hypot(bx, by);
  const CGPoint dir = travel < 0.1 ? CGPointMake(1, 0) : CGPointMake(bx / travel, by / travel);
  const bool h = stage->mirroringHorizontal(), v = stage->mirroringVertical();
  stage->flush();
  const CGRect r = stage->rectWithoutMirroring();
  const CGRect canvas = CGRectMake(0, 0, _canvasSize.width, _canvasSize.height);
  if (CGRectIsNull(r) || CGRectIsEmpty(r) || !CGRectIntersectsRect(r, canvas)) return;
  const uint32_t side = IMMath::nextPow2(uint32_t(std::ceil(std::max(r.size.width, r.size.height))));
  if (side > _dims) {
    _dims = side;
    replaceBuffers(side);
  }
  const double n = _dims;
  const bool motion = _settings->motion();
  const CGRect window = work_window(r, n, motion, dir, _canvasSize);
  const float u = float(1 / n);
  const float amount = motion ? float(travel) * _settings->strength() * pressure()
                              : _settings->strength() * pressure() * 9;
  gpu_cmdbuf cmds = gpu_cmdbuf_begin("blur batch");
  const int passes = (v ? 2 : 1) * (h ? 2 : 1);
  for (int i = 0; i < passes; ++i) {
    const CGRect rp = IMMath::mirrorRect(window, i, h, v, _canvasSize);
    gpu_cmdbuf_debug_push(cmds, "load");
    IMStageExchange::colorBufferLoadFromLayer(*stage, *_tempBuffer[0], *layer, rp, 1, cmds);
    gpu_cmdbuf_debug_pop(cmds);
    float dx = float(dir.x) * u, dy = float(dir.y) * u;
    if (h && (i & 1)) dx = -dx;
    if (v && (i > 1 || (i == 1 && !h))) dy = -dy;
    IMGraphicsBuffer& result = blurRounds(cmds, amount, dx, dy, u);
    for (auto& b : _tempBuffer) b->gpuAccessedWith(cmds);
    gpu_cmdbuf_debug_push(cmds, "put");
    IMStageExchange::colorBufferPutToLayer(*stage, result, *layer, rp, true, _settings->opacity(),
                                           strokeParams()->blendMode(), cmds);
    gpu_cmdbuf_debug_pop(cmds);
  }
  gpu_cmdbuf_commit(cmds);
  gpu_destroy_cmdbuf(cmds);
  stage->clear();
  const CGRect grown = IMMath::expandRect(r, h, v, _canvasSize);
  _finalInvalidateRect = CGRectIsNull(_finalInvalidateRect) ? grown : CGRectUnion(grown, _finalInvalidateRect);
}
