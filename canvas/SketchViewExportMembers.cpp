// What an exported document records besides its layers: the settings
// dictionary and the thumbnail. These give what the canvas knows of itself
// (size, orientation, title, tool, colour, layer count and each layer's
// blend, opacity, visibility, name, colour tag and type) and a JPEG of the
// flattened drawing; saving a drawing to its slot builds the same members.
#include <algorithm>
#include <cmath>

#include "canvas/SketchView.h"
#include "gpu/im.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIImage.h"
#include "raster/IMLayer.h"
#include "util/UIColorAdditions.h"
#include "util/image.h"

NSAny SketchView::documentSettings(CGAffineTransform transform) {
  NSAny settings = NSAny::dictionary();
  settings.setObject(uint64_t(_activeLayer), "ActiveLayer");
  if (_brushColor) settings.setObject(uint64_t(argbHex(*_brushColor) & 0xFFFFFF), "BrushColor");
  settings.setObject(int64_t(_tool), "BrushStyle");
  settings.setObject(int64_t(_mirrorMode), "MirrorMode");
  settings.setObject(int64_t(_shapeMode), "ShapeMode");
  settings.setObject(uint64_t(_canvasSize.width), "Width");
  settings.setObject(uint64_t(_canvasSize.height), "Height");
  settings.setObject(int64_t(im_get_color_space()), "ColorSpace");
  settings.setObject(int64_t(transform_orientation_code(transform)), "Orientation");
  if (!_title.empty()) settings.setObject(_title, "Title");
  settings.setObject(uint64_t(_maxLayerCount), "MaxLayers");
  settings.setObject(uint64_t(_layerCount), "LayerCount");
  for (uint32_t i = 0; i < _layerCount && i < kLayerSlots; ++i) {
    const auto& layer = _layers[i];
    if (!layer) continue;
    const std::string n = std::to_string(i);
    settings.setObject(int64_t(layer->blendMode()), "BlendMode" + n);
    settings.setObject(double(layer->opacity()), "Opacity" + n);
    settings.setObject(layer->visible(), "Visible" + n);
    if (layer->name()) settings.setObject(*layer->name(), "Name" + n);
    if (layer->color()) settings.setObject(*layer->color(), "Color" + n);
    settings.setObject(layer->type() == 1 ? "text" : "raster", "Type" + n);
  }
  return settings;
}

// The flattened drawing, longer side 256 pixels, turned like the view,
// JPEG at quality 0.8.
NSAny SketchView::documentThumbnail() {
  const auto image = getSaveImageAutoRotated(true, false);
  if (!image || !image->CGImage()) return NSAny();
  const double w = _canvasSize.width, h = _canvasSize.height, longer = std::max(w, h);
  const auto small = image_scaled_to_size(image, std::max(1.0, std::floor(w / longer * 256)),
                                          std::max(1.0, std::floor(h / longer * 256)));
  return small ? UIImageJPEGRepresentation(small, 0.8) : NSAny();
}
