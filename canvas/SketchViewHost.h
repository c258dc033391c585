#pragma once
// What the canvas reports to the parts of the program above it, filled in
// by them at start-up: the time-lapse recorder hears of every region a
// frame redrew, and the analytics of named events. Unfilled hooks drop the
// reports, so a canvas works on its own (tools, previews, tests).
#include <functional>
#include <string>

#include "platform/cg/cg_geometry.h"
#include "platform/foundation/ns_any.h"

struct SketchViewHost {
  // Called after each frame with the region it composited (canvas pixels).
  static std::function<void(CGRect rect)>& recorderMarkDirty();
  // An event by name, with parameters (a dictionary) or nil.
  static std::function<void(const std::string& name, const NSAny& parameters)>& analyticsEvent();

  // Callers' side: forward when filled.
  static void markRecorderDirty(CGRect rect);
  static void logEvent(const std::string& name, const NSAny& parameters = NSAny());
};
