// Block and begin/commit animations. Values change at once (there is no
// presentation layer to interpolate); completions run after the duration
// and delay on the process clock, or at once under the test switch.
#include <vector>

#include "platform/dispatch/dispatch.h"
#include "platform/uikit/UIView.h"

namespace {
struct AnimationState {
  bool enabled = true;
  bool immediate = false;
  struct Context {
    double duration = 0.2, delay = 0;
    std::function<void(bool)> didStop;
  };
  std::vector<Context> open;
};
AnimationState& animations() {
  static AnimationState s;
  return s;
}

void finish(double duration, double delay, std::function<void(bool)> completion) {
  if (!completion) return;
  auto& s = animations();
  if (s.immediate) {
    completion(true);
    return;
  }
  double total = s.enabled ? duration + delay : 0;
  auto when = dispatch_time(DISPATCH_TIME_NOW, static_cast<int64_t>(total * NSEC_PER_SEC));
  dispatch_after(when, dispatch_get_main_queue(), [completion] { completion(true); });
}
}  // namespace

void UIView::animateWithDuration(double duration, const std::function<void()>& body,
                                 std::function<void(bool)> completion) {
  animateWithDuration(duration, 0, 0, body, std::move(completion));
}

void UIView::animateWithDuration(double duration, double delay, unsigned, const std::function<void()>& body,
                                 std::function<void(bool)> completion) {
  if (body) body();
  finish(duration, delay, std::move(completion));
}

void UIView::transitionWithView(const std::shared_ptr<UIView>&, double duration, unsigned,
                                const std::function<void()>& body, std::function<void(bool)> completion) {
  animateWithDuration(duration, 0, 0, body, std::move(completion));
}

void UIView::performWithoutAnimation(const std::function<void()>& actions) {
  if (actions) actions();
}

void UIView::beginAnimations(const std::string&) { animations().open.emplace_back(); }

void UIView::setAnimationDuration(double seconds) {
  if (!animations().open.empty()) animations().open.back().duration = seconds;
}

void UIView::setAnimationDelay(double seconds) {
  if (!animations().open.empty()) animations().open.back().delay = seconds;
}

void UIView::setAnimationDidStopBlock(std::function<void(bool)> block) {
  if (!animations().open.empty()) animations().open.back().didStop = std::move(block);
}

void UIView::commitAnimations() {
  auto& s = animations();
  if (s.open.empty()) return;
  auto ctx = std::move(s.open.back());
  s.open.pop_back();
  finish(ctx.duration, ctx.delay, std::move(ctx.didStop));
}

bool UIView::areAnimationsEnabled() { return animations().enabled; }
void UIView::setAnimationsEnabled(bool enabled) { animations().enabled = enabled; }
void UIView::setAnimationsCompleteImmediately(bool immediately) { animations().immediate = immediately; }
bool UIView::animationsCompleteImmediately() { return animations().immediate; }
