// Undo commands that change one layer property (blend, colour tag, name,
// opacity, text) and their merge tests: a run of changes to one layer
// leaves one step that restores the value from before the run. Names and
// tags are read whole, whatever their length.
#include <algorithm>
#include <cmath>
#include <string>

#include "canvas/SketchTextEditor.h"
#include "canvas/SketchView.h"
#include "canvas/SketchViewCommands.h"
#include "platform/base/im_log.h"
#include "platform/foundation/ns_date.h"
#include "platform/foundation/ns_json.h"
#include "raster/IMLayer.h"
#include "raster/IMLayerTextData.h"

namespace {

// The inverse of a property change: the old value (set by `value`), then
// "layer", with its description.
template <class SetValue>
tra_action* property_inverse(const char* name, uint32_t layer, SetValue value, const char* format, bool numbered) {
  tra_action* inverse = tra_action_create(name);
  value(inverse);
  tra_action_set_int(inverse, "layer", int32_t(layer));
  if (numbered) {
    // Layers count from 0 in the action but from 1 in the description: layer 0 reads "Opacity
    // change layer 1".
    tra_action_set_desc(inverse, format, layer + 1);
  } else {
    // The text goes in as an argument, so a percent sign in it would be shown as it is and not
    // read as a format.
    tra_action_set_desc(inverse, "%s", format);
  }
  return inverse;
}

// The whole string argument; none when empty or absent.
std::optional<std::string> string_argument(const tra_action* action, const char* key) {
  size_t length = 0;
  const char* text = tra_action_get_string_bytes(action, key, &length);
  // Empty counts as no value because string_property_change stores "" for a layer that had no name
  // or tag; running that inverse then takes the value away again.
  if (!text || length == 0) return std::nullopt;
  return std::string(text, length);
}

// A string property (colour tag, name): the old value, empty for none,
// goes into the inverse under `key`; an empty new value removes it.
template <class Get, class Set>
tra_action* string_property_change(SketchView& view, uint32_t at, const tra_action* action, const char* key,
                                   const char* format, Get get, Set set) {
  // Both callers have already passed `at` through layerArgument, which is why the layer is
  // dereferenced directly.
  IMLayer& layer = *view.getLayer(at);
  const std::string old = (layer.*get)().value_or("");
  // The inverse takes the name of the action being run, so one helper serves the colour tag and
  // the name alike. It must be built before the setter below, while `action` still describes the
  // change and `old` the state to return to.
  tra_action* inverse = property_inverse(
      action->name, at, [&](tra_action* a) { tra_action_set_string(a, key, old.c_str()); }, format, true);
  (layer.*set)(string_argument(action, key));
  return inverse;
}

}  // namespace

// Every refusal comes before the inverse is created, so a null result means that the layer kept
// its mode and no half-built action is left to release.
tra_action* SketchViewCommands::cmd_layer_blend(tra_manager* manager, tra_action* action) {
  SketchView& view = canvas(manager);
  uint32_t at = 0;
  if (!layerArgument(view, action, "layer", &at)) return nullptr;
  const int32_t blend = tra_action_get_int(action, "blend");
  // INT32_MAX is taken as a missing number; without this test it would reach the layer as a blend
  // mode.
  if (blend == INT32_MAX) {
    im_log("Undo \"layer-blend\": no blend mode; nothing changed");
    return nullptr;
  }
  IMLayer& layer = *view._layers[at];
  const int32_t old = layer.blendMode();
  tra_action* inverse = property_inverse(
      "layer-blend", at, [old](tra_action* a) { tra_action_set_int(a, "blend", old); }, "Blending change", false);
  layer.setBlendMode(blend);
  view.setNeedsDisplay();
  return inverse;
}

tra_action* SketchViewCommands::cmd_layer_color(tra_manager* manager, tra_action* action) {
  SketchView& view = canvas(manager);
  uint32_t at = 0;
  if (!layerArgument(view, action, "layer", &at)) return nullptr;
  tra_action* inverse = string_property_change(view, at, action, "color", "Color tag change layer %d",
                                               &IMLayer::color, &IMLayer::setColor);
  // The helper changes only the layer, so the redraw is asked for here; cmd_layer_name asks for
  // none.
  view.setNeedsDisplay();
  return inverse;
}

tra_action* SketchViewCommands::cmd_layer_name(tra_manager* manager, tra_action* action) {
  SketchView& view = canvas(manager);
  uint32_t at = 0;
  if (!layerArgument(view, action, "layer", &at)) return nullptr;
  return string_property_change(view, at, action, "name", "Name change layer %d", &IMLayer::name, &IMLayer::setName);
}

tra_action* SketchViewCommands::cmd_layer_opacity(tra_manager* manager, tra_action* action) {
  SketchView& view = canvas(manager);
  uint32_t at = 0;
  if (!layerArgument(view, action, "layer", &at)) return nullptr;
  const float opacity = tra_action_get_float(action, "opacity");
  // This has to come before the clamp: std::clamp works by comparing, and NaN would pass through
  // it unchanged into the layer.
  if (!std::isfinite(opacity)) {
    im_log("Undo \"layer-opacity\": no opacity; nothing changed");
    return nullptr;
  }
  IMLayer& layer = *view._layers[at];
  const float old = layer.opacity();
  tra_action* inverse = property_inverse(
      "layer-opacity", at, [old](tra_action* a) { tra_action_set_float(a, "opacity", old); },
      "Opacity change layer %d", true);
  // 1.4 becomes 1 and -0.2 becomes 0. The inverse is not clamped here: it holds the opacity just
  // as the layer reported it.
  layer.setOpacity(std::clamp(opacity, 0.0f, 1.0f));
  view.setNeedsDisplay();
  return inverse;
}

std::string SketchViewCommands::textJson(const IMLayerTextData& data) {
  return NSJSONSerialization::stringWithJSONObject(data.save());
}

// Replaces the text data and draws the layer's pixels again from it. The inverse carries the old
// data as JSON, and a time that merge_layer_text compares.
tra_action* SketchViewCommands::cmd_layer_text(tra_manager* manager, tra_action* action) {
  SketchView& view = canvas(manager);
  uint32_t at = 0;
  if (!layerArgument(view, action, "layer", &at)) return nullptr;
  IMLayer& layer = *view._layers[at];
  if (layer.type() == 0 || !layer.textData()) {
    im_log("Undo \"layer-text\": layer %u is not a text layer; nothing changed", at);
    return nullptr;
  }
  const std::shared_ptr<IMLayerTextData> data = textArgument(action);
  tra_action* inverse = tra_action_create("layer-text");
  tra_action_set_int(inverse, "layer", int32_t(at));
  // Written out before setTextData below, after which the layer no longer holds the old text.
  tra_action_set_string(inverse, "data", SketchViewCommands::textJson(*layer.textData()).c_str());
  tra_action_set_double(inverse, "time", NSDate::timeIntervalSinceReferenceDate());
  tra_action_set_desc(inverse, "Change layer %u text", at + 1);
  // Equal data skips the costly rasterizing, but the inverse is returned all the same.
  if (!data->isEqual(*layer.textData())) {
    // The old bounds must be read before the text changes. If a line shrinks from 300 to 200 wide
    // at the same origin, the union is still 300 wide, so the strip where the old letters stood is
    // redrawn too.
    const CGRect before = layer.getBounds();
    layer.setTextData(data);
    const CGRect after = layer.rasterizeText();
    view.dirtyLayer(at);
    view.setNeedsDisplayInRect(CGRectUnion(before, after));
  }
  // This stands outside the equality test, so an editor open on this layer receives the action's
  // data object even when the text is the same.
  if (view._textController && at == view._activeLayer) view._textController->setData(data);
  return inverse;
}

bool SketchViewCommands::merge_same_layer(tra_action* top, tra_action* incoming) {
  return tra_action_get_int(top, "layer") == tra_action_get_int(incoming, "layer");
}

bool SketchViewCommands::merge_same_fill_layer(tra_action* top, tra_action* incoming) {
  return tra_action_get_int(top, "fill-layer") == tra_action_get_int(incoming, "fill-layer");
}

// Text changes merge only when they are on one layer and close in time, so typing after a pause
// starts a new undo step.
bool SketchViewCommands::merge_layer_text(tra_action* top, tra_action* incoming) {
  if (!merge_same_layer(top, incoming)) return false;
  // The times come from the wall clock, which can be set back and make the gap negative; the
  // absolute value keeps a large backward jump from counting as close.
  const double gap = tra_action_get_double(incoming, "time") - tra_action_get_double(top, "time");
  return std::fabs(gap) <= kTextMergeSeconds;
}
