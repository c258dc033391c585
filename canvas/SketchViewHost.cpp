/*
 * Keeps one process-wide function object per hook and forwards the canvas's calls to it. Each
 * accessor returns its static by reference, so the code that fills a hook and the code that calls
 * it reach the same object. The forwarding methods look the hook up at every call, so a hook
 * filled or replaced later takes effect from the next one. An empty hook is never invoked, which
 * would throw: the call is dropped, logged or given a fallback answer. Nothing here locks, so
 * hooks are to be filled before other threads make calls.
 */
#include "canvas/SketchViewHost.h"

#include "platform/base/im_log.h"
#include "platform/uikit/UIView.h"

// The static is built at the first call, so a hook can be filled even from another file's static
// initialiser, whatever the order.
std::function<void(CGRect)>& SketchViewHost::recorderMarkDirty() {
  static std::function<void(CGRect)> f;
  return f;
}

std::function<void(const std::string&, const NSAny&)>& SketchViewHost::analyticsEvent() {
  static std::function<void(const std::string&, const NSAny&)> f;
  return f;
}

std::function<void(const std::string&)>& SketchViewHost::analyticsError() {
  static std::function<void(const std::string&)> f;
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

std::function<void(const std::string&, const std::string&, const std::string&, const std::string&,
                   std::function<void(bool)>)>&
SketchViewHost::confirmShow() {
  static std::function<void(const std::string&, const std::string&, const std::string&, const std::string&,
                            std::function<void(bool)>)>
      f;
  return f;
}

std::function<std::shared_ptr<UIView>(CGRect)>& SketchViewHost::makeColorLoupe() {
  static std::function<std::shared_ptr<UIView>(CGRect)> f;
  return f;
}

std::function<std::shared_ptr<SketchTextEditor>()>& SketchViewHost::makeTextEditor() {
  static std::function<std::shared_ptr<SketchTextEditor>()> f;
  return f;
}

std::function<CGAffineTransform(CGPoint, const std::shared_ptr<SketchView>&)>& SketchViewHost::textTransformForTap() {
  static std::function<CGAffineTransform(CGPoint, const std::shared_ptr<SketchView>&)> f;
  return f;
}

std::function<uint64_t()>& SketchViewHost::currentUserId() {
  static std::function<uint64_t()> f;
  return f;
}

// A result of 0 can mean an unfilled hook as well as no signed-in user.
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

void SketchViewHost::logError(const std::string& name) {
  if (auto& f = analyticsError()) f(name);
}

void SketchViewHost::showActivity(const std::shared_ptr<UIView>& over, const std::string& label, bool progress) {
  // Returning here keeps the log line for the unfilled case alone.
  if (auto& f = activityShow()) return f(over, label, progress);
  // The label goes in as an argument, not as the format, so a percent sign in it is printed as it
  // stands.
  im_log("%s", label.c_str());
}

void SketchViewHost::setActivityProgress(float progress) {
  if (auto& f = activityProgress()) f(progress);
}

// The counterpart of showActivity: the fill calls it on the main queue even when its canvas has
// gone, so the display does not stay up.
void SketchViewHost::removeActivity() {
  if (auto& f = activityRemove()) f();
}

void SketchViewHost::showAlert(const std::string& title, const std::string& message) {
  if (auto& f = alertShow()) return f(title, message);
  im_log("%s: %s", title.c_str(), message.c_str());
}

void SketchViewHost::confirm(const std::string& title, const std::string& message, const std::string& confirmButton,
                             const std::string& cancelButton, const std::function<void(bool)>& block) {
  // The block is passed on as it is, even when empty; when it runs is up to the hook.
  if (auto& f = confirmShow()) return f(title, message, confirmButton, cancelButton, block);
  im_log("%s: %s", title.c_str(), message.c_str());
  // Runs before confirm returns, so a caller must be ready for the answer during the call itself.
  if (block) block(false);
}

std::shared_ptr<UIView> SketchViewHost::colorLoupe(CGRect frame) {
  if (auto& f = makeColorLoupe()) return f(frame);
  // Gives callers a view to place even with no hook, though one that shows no colour.
  return std::make_shared<UIView>(frame);
}

std::shared_ptr<SketchTextEditor> SketchViewHost::textEditor() {
  if (auto& f = makeTextEditor()) return f();
  return nullptr;
}

CGAffineTransform SketchViewHost::textTransformForTapAt(CGPoint point, const std::shared_ptr<SketchView>& view) {
  if (auto& f = textTransformForTap()) return f(point, view);
  // Moves without turning or scaling: for a tap at (30, 40) the origin lands on (30, 40).
  return CGAffineTransformMakeTranslation(point.x, point.y);
}

SketchViewHost::TextPrompt& SketchViewHost::textPrompt() {
  static TextPrompt f;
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
  // The callbacks are moved only on this path, which returns, so `cancelled` is still intact for
  // the test below.
  if (auto& f = textPrompt()) return f(title, message, initialText, std::move(confirmed), std::move(cancelled));
  im_log("%s: %s [%s] (no prompt shown)", title.c_str(), message.c_str(), initialText.c_str());
  // Called before promptForText returns; an empty callback is skipped, since calling it would
  // throw.
  if (cancelled) cancelled();
}

std::shared_ptr<UIView> SketchViewHost::makeGuide() {
  if (auto& f = guideMake()) return f();
  // Callers must test for null before placeGuide, which takes the guide by reference.
  return nullptr;
}

void SketchViewHost::placeGuide(UIView& guide, CGPoint a, CGPoint b) {
  if (auto& f = guidePlace()) f(guide, a, b);
}
