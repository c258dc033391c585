// The current tool and what strokes are drawn with: the tool's brush (made
// anew at every selection and made the process-wide current brush), the
// tool blend, the brush colour and the active layer. An unknown tool id
// never leaves the canvas without a brush: 13 draws as Sketchy, anything
// else is refused and the current tool stays.
#include <algorithm>
#include <iterator>

#include "brushes/BrushAirbrush.h"
#include "brushes/BrushStrokeParams.h"
#include "brushes/pens/BrushPen.h"
#include "brushes/tool_table.h"
#include "brushes/tools/BrushBlur.h"
#include "brushes/tools/BrushFill.h"
#include "brushes/tools/BrushPixels.h"
#include "brushes/tools/BrushSelect.h"
#include "brushes/tools/BrushSketchy.h"
#include "brushes/tools/BrushSmooth.h"
#include "brushes/tools/BrushSmudgeAlt.h"
#include "brushes/tools/BrushText.h"
#include "brushes/tools/BrushVector.h"
#include "canvas/SketchView.h"
#include "documents/stats/SketchStats.h"
#include "platform/base/im_assert.h"
#include "platform/base/im_log.h"
#include "platform/foundation/ns_notification_center.h"
#include "raster/IMLayer.h"

namespace {

using BrushMaker = std::shared_ptr<Brush> (*)();

template <class T>
std::shared_ptr<Brush> make() {
  return std::make_shared<T>();
}

// The brush of each tool id; 13 (not a tool) draws with the Sketchy brush.
constexpr BrushMaker kToolBrushes[] = {
    [] { return std::shared_ptr<Brush>(std::make_shared<BrushAirbrush>("")); },  // 0 Brush
    make<BrushBlur>,                                                               // 1
    make<BrushEraser>,                                                             // 2
    make<BrushFill>,                                                               // 3
    [] { return std::shared_ptr<Brush>(BrushPen::create()); },                    // 4 Pen
    make<BrushPixels>,                                                             // 5
    [] { return std::shared_ptr<Brush>(BrushProcedural::create()); },             // 6
    make<BrushSelect>,                                                             // 7
    make<BrushSketchy>,                                                            // 8
    make<BrushSmooth>,                                                             // 9
    make<BrushSmudgeAlt>,                                                          // 10 Smudge
    make<BrushText>,                                                               // 11
    make<BrushVector>,                                                             // 12
    make<BrushSketchy>,                                                            // 13
};
static_assert(std::size(kToolBrushes) == kToolNone + 1);

constexpr int kStatToolChanged = 21;
constexpr int kStatColorChanged = 1;

}  // namespace

void SketchView::setTool(int64_t tool) {
  if (tool < 0 || tool > kToolNone) {
    // No brush would be left for the next stroke: keep the current one.
    im_log("Invalid style: %lld", static_cast<long long>(tool));
    return;
  }
  if (tool != _tool) _stats->performAction(kStatToolChanged);
  closeTextController();
  _tool = tool;
  if (tool == kToolNone) im_log("Invalid style: %lld", static_cast<long long>(tool));
  std::shared_ptr<Brush> brush = kToolBrushes[tool]();
  Brush::sharedSelect(brush);
  brush->setStrokeParams(_strokeParams);
  if (tool == kToolText && isTextLayer(_activeLayer)) textControllerActivate();
}

void SketchView::setToolBlend(int32_t blend) {
  if (blend == _toolBlend) return;
  _toolBlend = blend;
  NSNotificationCenter::defaultCenter()->postNotificationName(IMBrushBlendChangedNotification);
}

void SketchView::setBrushColor(std::shared_ptr<UIColor> color) {
  _brushColor = std::move(color);
  _strokeParams->setColor(_brushColor);
  if (_stats->lastAction() != kStatColorChanged) _stats->performAction(kStatColorChanged);
}

void SketchView::setActiveLayer(uint32_t index) {
  IM_ASSERT(index < kLayerSlots);
  if (_textController && !(index == _activeLayer && isTextLayer(index) && _tool == kToolText)) closeTextController();
  _activeLayer = index;
  if (_tool == kToolText && isTextLayer(index)) textControllerActivate();
}

bool SketchView::isTextLayer(uint32_t index) const {
  const auto layer = getLayer(index);
  return layer && layer->type() == 1;
}

std::shared_ptr<BrushSettingsBase> SketchView::getBrushSettings() const {
  const std::shared_ptr<Brush> brush = Brush::sharedInstance();
  return brush ? brush->getSettings() : nullptr;
}

float SketchView::getBrushRadius() const {
  const std::shared_ptr<Brush> brush = Brush::sharedInstance();
  float radius = brush ? brush->getTouchPreviewRadius() : 0;
  if (radius == 0) return 24;
  radius *= float(calculateCanvasScale());
  if (_tool == kToolSketchy || _tool == kToolSmooth) radius *= 0.25f;
  return std::clamp(radius, 4.0f, 256.0f);
}
