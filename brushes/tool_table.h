#pragma once
// The canvas tools by id: 0 "Brush", 1 "Blur", 2 "Eraser", 3 "Fill",
// 4 "Pen", 5 "Pixels", 6 "Procedural", 7 "Select", 8 "Sketchy",
// 9 "Smooth", 10 "Smudge", 11 "Text", 12 "Vector"; 13 means no tool.
// Also the process-wide current brush colour and the map of the legacy
// blend index onto the tool blend modes.
//
//   int id = tool_from_name("Smudge");       // 10
//   std::string icon = tool_icon_name(id);   // "tool_smudge"
//   tool_set_current_color(UIColor::colorWithRed(1, 0, 0, 1));
//
// Main thread only.
#include <memory>
#include <optional>
#include <string>

class UIColor;

inline constexpr int kToolCount = 13;  // ids 0..12
inline constexpr int kToolNone = 13;   // a failed name lookup

// The tool's name; nothing above 12 (or below 0).
std::optional<std::string> tool_name(int tool);
// The first id whose name equals the string; 13 when none does.
int tool_from_name(const std::string& name);
// The icon of ids 1..12; "tool_brush" for every other id.
std::string tool_icon_name(int tool);
// The localised name of ids 1..12 (the name as key of the main bundle's
// default table); nothing for 13; the localised "Brush" for 0 and every
// other id.
std::optional<std::string> tool_localized_name(int tool);

// The process-wide current brush colour (nullptr until set).
std::shared_ptr<UIColor> tool_current_color();
void tool_set_current_color(std::shared_ptr<UIColor> color);

// Legacy index 0..5 → 2 Screen, 1 Multiply, 0 Normal, 3 Overlay,
// 16 Erase, 17 On; any other index → 0.
int blend_mode_from_legacy_index(int index);
