#pragma once
// A recorded stroke (docs/input-samples.md) fed straight to the stamp
// brush's stroke, as the input benchmark does; the application's own
// replay goes through the window and the canvas (docs/main-job.md).
#include <string>
#include <vector>

#include "app/InputSamples.h"

class BrushAirbrush;

// Feeds the samples to the brush's stroke as a touchscreen would, asking
// for an update every `perUpdate` samples, and ends the stroke; the number
// of updates that changed the canvas. The brush must have its stroke
// parameters (stage, colour).
int stroke_replay_feed(BrushAirbrush& brush, const std::vector<InputSample>& samples, int perUpdate = 4);
