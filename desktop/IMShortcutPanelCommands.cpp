// Running a slot: its tool (and preset), then its command word. The blend,
// layer and select families are found by their prefix, every other word
// exactly; a word nobody knows does nothing. A layer command whose
// condition fails does nothing and says nothing.
#include "brushes/settings/BrushAirbrushSettings.h"
#include "brushes/settings/BrushPenSettings.h"
#include "brushes/settings/BrushSelectSettings.h"
#include "brushes/tool_table.h"
#include "canvas/SketchView.h"
#include "colorlayers/ColorSwatchItem.h"
#include "desktop/IMDesktopNotifications.h"
#include "desktop/IMDesktopViewController.h"
#include "desktop/IMShortcutPanel.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_string.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UIWindow.h"
#include "toolsettings/ToolPresets.h"

namespace {

constexpr int64_t kSelectTool = 7;

// The word after the first `prefix` in `command`, or nothing without one.
std::optional<std::string> word_after(const std::string& command, const char* prefix) {
  // The prefix is looked for anywhere in the command, not just at its start. In "layer-toggle-vis"
  // the prefix "layer-" is found at 0, its six characters are skipped and "toggle-vis" comes back.
  // A command that ends with the prefix gives an empty word, not nothing.
  const size_t at = command.find(prefix);
  if (at == std::string::npos) return std::nullopt;
  return command.substr(at + std::char_traits<char>::length(prefix));
}

// The preset at `path` made current in the tool's settings, then saved.
void switch_settings_to_preset(const std::shared_ptr<BrushSettingsBase>& settings, const std::string& path) {
  // Just these two settings types are switched. Any other type, and a null pointer, fails both
  // casts and is left alone.
  if (auto stamp = std::dynamic_pointer_cast<BrushAirbrushSettings>(settings)) {
    stamp->switchToPreset(path);
    stamp->settingsSave();
  } else if (auto pen = std::dynamic_pointer_cast<BrushPenSettings>(settings)) {
    pen->switchToPreset(path);
    pen->settingsSave();
  }
}

}  // namespace

void IMShortcutPanel::toast(const std::string& text) const {
  NSNotificationCenter::defaultCenter()->postNotificationName(IMAppDesktopNotification, NSAny(text));
}

// The slot's icon view travels as the notification's object, so a receiver can tell which icon was
// pressed. An index outside 0 to slotCount_ - 1 posts an empty object instead of reading past
// icons_.
void IMShortcutPanel::postWithIcon(const char* name, long index) const {
  NSAny icon;
  if (index >= 0 && index < slotCount_) icon = NSAny::object(icons_[size_t(index)]);
  NSNotificationCenter::defaultCenter()->postNotificationName(name, icon);
}

// The tool goes first, so in a slot with both, the command acts with that tool already chosen.
// onToolChange runs at the end even when the entry is not a dictionary.
void IMShortcutPanel::activateShortcut(long index) {
  const NSAny entry = entryAt(index);
  if (entry.isDictionary()) {
    if (entry["tool"].isString()) runTool(entry);
    if (entry["command"].isString()) runCommand(entry["command"].string(), index);
  }
  onToolChange();
}

// Expects "tool" to be a string, which activateShortcut has checked. The preset is tested after
// the tool switch, so a missing or bad one still leaves the new tool chosen.
void IMShortcutPanel::runTool(const NSAny& entry) {
  auto canvas = sketchView();
  const int tool = tool_from_name(entry["tool"].string());
  if (!canvas || tool == kToolNone) return;
  if (canvas->tool() != tool) canvas->setTool(tool);
  if (!entry["preset"].isString()) return;
  const std::string path = ToolPresets::fixUpPath(entry["preset"].string());
  if (path.empty() || !ToolPresets::pathIsPreset(path)) return;
  // The settings are fetched after setTool; taken before it, they could belong to the previous
  // tool.
  switch_settings_to_preset(canvas->getBrushSettings(), path);
}

void IMShortcutPanel::runCommand(const std::string& command, long index) {
  // The families are tried in this order and each returns at once. "select-layer" does not contain
  // "layer-", so the second test lets it through to runSelect; a new word that holds an earlier
  // family's prefix would end up in that family.
  if (auto name = word_after(command, "blend-")) return runBlend(*name);
  if (auto name = word_after(command, "layer-")) return runLayer(*name);
  if (auto name = word_after(command, "select-")) return runSelect(*name);
  auto canvas = sketchView();
  // Without a canvas, these words and "print" fall through to the tests below and match nothing
  // there, while the panel words still work. A null text in the table means the action shows no
  // message.
  if (canvas) {
    using Action = void (*)(SketchView&);
    static const std::tuple<const char*, Action, const char*> kCanvasWords[] = {
        {"cut", [](SketchView& c) { c.pasteboardCut(); }, "Cut"},
        {"copy", [](SketchView& c) { c.pasteboardCopy(); }, "Copy"},
        {"paste", [](SketchView& c) { c.pasteboardPaste(); }, nullptr},
        {"undo", [](SketchView& c) { c.undo(); }, nullptr},
        {"redo", [](SketchView& c) { c.redo(); }, nullptr},
    };
    for (const auto& [word, action, text] : kCanvasWords) {
      if (command != word) continue;
      action(*canvas);
      if (text) toast(NSLocalizedString(text, ""));
      return;
    }
    if (command == "print") return printCanvas();
  }
  static const std::pair<const char*, const char*> kPanelWords[] = {
      {"ref-image", IMAppToggleRefImageNotification}, {"layerpanel", IMAppToggleLayerPanelNotification},
      {"colorpanel", IMAppToggleColorPanelNotification}, {"colorsample", IMColorSampleNotification},
      {"flip-canvas", IMAppFlipCanvasNotification},
  };
  for (const auto& [word, name] : kPanelWords)
    if (command == word) return postWithIcon(name, index);
  auto center = NSNotificationCenter::defaultCenter();
  if (command == "toggleeraser") center->postNotificationName(IMAppToggleEraserNotification);
  if (command == "toggleprevtool") center->postNotificationName(IMAppTogglePrevToolNotification);
}

// Erase works as a switch, the other words set a fixed mode. With blend 0, "erase" sets 16 and
// shows "erase"; run again, it finds 16, goes to 0 and shows "over". Switching erase off leads to
// 0 whatever the mode was before it.
void IMShortcutPanel::runBlend(const std::string& name) {
  auto canvas = sketchView();
  std::string shown = name;
  if (canvas) {
    if (name == "erase") {
      const bool on = canvas->toolBlend() != 16;
      canvas->setToolBlend(on ? 16 : 0);
      shown = on ? "erase" : "over";
    } else {
      static const std::pair<const char*, int32_t> kModes[] = {
          {"over", 0}, {"on", 17}, {"screen", 2}, {"multiply", 1}, {"overlay", 3}};
      for (const auto& [word, mode] : kModes)
        if (name == word) canvas->setToolBlend(mode);
    }
  }
  toast(NSString::stringWithFormat(NSLocalizedString("Tool blend set to %@", ""), shown));
}

void IMShortcutPanel::runLayer(const std::string& name) {
  auto canvas = sketchView();
  if (!canvas) return;
  const uint32_t active = canvas->activeLayer(), count = canvas->layerCount();
  // The comparison is strict: with a maximum of 10, a count of 8 passes (9 < 10) and a count of 9
  // does not.
  const bool roomForOne = count + 1 < canvas->maximumLayerCount();
  if (name == "clear") {
    canvas->clearLayer(active);
    toast(NSLocalizedString("Layer clear", ""));
  } else if (name == "delete" && count != 0) {
    canvas->deleteLayer(active);
    toast(NSLocalizedString("Layer delete", ""));
  } else if (name == "duplicate" && roomForOne) {
    canvas->duplicateLayer(active);
    toast(NSLocalizedString("Layer duplicate", ""));
  } else if (name == "merge" && active != 0) {
    // Layer 0 has nothing below it, and active - 1 would wrap round in unsigned arithmetic, hence
    // the condition. With layer 3 active, 3 is merged down and 2 becomes the active layer.
    canvas->mergeLayerDown(active);
    canvas->setActiveLayer(active - 1);
    toast(NSLocalizedString("Layer merge down", ""));
  } else if (name == "new" && roomForOne) {
    canvas->addLayer();
    toast(NSLocalizedString("New layer", ""));
  } else if (name == "toggle-vis") {
    canvas->setVisible(!canvas->getVisibleForLayer(active), active, true);
  }
}

// A word is looked up among the modes, then among the operations; the tables share no word. Modes
// need a canvas, while operations are announced by notification and need none here.
void IMShortcutPanel::runSelect(const std::string& name) {
  static const std::tuple<const char*, int32_t, const char*> kModes[] = {
      {"replace", BrushSelectSettings::kReplace, "Selection mode: Replace"},
      {"subtract", BrushSelectSettings::kSubtract, "Selection mode: Subtract"},
      {"add", BrushSelectSettings::kAdd, "Selection mode: Add"},
  };
  for (const auto& [word, mode, text] : kModes) {
    if (name != word) continue;
    auto canvas = sketchView();
    if (!canvas) return;
    if (canvas->tool() != kSelectTool) canvas->setTool(kSelectTool);
    // Asked for after the switch to the select tool. If the canvas then gives settings of another
    // type, the shared instance is tried in their place.
    auto settings = std::dynamic_pointer_cast<BrushSelectSettings>(canvas->getBrushSettings());
    if (!settings) settings = std::dynamic_pointer_cast<BrushSelectSettings>(BrushSettingsBase::sharedInstance());
    if (settings) settings->setMode(mode);
    return toast(NSLocalizedString(text, ""));
  }
  static const std::pair<const char*, const char*> kOperations[] = {
      {"clear", "Selection clear"}, {"invert", "Invert selection"}, {"expand", nullptr},
      {"contract", nullptr},        {"border", nullptr},            {"layer", "Select layer contents"},
  };
  for (const auto& [word, text] : kOperations) {
    if (name != word) continue;
    // The object is the bare word, such as "invert", without "select-". Expand, contract and
    // border have a null text and so post without a message.
    NSNotificationCenter::defaultCenter()->postNotificationName(IMSelectOperationNotification, NSAny(name));
    if (text) toast(NSLocalizedString(text, ""));
    return;
  }
}

// The flattened drawing to the print panel, with the drawing screen at the
// window's root as its parent (nothing without a screen there).
void IMShortcutPanel::printCanvas() {
  auto canvas = sketchView();
  auto root = window() ? std::dynamic_pointer_cast<IMDesktopViewController>(window()->rootViewController()) : nullptr;
  if (!canvas || !root) return;
  root->printJob(*canvas)->presentAnimated(true, root->printDone());
}
