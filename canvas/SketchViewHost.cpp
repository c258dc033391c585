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

SketchViewHost::TextPrompt& SketchViewHost::textPrompt() {
  static TextPrompt f;
  return f;
}

SketchViewHost::Confirmation& SketchViewHost::confirmation() {
  static Confirmation f;
  return f;
}

std::function<std::shared_ptr<UIView>()>& SketchViewHost::guideMake() {
  static std::function<std::shared_ptr<UIView>()> f;
  return f;
}

std::function<void(UIView&, CGPoint, CGPoint)>& SketchViewHost::guidePlace() {
  static std::function<void(UIView&, CGPoint, CGPoint)> f;
  return f;
}

void SketchViewHost::promptForText(const std::string& title, const std::string& message,
                                   const std::string& initialText, std::function<void(const std::string&)> confirmed,
                                   std::function<void()> cancelled) {
  if (auto& f = textPrompt()) return f(title, message, initialText, std::move(confirmed), std::move(cancelled));
  im_log("%s: %s [%s] (no prompt shown)", title.c_str(), message.c_str(), initialText.c_str());
  if (cancelled) cancelled();
}

void SketchViewHost::confirm(const std::string& message, const std::string& confirmButton,
                             const std::string& cancelButton, std::function<void(bool)> block) {
  if (auto& f = confirmation()) return f(message, confirmButton, cancelButton, std::move(block));
  im_log("%s (no question shown: %s)", message.c_str(), cancelButton.c_str());
  if (block) block(false);
}

std::shared_ptr<UIView> SketchViewHost::makeGuide() {
  if (auto& f = guideMake()) return f();
  return nullptr;
}

void SketchViewHost::placeGuide(UIView& guide, CGPoint a, CGPoint b) {
  if (auto& f = guidePlace()) f(guide, a, b);
}
