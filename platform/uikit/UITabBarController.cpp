#include "platform/uikit/UITabBarController.h"

#include <algorithm>

#include "platform/uikit/UIColor.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIScreen.h"

void UITabBarController::loadView() {
  auto v = UIView::make(UIScreen::mainScreen()->bounds());
  v->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  v->setBackgroundColor(UIColor::whiteColor());
  content_ = UIView::make(v->bounds());
  v->addSubview(content_);
  bar_ = UITabBar::make(CGRectMake(0, 0, v->bounds().size.width, UITabBar::kHeight));
  v->addSubview(bar_);
  setView(v);
  setViewControllers(controllers_);
}

const std::shared_ptr<UITabBar>& UITabBarController::tabBar() {
  view();
  return bar_;
}

void UITabBarController::setViewControllers(std::vector<std::shared_ptr<UIViewController>> controllers) {
  for (auto& c : controllers_)
    if (std::find(controllers.begin(), controllers.end(), c) == controllers.end()) {
      if (c == shown_) {
        if (isAppeared()) c->beginAppearanceTransition(false, false);
        if (auto cv = c->viewIfLoaded()) cv->removeFromSuperview();
        if (isAppeared()) c->endAppearanceTransition();
        shown_.reset();
      }
      c->willMoveToParentViewController(nullptr);
      c->removeFromParentViewController();
    }
  for (auto& c : controllers)
    if (c->parentViewController().get() != this) {
      addChildViewController(c);
      c->didMoveToParentViewController(sharedController());
    }
  controllers_ = std::move(controllers);
  if (selected_ >= controllers_.size()) selected_ = 0;
  if (!bar_) return;
  std::vector<std::string> titles;
  for (auto& c : controllers_) titles.push_back(c->title());
  std::weak_ptr<UITabBarController> weak = std::static_pointer_cast<UITabBarController>(shared_from_this());
  bar_->setTitles(titles, [weak](size_t i) {
    if (auto tab = weak.lock()) tab->tapped(i);
  });
  bar_->setSelectedIndex(selected_);
  setSelectedIndex(selected_);
}

std::shared_ptr<UIViewController> UITabBarController::selectedViewController() const {
  return selected_ < controllers_.size() ? controllers_[selected_] : nullptr;
}

void UITabBarController::setSelectedViewController(const std::shared_ptr<UIViewController>& controller) {
  auto it = std::find(controllers_.begin(), controllers_.end(), controller);
  if (it != controllers_.end()) setSelectedIndex(static_cast<size_t>(it - controllers_.begin()));
}

void UITabBarController::install(const std::shared_ptr<UIViewController>& c) {
  auto v = c->view();
  v->setFrame(content_->bounds());
  v->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  content_->addSubview(v);
  shown_ = c;
}

void UITabBarController::setSelectedIndex(size_t index) {
  if (index >= controllers_.size()) return;
  selected_ = index;
  if (!content_) return;
  bar_->setSelectedIndex(index);
  auto to = controllers_[index];
  if (to == shown_) return;
  auto from = shown_;
  bool onScreen = isAppeared();
  if (onScreen) to->view();
  if (onScreen && from) from->beginAppearanceTransition(false, false);
  if (from)
    if (auto fv = from->viewIfLoaded()) fv->removeFromSuperview();
  shown_.reset();
  if (onScreen) {
    install(to);
    to->beginAppearanceTransition(true, false);
  }
  if (onScreen && from) from->endAppearanceTransition();
  if (onScreen) to->endAppearanceTransition();
  if (auto v = viewIfLoaded()) v->setNeedsLayout();
}

void UITabBarController::tapped(size_t index) {
  if (index >= controllers_.size()) return;
  auto c = controllers_[index];
  auto d = delegate();
  if (d && !d->tabBarControllerShouldSelectViewController(*this, c)) return;
  setSelectedIndex(index);
  if (d) d->tabBarControllerDidSelectViewController(*this, c);
}

bool UITabBarController::isTabBarHidden() const {
  if (barHidden_) return true;
  auto nav = std::dynamic_pointer_cast<UINavigationController>(selectedViewController());
  if (!nav) return false;
  auto& stack = nav->viewControllers();
  return std::any_of(stack.begin() + (stack.empty() ? 0 : 1), stack.end(),
                     [](const auto& c) { return c->hidesBottomBarWhenPushed(); });
}

void UITabBarController::setTabBarHidden(bool hidden) {
  barHidden_ = hidden;
  if (auto v = viewIfLoaded()) v->setNeedsLayout();
}

void UITabBarController::viewWillLayoutSubviews() {
  auto v = viewIfLoaded();
  if (!v) return;
  CGRect b = v->bounds();
  const bool hidden = isTabBarHidden();
  CGFloat barHeight = UITabBar::kHeight + v->safeAreaInsets().bottom;
  // The bar's own hidden flag is left alone until the state asked for
  // changes: a screen may hide the bar directly to put its own bar there.
  if (hidden != laidOutHidden_) bar_->setHidden(hidden);
  laidOutHidden_ = hidden;
  bar_->setFrame(CGRectMake(0, b.size.height - barHeight, b.size.width, barHeight));
  content_->setFrame(b);
  content_->setAdditionalSafeAreaInsets({0, 0, hidden ? 0 : barHeight, 0});
  if (shown_)
    if (auto sv = shown_->viewIfLoaded()) sv->setFrame(content_->bounds());
}

std::vector<std::shared_ptr<UIViewController>> UITabBarController::childViewControllersForAppearance() const {
  auto c = selectedViewController();
  if (!c) return {};
  if (content_ && c != shown_) {
    auto self = std::const_pointer_cast<UITabBarController>(
        std::static_pointer_cast<const UITabBarController>(shared_from_this()));
    self->install(c);
  }
  return {c};
}
