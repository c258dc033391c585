#include "live/IMVideoRecorder.h"

#include "canvas/SketchViewHost.h"

namespace {

std::shared_ptr<IMVideoRecorder>& current() {
  static std::shared_ptr<IMVideoRecorder> recorder;
  return recorder;
}

}  // namespace

IMVideoRecorder::IMVideoRecorder(const std::shared_ptr<UIView>& view) : view_(view) {}

std::shared_ptr<IMVideoRecorder> IMVideoRecorder::createWithView(const std::shared_ptr<UIView>& view) {
  current() = std::make_shared<IMVideoRecorder>(view);
  return current();
}

std::shared_ptr<IMVideoRecorder> IMVideoRecorder::currentRecorder() { return current(); }

void IMVideoRecorder::free() { current().reset(); }

void IMVideoRecorder::markDirty(CGRect rect) {
  if (const auto& recorder = current()) recorder->setDirty(CGRectUnion(recorder->dirty(), rect));
}

void IMVideoRecorder::connectCanvas() { SketchViewHost::recorderMarkDirty() = &IMVideoRecorder::markDirty; }
