#include "canvas/SketchViewHost.h"

std::function<void(CGRect)>& SketchViewHost::recorderMarkDirty() {
  static std::function<void(CGRect)> f;
  return f;
}

std::function<void(const std::string&, const NSAny&)>& SketchViewHost::analyticsEvent() {
  static std::function<void(const std::string&, const NSAny&)> f;
  return f;
}

void SketchViewHost::markRecorderDirty(CGRect rect) {
  if (auto& f = recorderMarkDirty()) f(rect);
}

void SketchViewHost::logEvent(const std::string& name, const NSAny& parameters) {
  if (auto& f = analyticsEvent()) f(name, parameters);
}
