// Text layers on the canvas: a Text tool tap makes a text layer (into the
// active layer when that is empty), the on-canvas editor opens on the
// active text layer and every edit it reports becomes a "layer-text" step,
// and painting with another tool on a text layer first asks to rasterise
// it. The editor belongs to the drawing screen; the canvas makes it through
// its host hooks.
#include <string>

#include "brushes/Brush.h"
#include "brushes/settings/BrushTextSettings.h"
#include "brushes/tool_table.h"
#include "canvas/SketchTextEditor.h"
#include "canvas/SketchView.h"
#include "canvas/SketchViewCommands.h"
#include "canvas/SketchViewHost.h"
#include "canvas/tra_manager.h"
#include "documents/stats/SketchStats.h"
#include "platform/foundation/ns_date.h"
#include "platform/uikit/UIColor.h"
#include "raster/IMLayer.h"
#include "raster/IMLayerTextData.h"

namespace {

// Creates text layers, connects the active one to the on-canvas editor and turns text into pixels
// when asked. createTextLayerAt prepares the text data, runs it as an undoable action and then
// opens the editor through textControllerActivate. From then on the editor reports changes to a
// block that turns them into further actions. The open editor is kept in _textController, and
// rasterizeActiveTextLayer closes it before converting the layer.
constexpr int kStatTextEdited = 45;

// The current tool colour with the text settings' opacity.
std::shared_ptr<UIColor> text_color(float opacity) {
  CGFloat r = 0, g = 0, b = 0, a = 1;
  if (const auto color = tool_current_color()) color->getRed(&r, &g, &b, &a);
  // The tool colour's own alpha is read but replaced by the given opacity. Without a tool colour
  // the text is black.
  return UIColor::colorWithRed(r, g, b, opacity);
}

}  // namespace

void SketchView::createTextLayerAt(CGPoint location) {
  const bool empty = !getLayerHasData(_activeLayer);
  // The limit matters only when a layer must be added; an empty active layer is overwritten, so
  // the count stays the same.
  if (!empty && _layerCount >= _maxLayerCount) {
    SketchViewHost::showAlert("Cannot add new text layer",
                              "Already using maximum number of layers for this canvas size and device.");
    return;
  }
  auto data = std::make_shared<IMLayerTextData>();
  const auto settings = std::dynamic_pointer_cast<BrushTextSettings>(getBrushSettings());
  data->setColor(text_color(settings ? settings->opacity() : 1));
  data->setSize(CGSizeMake(100, 100));
  if (settings) {
    data->setFont(settings->font());
    data->setFontSize(settings->size());
  }
  const CGFloat zoom = calculateCanvasScale();
  const auto self = std::static_pointer_cast<SketchView>(shared_from_this());
  data->setTransform(
      CGAffineTransformScale(SketchViewHost::textTransformForTapAt(location, self), zoom, zoom));
  tra_action* action = tra_action_create("layer-add-text");
  tra_action_set_int(action, "layer", int32_t(_activeLayer));
  tra_action_set_bool(action, "overwrite", empty);
  tra_action_set_string(action, "data", SketchViewCommands::textJson(*data).c_str());
  runUndoAction(action);
  // The editor attaches to whichever layer is active, so it is opened after the action has run.
  textControllerActivate();
  if (_textController) _textController->dragCreateBegin(location);
}

void SketchView::textControllerActivate() {
  if (_textController) return;
  const std::shared_ptr<IMLayer> layer = getLayer(_activeLayer);
  std::shared_ptr<SketchTextEditor> controller = SketchViewHost::textEditor();
  if (!controller || !layer) return;
  const auto self = std::static_pointer_cast<SketchView>(shared_from_this());
  controller->attachTo(self, layer);
  // The data is loaded before the update block is set, so loading it cannot reach the block and
  // record a step.
  controller->setData(layer->textData());
  std::weak_ptr<SketchView> weakView = self;
  std::weak_ptr<IMLayer> weakLayer = layer;
  controller->setUpdateBlock([weakView, weakLayer](std::shared_ptr<IMLayerTextData> data) {
    const auto view = weakView.lock();
    const auto edited = weakLayer.lock();
    // Reports are dropped once another layer is active, because the action below names its layer
    // by the active index and would change the wrong one.
    if (!view || !edited || !data || view->getLayer(view->_activeLayer) != edited) return;
    // A report equal to the layer's present text adds no step to the history.
    if (edited->textData() && data->isEqual(*edited->textData())) return;
    tra_action* action = tra_action_create("layer-text");
    // The description counts from 1 and the stored index from 0: index 2 reads "Change layer 3
    // text".
    tra_action_set_desc(action, "Change layer %u text", view->_activeLayer + 1);
    tra_action_set_int(action, "layer", int32_t(view->_activeLayer));
    tra_action_set_double(action, "time", NSDate::timeIntervalSinceReferenceDate());
    tra_action_set_string(action, "data", SketchViewCommands::textJson(*data).c_str());
    view->runUndoAction(action);
    view->_stats->performAction(kStatTextEdited);
  });
  _textController = std::move(controller);
}

void SketchView::confirmRasterizeTextStoringUndo(bool storeUndo, std::function<void(bool)> completion,
                                                 std::optional<std::string> extra) {
  std::string message =
      "The text layer must be rasterized before proceeding. Its text will no longer be editable. Rasterize the "
      "text layer?";
  if (extra) message += "\n" + *extra;
  std::weak_ptr<SketchView> weak = std::static_pointer_cast<SketchView>(shared_from_this());
  SketchViewHost::confirm("Rasterize Text?", message, "Yes", "Cancel", [weak, storeUndo, completion](bool yes) {
    const auto view = weak.lock();
    if (yes && view) view->rasterizeActiveTextLayer(storeUndo);
    // The completion gets the answer either way, even if the view is gone. On a yes with the view
    // still there, the layer has been rasterized by then.
    if (completion) completion(yes);
  });
}

void SketchView::rasterizeActiveTextLayer(bool storeUndo) {
  const std::shared_ptr<IMLayer> layer = getLayer(_activeLayer);
  if (!layer) return;
  closeTextController();
  if (storeUndo) {
    tra_action* action = tra_action_create("layer-set");
    tra_action_set_desc(action, "Rasterize layer %u", _activeLayer + 1);
    tra_action_set_int(action, "layer", int32_t(_activeLayer));
    // The layer is stored while it still holds its text, so undoing can bring the editable text
    // back. Storing it after the conversion would record just pixels.
    storeFullLayer(*layer, action, 0);
    tra_manager_push_undo(_undoManager, action);
    updateUndos();
  }
  layer->convertToRaster();
  dirtyLayer(_activeLayer);
}
