#include "brushes/tool_table.h"

#include "platform/foundation/ns_bundle.h"

namespace {

struct tool_entry {
  const char* name;
  const char* icon;
};

const tool_entry kTools[kToolCount] = {
    {"Brush", "tool_brush"},     {"Blur", "tool_blur"},     {"Eraser", "tool_erase"},
    {"Fill", "tool_fill"},       {"Pen", "tool_pen"},       {"Pixels", "tool_pixel"},
    {"Procedural", "tool_procedural"}, {"Select", "tool_select"}, {"Sketchy", "tool_sketchy"},
    {"Smooth", "tool_smooth"},   {"Smudge", "tool_smudge"}, {"Text", "tool_text"},
    {"Vector", "tool_vector"},
};

bool known(int tool) { return tool >= 0 && tool < kToolCount; }

// The entry a tool id shows as: an unknown id shows as the Brush tool.
const tool_entry& shown(int tool) { return known(tool) ? kTools[tool] : kTools[0]; }

std::shared_ptr<UIColor>& currentColor() {
  static std::shared_ptr<UIColor> color;
  return color;
}

std::string localized(const char* key) { return NSBundle::mainBundle()->localizedStringForKey(key, "", ""); }

}  // namespace

std::optional<std::string> tool_name(int tool) {
  if (!known(tool)) return std::nullopt;
  return std::string(kTools[tool].name);
}

int tool_from_name(const std::string& name) {
  for (int i = 0; i < kToolCount; ++i)
    if (name == kTools[i].name) return i;
  return kToolNone;
}

std::string tool_icon_name(int tool) { return shown(tool).icon; }

std::optional<std::string> tool_localized_name(int tool) {
  if (tool == kToolNone) return std::nullopt;
  return localized(shown(tool).name);
}

std::shared_ptr<UIColor> tool_current_color() { return currentColor(); }

void tool_set_current_color(std::shared_ptr<UIColor> color) { currentColor() = std::move(color); }

int blend_mode_from_legacy_index(int index) {
  static const int kLegacy[] = {2, 1, 0, 3, 16, 17};
  if (index < 0 || index > 5) return 0;
  return kLegacy[index];
}
