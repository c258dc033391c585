#pragma once
// The main job's stroke: a recorded stroke (docs/input-samples.md) replayed
// with the stamp brush onto a layer over white paper, applied, composited,
// presented to a headless drawable and saved as a PNG.
#include <string>
#include <vector>

#include "app/InputSamples.h"

class BrushAirbrush;

struct StrokeReplayResult {
  bool ok = false;
  int stamps = 0;       // updates that changed the canvas
  std::string pngPath;  // where the presented frame was written
  std::string error;
};

// Feeds the samples to the brush's stroke as a touchscreen would, asking
// for an update every `perUpdate` samples, and ends the stroke; the number
// of updates that changed the canvas. The brush must have its stroke
// parameters (stage, colour).
int stroke_replay_feed(BrushAirbrush& brush, const std::vector<InputSample>& samples, int perUpdate = 4);

// Main thread. `samplesPath` is a JSON-lines sample file; the folder of
// `pngPath` must exist.
StrokeReplayResult stroke_replay_run(const std::string& samplesPath, const std::string& pngPath);

// "strokes/demo-stroke.jsonl" of the bundle's resources, and
// "stroke-replay.png" in the container's Documents folder (created when missing).
std::string stroke_replay_default_samples();
std::string stroke_replay_default_png();
