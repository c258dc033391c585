// Whether a stream runs is the streaming session's answer (none until it
// registers one); the attached canvas is only remembered, weakly, so a
// dropped canvas is never kept alive.
#include "live/LiveStream.h"

namespace {
std::weak_ptr<SketchView>& attached() {
  static std::weak_ptr<SketchView> sketch;
  return sketch;
}
std::function<bool()>& streamingCheck() {
  static std::function<bool()> check;
  return check;
}
}  // namespace

bool LiveStream::isStreaming() { return streamingCheck() && streamingCheck()(); }

void LiveStream::setStreamingCheck(std::function<bool()> check) { streamingCheck() = std::move(check); }

int64_t LiveStream::streamId() { return 0; }

void LiveStream::sketchAttach(const std::shared_ptr<SketchView>& sketch) { attached() = sketch; }

void LiveStream::sketchDetach(const std::shared_ptr<SketchView>& sketch) {
  if (attached().lock() == sketch) attached().reset();
}

std::shared_ptr<SketchView> LiveStream::attachedSketch() { return attached().lock(); }
