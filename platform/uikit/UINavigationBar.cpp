#include "platform/uikit/UINavigationBar.h"

#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIFont.h"
#include "platform/uikit/UILabel.h"

namespace {
constexpr CGFloat kEdge = 8;

std::shared_ptr<UIColor> defaultBarColor(UIBarStyle style) {
  return style == UIBarStyleBlack ? UIColor::colorWithWhite(0.1, 1) : UIColor::colorWithWhite(0.97, 1);
}
}  // namespace

void UINavigationBar::restyle() {
  setBackgroundColor(barTint_ ? barTint_ : defaultBarColor(barStyle_));
  rebuild();
}

void UINavigationBar::showItem(UINavigationItem* item, std::string backTitle, std::function<void()> back) {
  item_ = item;
  if (item) {
    std::weak_ptr<UIResponder> weak = weak_from_this();
    item->setChangeHandler([weak, item] {
      auto bar = std::static_pointer_cast<UINavigationBar>(weak.lock());
      if (bar && bar->item_ == item) bar->rebuild();
    });
  }
  backTitle_ = std::move(backTitle);
  back_ = std::move(back);
  if (!backgroundColor()) setBackgroundColor(barTint_ ? barTint_ : defaultBarColor(barStyle_));
  rebuild();
}

void UINavigationBar::rebuild() {
  for (auto& v : left_) v->removeFromSuperview();
  for (auto& v : right_) v->removeFromSuperview();
  left_.clear();
  right_.clear();
  if (title_) title_->removeFromSuperview();
  title_.reset();
  // An item's replaced title view goes too.
  if (auto shown = shownTitleView_.lock(); shown && shown->superview().get() == this) shown->removeFromSuperview();
  shownTitleView_.reset();
  backButton_.reset();
  if (!item_) return;
  auto tint = tintColor();
  if (item_->titleView()) {
    addSubview(item_->titleView());
    shownTitleView_ = item_->titleView();
  } else {
    title_ = UILabel::make();
    title_->setText(item_->title());
    title_->setFont(titleAttributes_.font ? titleAttributes_.font : UIFont::boldSystemFontOfSize(17));
    auto color = titleAttributes_.foregroundColor;
    if (!color) color = barStyle_ == UIBarStyleBlack ? UIColor::whiteColor() : UIColor::blackColor();
    title_->setTextColor(color);
    title_->setTextAlignment(NSTextAlignmentCenter);
    addSubview(title_);
  }
  for (auto& item : item_->leftBarButtonItems()) left_.push_back(item->makeBarView(tint, kHeight));
  if (left_.empty() && !item_->hidesBackButton() && back_) {
    auto button = UIButton::buttonWithType(UIButtonTypeSystem);
    button->setTitle(backTitle_.empty() ? "‹" : "‹ " + backTitle_, UIControlStateNormal);
    if (tint) button->setTitleColor(tint, UIControlStateNormal);
    button->sizeToFit();
    button->setFrame(CGRectMake(0, 0, button->bounds().size.width + 16, kHeight));
    auto action = back_;
    button->addTarget(nullptr, [action](UIControl&, const std::shared_ptr<UIEvent>&) {
      if (action) action();
    }, UIControlEventTouchUpInside);
    backButton_ = button;
    left_.push_back(button);
  }
  for (auto& item : item_->rightBarButtonItems()) right_.push_back(item->makeBarView(tint, kHeight));
  for (auto& v : left_) addSubview(v);
  for (auto& v : right_) addSubview(v);
  setNeedsLayout();
}

void UINavigationBar::layoutSubviews() {
  UIView::layoutSubviews();
  CGRect b = bounds();
  CGFloat x = kEdge;
  for (auto& v : left_) {
    CGSize s = v->bounds().size;
    v->setFrame(CGRectMake(x, (b.size.height - s.height) / 2, s.width, s.height));
    x += s.width;
  }
  CGFloat right = b.size.width - kEdge;
  for (auto& v : right_) {
    CGSize s = v->bounds().size;
    right -= s.width;
    v->setFrame(CGRectMake(right, (b.size.height - s.height) / 2, s.width, s.height));
  }
  // The title is centred on the bar, narrowed to stay clear of the items.
  CGFloat side = std::max(x, b.size.width - right);
  CGRect titleFrame = CGRectMake(side, 0, std::max<CGFloat>(b.size.width - 2 * side, 0), b.size.height);
  if (title_) title_->setFrame(titleFrame);
  if (item_ && item_->titleView()) item_->titleView()->setCenter({CGRectGetMidX(b), CGRectGetMidY(b)});
}
