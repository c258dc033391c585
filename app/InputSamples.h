#pragma once
// Recorded touch input: the file the touch source replays in place of a
// touchscreen. One JSON object per line (see docs/input-samples.md):
//
//   {"x": 40, "y": 128, "t": 0.0, "pressure": 0.8, "tilt": 0.3, "azimuth": 0.25}
//
//   std::vector<InputSample> samples;
//   std::string error;
//   if (!input_samples_parse(text, &samples, &error)) im_log("%s", error.c_str());
#include <string>
#include <vector>

struct InputSample {
  float x = 0, y = 0;    // canvas pixels
  double t = 0;          // seconds, never decreasing
  float pressure = 1;    // 0..1; 1 when the line has none
  float tilt = 0;        // 0 upright .. 1 lying flat
  float azimuth = 0;     // fraction of a turn, 0..1
};

// Reads every non-empty line. A line that is not an object with finite
// numbers "x", "y" and "t", a time earlier than the previous one, or more
// than 1,000,000 samples fail the whole file: false, with the line number in
// `error`. Optional values are limited to their ranges.
bool input_samples_parse(const std::string& text, std::vector<InputSample>* samples, std::string* error);
// One line: false unless it is an object with finite numbers "x", "y" and
// "t" (other keys are ignored; optional values limited to their ranges).
bool input_sample_parse_line(const std::string& line, InputSample* sample);
// The same for a file; false when it cannot be read.
bool input_samples_load(const std::string& path, std::vector<InputSample>* samples, std::string* error);
