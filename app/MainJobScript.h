#pragma once
// The main job's drawing script: recorded touch samples (one JSON object a
// line, docs/input-samples.md) with control lines between them that change
// tool, colour and layer or step through the history (docs/main-job.md).
// Consecutive sample lines form one stroke; any control line ends it.
//
//   {"do": "tool", "tool": "pen", "size": 6}
//   {"x": 60, "y": 160, "t": 0.0, "pressure": 0.3}
//   {"x": 70, "y": 150, "t": 0.01, "pressure": 0.4}
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/InputSamples.h"

struct MainJobStep {
  enum Kind { kStroke, kTool, kColor, kLayer, kUndo, kRedo };
  Kind kind = kStroke;
  size_t line = 0;                   // where the step starts, from 1
  std::vector<InputSample> samples;  // kStroke: at least one
  int64_t tool = 0;                  // kTool: a canvas tool id
  std::optional<float> size;         // kTool: the brush size, when given
  float red = 0, green = 0, blue = 0;  // kColor: 0..1
  uint32_t layer = 0;                // kLayer: the layer to draw on, from 0
  std::optional<std::string> name;   // kLayer: properties to set, when given
  std::optional<float> opacity;
  std::optional<bool> visible;
};

// The canvas tool id of a script tool name ("brush", "eraser", "pen",
// "fill", ...); none for other names.
std::optional<int64_t> main_job_tool_named(const std::string& name);

// Reads every non-empty line. A line that is neither a sample nor a known
// control with valid values, a time earlier than any before it, or more
// than 1,000,000 lines fail the whole script: false, with the line number
// in `error`.
bool main_job_script_parse(const std::string& text, std::vector<MainJobStep>* steps, std::string* error);
// The same for a file; false when it cannot be read.
bool main_job_script_load(const std::string& path, std::vector<MainJobStep>* steps, std::string* error);
