#include "platform/uikit/UIAlertController.h"

#include <algorithm>

#include "platform/base/im_log.h"
#include "platform/uikit/UIAlertPanelView.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIPopoverPresentationController.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UITextField.h"

UIAlertController::UIAlertController(std::string title, std::string message, UIAlertControllerStyle style)
    : message_(std::move(message)), style_(style) {
  setTitle(std::move(title));
  bool pad = UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiomPad;
  setModalPresentationStyle(style == UIAlertControllerStyleActionSheet && pad ? UIModalPresentationPopover
                                                                             : UIModalPresentationOverFullScreen);
}

void UIAlertController::addAction(const std::shared_ptr<UIAlertAction>& action) {
  if (!action) return;
  if (action->style() == UIAlertActionStyleCancel &&
      std::any_of(actions_.begin(), actions_.end(), [](auto& a) { return a->style() == UIAlertActionStyleCancel; })) {
    im_log("UIAlertController: only one cancel action is allowed; \"%s\" is left out", action->title().c_str());
    return;
  }
  actions_.push_back(action);
}

void UIAlertController::setPreferredAction(const std::shared_ptr<UIAlertAction>& action) {
  if (action && std::find(actions_.begin(), actions_.end(), action) == actions_.end()) return;
  preferred_ = action;
}

void UIAlertController::addTextFieldWithConfigurationHandler(const std::function<void(UITextField&)>& configure) {
  if (style_ != UIAlertControllerStyleAlert) {
    im_log("UIAlertController: text fields can only be added to alerts");
    return;
  }
  auto f = UITextField::make(CGRectMake(0, 0, 200, UIAlertPanelView::kFieldHeight));
  if (configure) configure(*f);
  fields_.push_back(f);
}

bool UIAlertController::inPopover() {
  return modalPresentationStyle() == UIModalPresentationPopover &&
         presentationController()->adaptivePresentationStyle() == UIModalPresentationPopover;
}

std::shared_ptr<UIAlertPanelView> UIAlertController::panelView() {
  return std::dynamic_pointer_cast<UIAlertPanelView>(view());
}

void UIAlertController::loadView() {
  using Layout = UIAlertPanelView::Layout;
  bool popover = inPopover();
  Layout layout = style_ == UIAlertControllerStyleAlert ? Layout::alert : popover ? Layout::popover : Layout::sheet;
  auto panel = std::make_shared<UIAlertPanelView>(UIScreen::mainScreen()->bounds(), layout);
  std::vector<UIAlertPanelView::Choice> choices;
  std::vector<size_t> shown;
  for (size_t i = 0; i < actions_.size(); ++i) {
    auto& a = actions_[i];
    if (popover && a->style() == UIAlertActionStyleCancel) continue;
    choices.push_back({a->title(), a->style() == UIAlertActionStyleCancel,
                       a->style() == UIAlertActionStyleDestructive,
                       a == preferred_ || (!preferred_ && a->style() == UIAlertActionStyleCancel), a->isEnabled()});
    shown.push_back(i);
  }
  std::weak_ptr<UIAlertController> weak = std::static_pointer_cast<UIAlertController>(shared_from_this());
  panel->configure(title(), message_, choices, fields_, [weak, shown](size_t k) {
    if (auto self = weak.lock()) self->tapActionAtIndex(shown[k]);
  });
  if (popover) {
    CGSize s = panel->panelSizeForWidth(kPopoverWidth);
    setPreferredContentSize(s);
  }
  setView(panel);
}

bool UIAlertController::tapActionWithTitle(const std::string& title) {
  for (size_t i = 0; i < actions_.size(); ++i)
    if (actions_[i]->title() == title) return tapActionAtIndex(i);
  return false;
}

bool UIAlertController::tapActionAtIndex(size_t index) {
  if (answered_ || index >= actions_.size() || !actions_[index]->isEnabled()) return false;
  answered_ = true;
  auto action = actions_[index];
  auto keep = shared_from_this();
  dismissViewControllerAnimated(true, [action, keep] {
    if (action->handler()) action->handler()(*action);
  });
  return true;
}

void UIAlertController::viewDidDisappear(bool) {
  // A popover sheet closed by a tap outside counts as its cancel action.
  if (answered_ || !inPopover()) return;
  answered_ = true;
  for (auto& a : actions_)
    if (a->style() == UIAlertActionStyleCancel && a->handler()) a->handler()(*a);
}
