// The drawing script reader: each line is tried as a control (an object
// with "do") and otherwise as a touch sample through the sample reader.
#include "app/MainJobScript.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <sstream>
#include <utility>

#include "canvas/SketchView.h"
#include "platform/foundation/ns_data_file.h"

namespace {

using json = nlohmann::json;

// Checked against the line's number in the text, so blank lines count toward it as well.
constexpr size_t kMaxLines = 1000000;
// Measured with std::string's size, so in bytes: a name in a non-Latin script reaches the limit
// with fewer characters.
constexpr size_t kMaxNameLength = 256;

// An absent key, a non-number and a value outside lo..hi all give the same empty result. Callers
// with an optional key therefore test contains() first, to tell "not given" from "given but
// wrong".
std::optional<double> number_in(const json& obj, const char* key, double lo, double hi) {
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_number()) return std::nullopt;
  const double v = it->get<double>();
  if (!std::isfinite(v) || v < lo || v > hi) return std::nullopt;
  return v;
}

// "#rrggbb" or "rrggbb".
bool parse_color(const json& obj, MainJobStep* step) {
  auto it = obj.find("color");
  if (it == obj.end() || !it->is_string()) return false;
  std::string hex = it->get<std::string>();
  if (!hex.empty() && hex[0] == '#') hex.erase(0, 1);
  if (hex.size() != 6 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return false;
  // Exactly six hex digits are left here, so stoul can neither throw nor overflow. For "#ff8000"
  // the value is 0xff8000: red 255/255 = 1, green 128/255, about 0.5, and blue 0.
  const unsigned long rgb = std::stoul(hex, nullptr, 16);
  step->red = float((rgb >> 16) & 0xff) / 255.0f;
  step->green = float((rgb >> 8) & 0xff) / 255.0f;
  step->blue = float(rgb & 0xff) / 255.0f;
  return true;
}

bool parse_tool(const json& obj, MainJobStep* step) {
  auto it = obj.find("tool");
  if (it == obj.end() || !it->is_string()) return false;
  const auto tool = main_job_tool_named(it->get<std::string>());
  if (!tool) return false;
  step->tool = *tool;
  // Without a size the optional stays empty and the replay leaves the brush size as it is; a size
  // that is present but invalid fails the line.
  if (obj.contains("size")) {
    const auto size = number_in(obj, "size", 1, 1000);
    if (!size) return false;
    step->size = float(*size);
  }
  return true;
}

bool parse_layer(const json& obj, MainJobStep* step) {
  auto index = obj.find("index");
  // An index written as 2.0 is a float to the JSON library and is refused. The range is checked
  // while the value is still signed and 64 bits wide, since -1 cast to uint32_t would become
  // 4294967295.
  if (index == obj.end() || !index->is_number_integer()) return false;
  const int64_t i = index->get<int64_t>();
  if (i < 0 || i >= int64_t(SketchView::kLayerSlots)) return false;
  step->layer = uint32_t(i);
  if (auto name = obj.find("name"); name != obj.end()) {
    if (!name->is_string() || name->get<std::string>().size() > kMaxNameLength) return false;
    step->name = name->get<std::string>();
  }
  if (obj.contains("opacity")) {
    const auto opacity = number_in(obj, "opacity", 0, 1);
    if (!opacity) return false;
    step->opacity = float(*opacity);
  }
  if (auto visible = obj.find("visible"); visible != obj.end()) {
    if (!visible->is_boolean()) return false;
    step->visible = visible->get<bool>();
  }
  return true;
}

// A control line; false when it is none or its values are wrong. "stroke"
// only ends the stroke before it and makes no step.
bool parse_control(const json& obj, std::vector<MainJobStep>* steps, size_t line) {
  // The caller must have checked that "do" exists, because operator[] on a const object may not be
  // used with a missing key. A "do" that is not a string becomes empty text, matches no control
  // and fails the line.
  const std::string what = obj["do"].is_string() ? obj["do"].get<std::string>() : "";
  if (what == "stroke") return true;
  MainJobStep step;
  step.line = line;
  if (what == "tool") {
    step.kind = MainJobStep::kTool;
    if (!parse_tool(obj, &step)) return false;
  } else if (what == "color") {
    step.kind = MainJobStep::kColor;
    if (!parse_color(obj, &step)) return false;
  } else if (what == "layer") {
    step.kind = MainJobStep::kLayer;
    if (!parse_layer(obj, &step)) return false;
  } else if (what == "undo" || what == "redo") {
    step.kind = what == "undo" ? MainJobStep::kUndo : MainJobStep::kRedo;
  } else {
    return false;
  }
  // Reached only when the whole control was valid, so a half-filled step never enters the list.
  steps->push_back(std::move(step));
  return true;
}

// A sample joins the stroke in progress, or begins one after a control.
bool parse_sample(const std::string& text, std::vector<MainJobStep>* steps, size_t line, bool* inStroke,
                  double* lastTime) {
  InputSample sample;
  // Equal times pass; only a step backwards fails. lastTime carries on across strokes and
  // controls, so a stroke after one ending at t = 2.5 cannot start again at 0.
  if (!input_sample_parse_line(text, &sample) || sample.t < *lastTime) return false;
  *lastTime = sample.t;
  if (!*inStroke) {
    MainJobStep step;
    step.kind = MainJobStep::kStroke;
    step.line = line;
    steps->push_back(std::move(step));
    *inStroke = true;
  }
  // The last step is the open stroke here: inStroke is set only when one is pushed, and the parser
  // clears it after each control.
  steps->back().samples.push_back(sample);
  return true;
}

}  // namespace

std::optional<int64_t> main_job_tool_named(const std::string& name) {
  static const std::pair<const char*, int64_t> kTools[] = {
      {"brush", SketchView::kToolBrush},     {"blur", SketchView::kToolBlur},
      {"eraser", SketchView::kToolEraser},   {"fill", SketchView::kToolFill},
      {"pen", SketchView::kToolPen},         {"sketchy", SketchView::kToolSketchy},
      {"smooth", SketchView::kToolSmooth}};
  for (const auto& [toolName, id] : kTools)
    if (name == toolName) return id;
  return std::nullopt;
}

bool main_job_script_parse(const std::string& text, std::vector<MainJobStep>* steps, std::string* error) {
  steps->clear();
  std::istringstream in(text);
  std::string line;
  bool inStroke = false;
  // Lower than any finite time, so the first sample may start anywhere.
  double lastTime = -INFINITY;
  for (size_t number = 1; std::getline(in, line); ++number) {
    // Blank lines, including the lone "\r" of CRLF files, neither end a stroke nor stop the count,
    // so error messages give the true line number.
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    bool ok = number <= kMaxLines;
    if (ok) {
      // With exceptions off, malformed JSON yields a discarded value that is not an object, so
      // such a line goes to the sample reader instead of throwing.
      const json obj = json::parse(line, nullptr, false);
      if (obj.is_object() && obj.contains("do")) {
        ok = parse_control(obj, steps, number);
        inStroke = false;
      } else {
        ok = parse_sample(line, steps, number, &inStroke, &lastTime);
      }
    }
    if (!ok) {
      // Steps already read are dropped, so a caller never gets part of a script.
      steps->clear();
      if (error) *error = "drawing script: bad line " + std::to_string(number);
      return false;
    }
  }
  return true;
}

bool main_job_script_load(const std::string& path, std::vector<MainJobStep>* steps, std::string* error) {
  const NSData data = ns_data_with_contents_of_file(path);
  if (!data.isData()) {
    steps->clear();
    if (error) *error = "drawing script: cannot read " + path;
    return false;
  }
  const NSBytes& bytes = data.bytes();
  return main_job_script_parse(std::string(bytes.begin(), bytes.end()), steps, error);
}
