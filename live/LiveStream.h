#pragma once
// The live stream of the canvas to the community site. A stream exists from
// the moment a session is begun; until the streaming session is built
// there is none, so the class answers whether one runs and remembers the
// canvas the drawing screen attached (held weakly).
#include <cstdint>
#include <functional>
#include <memory>

class SketchView;

class LiveStream {
 public:
  // True while a live-stream session exists (from its creation on).
  static bool isStreaming();
  // The streaming session answers isStreaming through this check once it
  // exists; nullptr: no stream.
  static void setStreamingCheck(std::function<bool()> check);
  // The stream's id; 0 when none runs.
  static int64_t streamId();
  // The canvas a stream would send.
  static void sketchAttach(const std::shared_ptr<SketchView>& sketch);
  // Forgets the canvas, only when it is the attached one.
  static void sketchDetach(const std::shared_ptr<SketchView>& sketch);
  static std::shared_ptr<SketchView> attachedSketch();
};
