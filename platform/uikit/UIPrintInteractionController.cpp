#include "platform/uikit/UIPrintInteractionController.h"

#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UIView.h"

std::shared_ptr<UIPrintInteractionController> UIPrintInteractionController::sharedPrintController() {
  static auto shared = std::make_shared<UIPrintInteractionController>();
  return shared;
}

bool UIPrintInteractionController::present(Anchor anchor, CGRect rect, Completion completion) {
  if (!available_ || presented_ || item_.isNilOrNull()) return false;
  presented_ = true;
  anchor_ = anchor;
  anchorRect_ = rect;
  ++presentations_;
  completion_ = std::move(completion);
  return true;
}

bool UIPrintInteractionController::presentAnimated(bool, Completion completion) {
  return present(Anchor::none, CGRectZero, std::move(completion));
}

bool UIPrintInteractionController::presentFromBarButtonItem(const std::shared_ptr<UIBarButtonItem>& item, bool,
                                                            Completion completion) {
  CGRect r = CGRectZero;
  if (item)
    if (auto v = item->view()) r = v->convertRectToView(v->bounds(), nullptr);
  return present(Anchor::barButtonItem, r, std::move(completion));
}

bool UIPrintInteractionController::presentFromRect(CGRect rect, const std::shared_ptr<UIView>& view, bool,
                                                   Completion completion) {
  return present(Anchor::rect, view ? view->convertRectToView(rect, nullptr) : rect, std::move(completion));
}

void UIPrintInteractionController::dismissAnimated(bool) { finishPrinting(false); }

void UIPrintInteractionController::finishPrinting(bool completed, NSErrorPtr error) {
  if (!presented_) return;
  presented_ = false;
  auto done = std::move(completion_);
  completion_ = nullptr;
  if (done) done(*this, completed, error);
}
