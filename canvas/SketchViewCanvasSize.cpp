// The canvas size and what the view transform says about zoom and
// orientation. A size change rebuilds all 256 layer slots empty; callers
// then restore the layer count, properties and pixels. (0, 0) is the
// no-canvas state (no layer, no frame); any other size must have whole,
// finite sides of at least one pixel.
#include <algorithm>
#include <climits>
#include <cmath>

#include "canvas/SketchView.h"
#include "gpu/gpu_metal.h"
#include "platform/base/im_log.h"
#include "raster/IMCompositor.h"
#include "raster/IMLayer.h"
#include "util/device.h"
#include "util/image.h"

namespace {

bool acceptable_side(double v) { return std::isfinite(v) && v >= 1; }

int32_t whole_pixels(double v) { return int32_t(std::min(v, double(INT32_MAX))); }

// The longest side fitted to the texture limit (1024 at least), keeping
// the aspect ratio; the factor and the products are single precision.
CGSize fit_to_texture_limit(double w, double h) {
  const uint32_t limit = std::max<uint32_t>(gpu_max_texture_size(), 1024);
  const double longest = std::max(w, h);
  if (longest <= limit) return CGSizeMake(w, h);
  const float factor = float(limit / longest);
  return CGSizeMake(std::max(1.0f, std::floor(float(w) * factor)), std::max(1.0f, std::floor(float(h) * factor)));
}

}  // namespace

void SketchView::setResolution(CGSize size) {
  double w = size.width, h = size.height;
  const bool noCanvas = w == 0 && h == 0;
  if (!noCanvas && !(acceptable_side(w) && acceptable_side(h))) {
    im_log("Canvas size %g x %g refused: sides must be whole pixels, at least 1", w, h);
    return;
  }
  w = std::floor(w);
  h = std::floor(h);
  _maxLayerCount = uint32_t(max_layer_count(whole_pixels(w), whole_pixels(h)));
  if (_layers[0] && w == _canvasSize.width && h == _canvasSize.height) return;
  const CGSize fitted = fit_to_texture_limit(w, h);
  dropLayers();
  if (noCanvas) {
    _canvasSize = CGSizeZero;
    return;
  }
  _canvasSize = fitted;
  setBounds(CGRectMake(0, 0, fitted.width, fitted.height));
  setDrawableSize(fitted);
  _compositor->resize(fitted, kTileSize);
  for (uint32_t i = 0; i < kLayerSlots; ++i) {
    auto layer = std::make_shared<IMLayer>(fitted, kTileSize);
    layer->setBlendMode(0);
    layer->setOpacity(1);
    layer->setVisible(true);
    _layerList[i] = layer.get();
    _layers[i] = std::move(layer);
  }
  if (_externalView) externalScreenAttach();
}

void SketchView::dropLayers() {
  for (uint32_t i = 0; i < kLayerSlots; ++i) {
    if (_layers[i]) _layers[i]->clear();
    _layers[i].reset();
    _layerList[i] = nullptr;
  }
}

double SketchView::calculateCanvasScale() const {
  const CGAffineTransform t = transform();
  return std::sqrt(t.a * t.a + t.b * t.b);
}

int SketchView::currentOrientation() const { return transform_orientation_code(transform()); }
