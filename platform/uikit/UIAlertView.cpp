/*
 * Presents an alert over the key window and reports its progress to a weakly held delegate. `show`
 * builds the panel on first use, adds the view to the window and records it in a process-wide
 * list. A tap comes back through the panel's callback to `tapButtonAtIndex`, which reports the
 * click and then dismisses. Buttons and style must be set before the first `show`, since the panel
 * is built once and reused.
 */
#include "platform/uikit/UIAlertView.h"

#include <algorithm>

#include "platform/base/im_log.h"
#include "platform/uikit/UIAlertPanelView.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UITextField.h"
#include "platform/uikit/UIWindow.h"

namespace {
// Holds strong references, so an alert on show stays alive even if its creator keeps none.
std::vector<std::shared_ptr<UIAlertView>>& showing() {
  static std::vector<std::shared_ptr<UIAlertView>> all;
  return all;
}
}  // namespace

UIAlertView::UIAlertView(std::string title, std::string message, const std::shared_ptr<UIAlertViewDelegate>& delegate,
                         const std::string& cancelButtonTitle, const std::vector<std::string>& otherButtonTitles)
    : title_(std::move(title)), message_(std::move(message)), delegate_(delegate) {
  // Without a cancel title `cancelIndex_` stays -1 and the other buttons start at index 0.
  if (!cancelButtonTitle.empty()) {
    cancelIndex_ = 0;
    buttons_.push_back(cancelButtonTitle);
  }
  for (auto& t : otherButtonTitles) buttons_.push_back(t);
}

void UIAlertView::setAlertViewStyle(UIAlertViewStyle s) {
  style_ = s;
  // Changing the style makes new fields, so text typed into the old ones is not carried over. Only
  // the second login field is secure.
  fields_.clear();
  int count = s == UIAlertViewStyleDefault ? 0 : s == UIAlertViewStyleLoginAndPasswordInput ? 2 : 1;
  for (int i = 0; i < count; ++i) {
    auto f = UITextField::make(CGRectMake(0, 0, 200, UIAlertPanelView::kFieldHeight));
    bool secure = s == UIAlertViewStyleSecureTextInput || (s == UIAlertViewStyleLoginAndPasswordInput && i == 1);
    f->setSecureTextEntry(secure);
    fields_.push_back(f);
  }
}

long UIAlertView::addButtonWithTitle(const std::string& title) {
  buttons_.push_back(title);
  return static_cast<long>(buttons_.size()) - 1;
}

std::string UIAlertView::buttonTitleAtIndex(long index) const {
  if (index < 0 || index >= numberOfButtons()) return "";
  return buttons_[static_cast<size_t>(index)];
}

long UIAlertView::firstOtherButtonIndex() const {
  long first = cancelIndex_ == 0 ? 1 : 0;
  // With just a cancel button, `first` is 1 and so is the count, so the answer is -1.
  return first < numberOfButtons() ? first : -1;
}

std::shared_ptr<UITextField> UIAlertView::textFieldAtIndex(long index) const {
  if (index < 0 || static_cast<size_t>(index) >= fields_.size()) return nullptr;
  return fields_[static_cast<size_t>(index)];
}

void UIAlertView::show() {
  auto window = UIApplication::sharedApplication()->keyWindow();
  if (visible_ || !window) {
    if (!window) im_log("UIAlertView: no key window to show \"%s\" in", title_.c_str());
    return;
  }
  auto self = std::static_pointer_cast<UIAlertView>(sharedView());
  if (auto d = delegate()) d->willPresentAlertView(*this);
  // The frame is set first because the panel is created from `bounds()`.
  setFrame(window->bounds());
  setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  if (!panel_) {
    panel_ = std::make_shared<UIAlertPanelView>(bounds(), UIAlertPanelView::Layout::alert);
    std::vector<UIAlertPanelView::Choice> choices;
    for (long i = 0; i < numberOfButtons(); ++i)
      choices.push_back({buttons_[static_cast<size_t>(i)], i == cancelIndex_, false, i == cancelIndex_, true});
    // The alert owns the panel, whose buttons own this callback; a strong capture would form a
    // cycle and the alert would never be freed.
    std::weak_ptr<UIAlertView> weak = self;
    panel_->configure(title_, message_, choices, fields_, [weak](size_t i) {
      if (auto s = weak.lock()) s->tapButtonAtIndex(static_cast<long>(i));
    });
    addSubview(panel_);
  }
  window->addSubview(self);
  layoutIfNeeded();
  visible_ = true;
  showing().push_back(self);
  if (auto d = delegate()) d->didPresentAlertView(*this);
}

void UIAlertView::dismissWithClickedButtonIndex(long index, bool) {
  if (!visible_) return;
  // Keeps the alert alive for the final delegate call, after the window and the list have let go
  // of it.
  auto self = std::static_pointer_cast<UIAlertView>(sharedView());
  if (auto d = delegate()) d->alertViewWillDismissWithButtonIndex(*this, index);
  // Cleared, along with the list entry, before the did-dismiss call, so the delegate may show the
  // same alert again from there.
  visible_ = false;
  removeFromSuperview();
  std::erase(showing(), self);
  if (auto d = delegate()) d->alertViewDidDismissWithButtonIndex(*this, index);
}

bool UIAlertView::tapButtonAtIndex(long index) {
  if (!visible_ || index < 0 || index >= numberOfButtons()) return false;
  auto self = sharedView();
  if (auto d = delegate()) d->alertViewClickedButtonAtIndex(*this, index);
  // If the delegate already dismissed the alert during the click, `visible_` is false and this
  // does nothing.
  dismissWithClickedButtonIndex(index, true);
  return true;
}

bool UIAlertView::tapButtonWithTitle(const std::string& title) {
  // When titles repeat, the first button with that title is tapped.
  auto it = std::find(buttons_.begin(), buttons_.end(), title);
  return it != buttons_.end() && tapButtonAtIndex(static_cast<long>(it - buttons_.begin()));
}

// Returns a copy, so a caller can dismiss alerts while walking through it.
std::vector<std::shared_ptr<UIAlertView>> UIAlertView::visibleAlertViews() { return showing(); }
