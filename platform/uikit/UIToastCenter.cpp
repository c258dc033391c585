#include "platform/uikit/UIToastCenter.h"

#include <algorithm>
#include <deque>
#include <map>

#include "platform/dispatch/dispatch.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIFont.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UITapGestureRecognizer.h"

namespace {
// A shown toast: its panel and what to tell when it goes.
class ToastView : public UIView {
 public:
  using UIView::UIView;
  std::string className() const override { return "UIToastView"; }
  UIToastCenter::Completion completion;
  std::shared_ptr<UILabel> label;
  double duration = 1;
  bool finished = false;

  void finish(bool tapped) {
    if (finished) return;
    finished = true;
    auto keep = sharedView();
    removeFromSuperview();
    auto done = std::move(completion);
    completion = nullptr;
    if (done) done(tapped);
  }
};

struct Pending {
  std::weak_ptr<UIView> view;
  std::shared_ptr<ToastView> toast;
};

struct State {
  bool queue = true;
  UIToastStyle style;
  std::deque<Pending> waiting;
};
State& state() {
  static State s;
  return s;
}

std::shared_ptr<ToastView> activeToast(const std::shared_ptr<UIView>& view) {
  for (auto& sub : view->subviews())
    if (auto t = std::dynamic_pointer_cast<ToastView>(sub); t && !t->finished) return t;
  return nullptr;
}

void present(const std::shared_ptr<UIView>& view, const std::shared_ptr<ToastView>& toast);

void showNextFor(const std::shared_ptr<UIView>& view) {
  auto& waiting = state().waiting;
  for (auto it = waiting.begin(); it != waiting.end(); ++it) {
    if (it->view.lock() != view) continue;
    auto toast = it->toast;
    waiting.erase(it);
    present(view, toast);
    return;
  }
}

void present(const std::shared_ptr<UIView>& view, const std::shared_ptr<ToastView>& toast) {
  view->addSubview(toast);
  toast->addSubview(toast->label);
  std::weak_ptr<UIView> weakToast = toast, weakView = view;
  auto tap = std::make_shared<UITapGestureRecognizer>(nullptr, [weakToast, weakView](UIGestureRecognizer&) {
    auto t = std::static_pointer_cast<ToastView>(weakToast.lock());
    if (!t) return;
    t->finish(true);
    if (auto v = weakView.lock()) showNextFor(v);
  });
  toast->addGestureRecognizer(tap);
  auto when = dispatch_time(DISPATCH_TIME_NOW, static_cast<int64_t>(toast->duration * NSEC_PER_SEC));
  dispatch_after(when, dispatch_get_main_queue(), [weakToast, weakView] {
    auto t = std::static_pointer_cast<ToastView>(weakToast.lock());
    if (!t || t->finished) return;
    t->finish(false);
    if (auto v = weakView.lock()) showNextFor(v);
  });
}
}  // namespace

bool UIToastCenter::isQueueEnabled() { return state().queue; }
void UIToastCenter::setQueueEnabled(bool q) { state().queue = q; }
UIToastStyle& UIToastCenter::sharedStyle() { return state().style; }

void UIToastCenter::showToast(const std::shared_ptr<UIView>& view, const std::string& message, double duration,
                              CGPoint center, const std::string& title, const std::shared_ptr<UIImage>&,
                              const UIToastStyle& style, Completion completion) {
  if (!view) return;
  auto label = UILabel::make();
  label->setText(title.empty() ? message : title + "\n" + message);
  label->setNumberOfLines(0);
  label->setTextAlignment(NSTextAlignmentCenter);
  label->setTextColor(style.messageColor ? style.messageColor : UIColor::whiteColor());
  CGFloat maxWidth = std::max<CGFloat>(view->bounds().size.width * 0.8, 40);
  CGSize fit = label->sizeThatFits({maxWidth, 1000});
  auto toast = std::make_shared<ToastView>(
      CGRectMake(0, 0, std::ceil(fit.width) + 2 * style.padding, std::ceil(fit.height) + 2 * style.padding));
  toast->setBackgroundColor(style.backgroundColor ? style.backgroundColor : UIColor::colorWithWhite(0, 0.8));
  toast->layer()->setCornerRadius(style.cornerRadius);
  toast->setCenter(center);
  toast->completion = std::move(completion);
  toast->duration = duration;
  label->setFrame(CGRectInset(toast->bounds(), style.padding, style.padding));
  toast->label = label;
  if (state().queue && activeToast(view)) {
    state().waiting.push_back({view, toast});
    return;
  }
  present(view, toast);
}

void UIToastCenter::hideAllToasts(const std::shared_ptr<UIView>& view) {
  if (!view) return;
  std::erase_if(state().waiting, [&](const Pending& p) { return p.view.lock() == view || p.view.expired(); });
  for (auto& sub : view->subviews())
    if (auto t = std::dynamic_pointer_cast<ToastView>(sub)) t->finish(false);
}

std::vector<std::shared_ptr<UIView>> UIToastCenter::toastsOnView(const std::shared_ptr<UIView>& view) {
  std::vector<std::shared_ptr<UIView>> out;
  if (!view) return out;
  for (auto& sub : view->subviews())
    if (auto t = std::dynamic_pointer_cast<ToastView>(sub); t && !t->finished) out.push_back(t);
  return out;
}
