#include "canvas/SketchViewHost.h"

#include "platform/base/im_log.h"

std::function<void(CGRect)>& SketchViewHost::recorderMarkDirty() {
  static std::function<void(CGRect)> f;
  return f;
}

std::function<void(const std::string&, const NSAny&)>& SketchViewHost::analyticsEvent() {
  static std::function<void(const std::string&, const NSAny&)> f;
  return f;
}

std::function<void(const std::shared_ptr<UIView>&, const std::string&, bool)>& SketchViewHost::activityShow() {
  static std::function<void(const std::shared_ptr<UIView>&, const std::string&, bool)> f;
  return f;
}

std::function<void(float)>& SketchViewHost::activityProgress() {
  static std::function<void(float)> f;
  return f;
}

std::function<void()>& SketchViewHost::activityRemove() {
  static std::function<void()> f;
  return f;
}

std::function<void(const std::string&, const std::string&)>& SketchViewHost::alertShow() {
  static std::function<void(const std::string&, const std::string&)> f;
  return f;
}

std::function<uint64_t()>& SketchViewHost::currentUserId() {
  static std::function<uint64_t()> f;
  return f;
}

uint64_t SketchViewHost::signedInUserId() {
  auto& f = currentUserId();
  return f ? f() : 0;
}

void SketchViewHost::markRecorderDirty(CGRect rect) {
  if (auto& f = recorderMarkDirty()) f(rect);
}

void SketchViewHost::logEvent(const std::string& name, const NSAny& parameters) {
  if (auto& f = analyticsEvent()) f(name, parameters);
}

void SketchViewHost::showActivity(const std::shared_ptr<UIView>& over, const std::string& label, bool progress) {
  if (auto& f = activityShow()) return f(over, label, progress);
  im_log("%s", label.c_str());
}

void SketchViewHost::setActivityProgress(float progress) {
  if (auto& f = activityProgress()) f(progress);
}

void SketchViewHost::removeActivity() {
  if (auto& f = activityRemove()) f();
}

void SketchViewHost::showAlert(const std::string& title, const std::string& message) {
  if (auto& f = alertShow()) return f(title, message);
  im_log("%s: %s", title.c_str(), message.c_str());
}
