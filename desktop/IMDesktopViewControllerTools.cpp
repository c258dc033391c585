// The drawing screen's answers to colour, mode and tool requests: the brush
// colour from the panels, colour sampling, shape and mirror modes, the
// eraser and previous-tool toggles, and the colour swatch panel toggle.
// Each request reaches the canvas first and then refreshes the toolbar.
#include <memory>

#include "brushes/settings/BrushAirbrushSettings.h"
#include "brushes/tool_table.h"
#include "canvas/SketchView.h"
#include "colorlayers/IMColorSwatchPanel.h"
#include "desktop/IMDesktopScreenHost.h"
#include "desktop/IMDesktopViewController.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UIColor.h"
#include "toolsettings/ToolPresets.h"

namespace {

constexpr int64_t kEraserTool = 2;

void toast(const char* message) {
  NSNotificationCenter::defaultCenter()->postNotificationName(
      IMAppDesktopNotification, NSAny::dictionary({{"message", NSAny::string(message)}}));
}

// The LED hook is optional: when the host has not set one, the call does nothing.
void showLED(const std::shared_ptr<UIColor>& color) {
  if (auto& led = IMDesktopScreenHost::shared().stylusLEDColor) led(color);
}

}  // namespace

void IMDesktopViewController::onColorChange(const NSNotification& note) {
  auto color = note.object().objectAs<UIColor>();
  // A notification whose object is not a colour is ignored before a canvas is created for it.
  if (!color) return;
  ensureSketchView();
  tool_set_current_color(color);
  sketchView_->setBrushColor(color);
  if (colorPreview_) colorPreview_->setColor(color);
  showLED(color);
}

void IMDesktopViewController::colorDidChange(const std::shared_ptr<UIColor>& color) {
  if (!color) return;
  ensureSketchView();
  CGFloat r = 0, g = 0, b = 0, a = 0;
  color->getRed(&r, &g, &b, &a);
  sketchView_->setBrushColor(UIColor::colorWithRed(r, g, b, 0.05));
  if (colorPreview_) colorPreview_->setColor(color);
  tool_set_current_color(color);
  showLED(color);
}

void IMDesktopViewController::onColorSample() {
  popoverKill();
  ensureSketchView();
  sketchView_->switchToColorPickingMode();
}

// One handler serves three notifications and tells them apart by name. Shape and mirror both
// redraw the shape button, as its icon combines the two; colour sampling leaves the icon alone.
// Another name changes no mode.
void IMDesktopViewController::onModeChange(const NSNotification& note) {
  ensureSketchView();
  const std::string& name = note.name();
  if (name == IMModeColorSampleChangedNotification) {
    sketchView_->setColorSample(note.object().boolValue());
  } else if (name == IMModeShapeChangedNotification) {
    sketchView_->setShapeMode(static_cast<int32_t>(note.object().longLongValue()));
    updateShapeButton();
  } else if (name == IMModeMirrorChangedNotification) {
    sketchView_->setMirrorMode(static_cast<int32_t>(note.object().longLongValue()));
    updateShapeButton();
  }
}

void IMDesktopViewController::onToggleEraser() {
  ensureSketchView();
  // With the eraser already selected, a second toggle goes back to the canvas's previous tool.
  // Passing false keeps that way back silent, so the toast appears just when the eraser is
  // switched on.
  if (sketchView_->tool() == kEraserTool) return onTogglePrevTool(false);
  sketchView_->setTool(kEraserTool);
  onToolChanged();
  toast("Toggle Eraser");
}

void IMDesktopViewController::onTogglePrevTool(bool announce) {
  ensureSketchView();
  // Preset and blend are read before setTool(), which changes the current tool and could change
  // what the canvas remembers as the previous one.
  const std::optional<std::string> preset = sketchView_->prevToolPreset();
  const int32_t blend = sketchView_->prevToolBlend();
  sketchView_->setTool(sketchView_->prevTool());
  // The blend is applied after the switch so that it lands on the restored tool.
  sketchView_->setToolBlend(blend);
  if (preset) {
    // The settings fetched here belong to the tool just restored. Presets are switched for
    // airbrush-type settings alone; for other settings the cast gives null and the remembered
    // preset is not used.
    if (auto settings = std::dynamic_pointer_cast<BrushAirbrushSettings>(sketchView_->getBrushSettings())) {
      const std::string path = ToolPresets::fixUpPath(*preset);
      // A remembered path that is not a preset after fixing up is skipped, leaving the settings as
      // they were after setTool().
      if (ToolPresets::pathIsPreset(path)) settings->switchToPreset(path);
    }
  }
  onToolChanged();
  if (announce) toast("Toggle Previous Tool");
}

// Toggles the panel, using its presence among the subviews as the state. The stored
// "colorSwatchExpanded" value is written in both directions to match but is not read here, so the
// view and not the default decides.
void IMDesktopViewController::onColorSwatchPanelShow() {
  auto defaults = NSUserDefaults::standardUserDefaults();
  for (const auto& sub : view()->subviews()) {
    if (!std::dynamic_pointer_cast<IMColorSwatchPanel>(sub)) continue;
    sub->removeFromSuperview();
    defaults->setBool(false, "colorSwatchExpanded");
    return;
  }
  defaults->setBool(true, "colorSwatchExpanded");
  auto panel = IMColorSwatchPanel::make();
  panel->setName("colors");
  view()->addSubview(panel);
}
