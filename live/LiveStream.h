#pragma once
// The live stream of the canvas to the community site. A stream exists from
// the moment a session is begun; until the streaming session is built
// there is none, so the class answers only whether one runs.
class LiveStream {
 public:
  // True while a live-stream session exists (from its creation on).
  static bool isStreaming();
};
