#include "brushes/pens/PenBristlesLegacy.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "brushes/IMMath.h"
#include "brushes/pens/BrushPen.h"
#include "brushes/pens/br_bristles.h"
#include "brushes/tip.h"
#include "platform/uikit/UIColor.h"
#include "raster/IMLayer.h"
#include "raster/IMStage.h"
#include "raster/IMTiling.h"
#include "raster/SketchLayerTile.h"

namespace {

void sample_cb(void* user, int n, const float* roots, float* out) {
  static_cast<PenBristlesLegacy*>(user)->sample(n, roots, out);
}

void stamp_cb(void* user, int n, const float* dabs) { static_cast<PenBristlesLegacy*>(user)->stampBulk(n, dabs); }

// The pixel's straight colour and alpha (premultiplied 0xAARRGGBB in).
void legacy_unpremultiply(uint32_t px, float* out) {
  const float a = float(px >> 24) / 255;
  const float k = a > 0.001f ? 1 / a : 1;
  out[0] = float((px >> 16) & 0xff) / 255 * k;
  out[1] = float((px >> 8) & 0xff) / 255 * k;
  out[2] = float(px & 0xff) / 255 * k;
  out[3] = a;
}

// The whole pixels the points cover, inside the layer; null when none.
CGRect points_box(int n, const float* points, CGSize layer) {
  double minX = layer.width - 1, minY = layer.height - 1, maxX = 0, maxY = 0;
  for (int i = 0; i < n; ++i) {
    minX = std::min(minX, std::floor(double(points[2 * i])));
    maxX = std::max(maxX, std::ceil(double(points[2 * i])));
    minY = std::min(minY, std::floor(double(points[2 * i + 1])));
    maxY = std::max(maxY, std::ceil(double(points[2 * i + 1])));
  }
  minX = std::max(minX, 0.0), minY = std::max(minY, 0.0);
  maxX = std::min(maxX, layer.width - 1), maxY = std::min(maxY, layer.height - 1);
  if (maxX < minX || maxY < minY) return CGRectNull;
  return CGRectMake(minX, minY, std::trunc(maxX - minX) + 1, std::trunc(maxY - minY) + 1);
}

}  // namespace

PenBristlesLegacy::PenBristlesLegacy() {
  setInterpRate(8);
  setInterpMax(1024);
  setPreviewMode(10);
  loadDefaults();
}

PenBristlesLegacy::~PenBristlesLegacy() {
  freeStamp();
  bb_free(_brush);
}

void PenBristlesLegacy::loadDefaults() {
  const std::pair<const char*, NSAny> defaults[] = {
      {"density", 0.6f},        {"flow", 1.0f},         {"length", 4},          {"round", 0.125f},
      {"thickness", 2.5f},      {"jitterVertical", 0.1f}, {"jitterBrightness", 0.05f}, {"jitterHue", 0.0f},
      {"mixStart", 5.0f},       {"mixJitter", 0.1f},    {"mixRate", 0.01f},     {"mixDry", false},
      {"noiseAmp", 0.13f},      {"noiseFreq", 0.04f},   {"pressureFlow", 1.0f}, {"pressureSize", 0.25f},
      {"limitSizeMin", 0.0f},   {"limitSizeMax", 2.0f},
  };
  for (const auto& [key, value] : defaults) _values.setObject(value, key);
}

NSAny PenBristlesLegacy::getParameters() {
  return NSAny::array({
      "IMParamsSectionBegin", "Bristles",
      "IMParamsSlider", "Density", 0, 1, "%0.0f%%", "density",
      "IMParamsSlider", "Flow", 0, 1, "%0.0f%%", "flow",
      "IMParamsSlider", "Length", 1, 10, "%0.0f%", "length",
      "IMParamsSlider", "Round", 0, 1, "%0.1f%", "round",
      "IMParamsSlider", "Thickness", 1, 10, "%0.1f%", "thickness",
      "IMParamsSectionEnd",
      "IMParamsSectionBegin", "Jitter",
      "IMParamsSlider", "Offset", 0, 1, "%0.0f%%", "jitterVertical",
      "IMParamsSlider", "Brightness", 0, 0.1, "%0.0f%%", "jitterBrightness",
      "IMParamsSlider", "Hue", 0, 0.1, "%0.0f%%", "jitterHue",
      "IMParamsSectionEnd",
      "IMParamsSectionBegin", "Mixing",
      "IMParamsSlider", "Start", 0, 100, "%0.0f%", "mixStart",
      "IMParamsSlider", "Jitter", 0, 1, "%0.0f%%", "mixJitter",
      "IMParamsSlider", "Rate", 0, 0.1, "%0.1f%%", "mixRate",
      "IMParamsSwitch", "Dry", "mixDry",
      "IMParamsSectionEnd",
      "IMParamsSectionBegin", "Noise",
      "IMParamsSlider", "Amplitude", 0, 0.15, "%0.0f%%", "noiseAmp",
      "IMParamsSlider", "Frequency", 0, 0.1, "%0.0f%%", "noiseFreq",
      "IMParamsSectionEnd",
      "IMParamsSectionBegin", "Pressure",
      "IMParamsSlider", "Flow", 0, 1, "%0.0f%%", "pressureFlow",
      "IMParamsSlider", "Size", 0, 1, "%0.0f%%", "pressureSize",
      "IMParamsSectionEnd",
      "IMParamsSectionBegin", "Size limits",
      "IMParamsSliderExp", "Min", 0, 16, "%0.0f%%", "limitSizeMin",
      "IMParamsSliderExp", "Max", 0, 16, "%0.0f%%", "limitSizeMax",
      "IMParamsSectionEnd",
  });
}

void PenBristlesLegacy::freeStamp() {
  if (_stamp == 0) return;
  if (std::shared_ptr<IMStage> stage = buffer()) stage->stampFree(_stamp);
  _stamp = 0;
}

void PenBristlesLegacy::settingsChanged() { freeStamp(); }

void PenBristlesLegacy::strokeBegin(CGPoint point, double time) {
  Pen::strokeBegin(point, time);
  if (std::shared_ptr<IMStage> stage = buffer()) stage->setLinearBlend(false);
  const float density = valueFloat("density", 0.6f), length = valueFloat("length", 4);
  const float thickness = valueFloat("thickness", 2.5f), rate = valueFloat("mixRate", 0.01f);
  const bool dry = valueBool("mixDry", false);
  setInterpRate(std::max(length * 0.5f, 1.0f));
  setInterpMax(64);
  bb_free(_brush);
  _brush = bb_new(int32_t(2 * _size * density), _size, length, thickness);
  bb_set_callbacks(_brush, sample_cb, stamp_cb, this);
  bb_set_jitter(_brush, 1, valueFloat("round", 0.125f), valueFloat("jitterBrightness", 0.05f),
                valueFloat("jitterHue", 0));
  bb_set_mix(_brush, int32_t(valueFloat("mixStart", 5)), valueFloat("mixJitter", 0.1f), dry ? rate * 10 : rate);
  bb_set_noise(_brush, _size * valueFloat("noiseAmp", 0.13f), valueFloat("noiseFreq", 0.04f));
  bb_move_to(_brush, float(point.x), float(point.y));
  if (dry) {
    bb_load(_brush, nullptr);
  } else {
    double rgba[4] = {0, 0, 0, 1};
    auto tool = brush();
    if (tool && tool->strokeParams() && tool->strokeParams()->color())
      tool->strokeParams()->color()->getRed(&rgba[0], &rgba[1], &rgba[2], &rgba[3]);
    const float colour[4] = {float(rgba[0]), float(rgba[1]), float(rgba[2]), 1};
    bb_load(_brush, colour);
  }
  strokePressure(0, 0);
}

void PenBristlesLegacy::strokePressure(float pressure, float /*velocity*/) {
  if (!_brush) return;
  const float flow = valueFloat("flow", 1);
  bb_load_alpha(_brush, flow * std::clamp(1 - valueFloat("pressureFlow", 1) * (1 - pressure), 0.0f, 1.0f));
  bb_set_scale(_brush, 1 - valueFloat("pressureSize", 0.25f) * (1 - pressure));
}

void PenBristlesLegacy::strokeMove(CGPoint point, double time) {
  Pen::strokeMove(point, time);
  if (_brush) bb_stroke_to(_brush, float(point.x), float(point.y));
}

void PenBristlesLegacy::strokeEnd() {
  bb_free(_brush);
  _brush = nullptr;
}

void PenBristlesLegacy::sample(int n, const float* points, float* out) {
  std::fill(out, out + 4 * n, 0.0f);
  auto tool = brush();
  std::shared_ptr<IMLayer> layer = tool && tool->strokeParams() ? tool->strokeParams()->activeLayer() : nullptr;
  if (!layer || n <= 0) return;
  const CGRect box = points_box(n, points, layer->size());
  if (CGRectIsNull(box)) return;
  const uint32_t ts = layer->tileSize();
  // Each block reads its own tile and writes only the samples of the points
  // inside it. Tiles are read, never locked for writing, so sampling leaves
  // the layer's change count and tile ids alone.
  IMTiling::forEachTileInRect(box, ts, uint32_t(layer->xTiles()), uint32_t(layer->yTiles()),
                              [&](uint32_t tx, uint32_t ty) {
    if (layer->isTileEmptyX(tx, ty)) return;
    std::shared_ptr<SketchLayerTile> tile = layer->getTileX(tx, ty);
    if (!tile) return;
    tile->syncCpuIfDirty();
    uint32_t stride = 0;
    const uint8_t* bits = static_cast<const uint8_t*>(tile->lockBitsWithStride(&stride));
    for (int i = 0; bits && i < n; ++i) {
      const double px = std::floor(points[2 * i] - double(ts) * tx), py = std::floor(points[2 * i + 1] - double(ts) * ty);
      if (px < 0 || py < 0 || px >= ts || py >= ts) continue;
      const auto* row = reinterpret_cast<const uint32_t*>(bits + size_t(py) * stride);
      legacy_unpremultiply(row[size_t(px)], out + 4 * i);
    }
    tile->unlockBits();
  }, 1);
}

void PenBristlesLegacy::stampBulk(int n, const float* dabs) {
  std::shared_ptr<IMStage> stage = buffer();
  if (!stage || n <= 0) return;
  if (_stamp == 0) {
    _stampRadius = 2.5f;
    const unsigned side = IMMath::nextPow2(6);
    uint8_t* mask = tip_mask_hardness(side, true, 1, 0.5f);
    const uint8_t* levels[1] = {mask};
    _stamp = IMStage::stampCreateFromBytes(levels, 1, side, side, false);
    std::free(mask);
    _stampScaleAdj = 6.0f / float(side);
  }
  dirtyRectAdd(stage->stampBulk(_stamp, uint32_t(n), dabs, _stampScaleAdj / _stampRadius));
}
