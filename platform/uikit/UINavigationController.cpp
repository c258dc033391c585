#include "platform/uikit/UINavigationController.h"

#include <algorithm>

#include "platform/base/im_log.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UITabBarController.h"

std::shared_ptr<UINavigationController> UINavigationController::make(const std::shared_ptr<UIViewController>& root) {
  auto nav = std::make_shared<UINavigationController>();
  if (root) nav->pushViewController(root, false);
  return nav;
}

void UINavigationController::loadView() {
  auto v = UIView::make(UIScreen::mainScreen()->bounds());
  v->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  v->setBackgroundColor(UIColor::whiteColor());
  content_ = UIView::make(v->bounds());
  content_->setClipsToBounds(true);
  v->addSubview(content_);
  bar_ = UINavigationBar::make(CGRectMake(0, 0, v->bounds().size.width, UINavigationBar::kHeight));
  v->addSubview(bar_);
  toolbar_ = UIToolbar::make(CGRectMake(0, 0, v->bounds().size.width, UIToolbar::kHeight));
  toolbar_->setHidden(toolbarHidden_);
  v->addSubview(toolbar_);
  setView(v);
  bar_->setHidden(barHidden_);
  updateBars();
}

const std::shared_ptr<UINavigationBar>& UINavigationController::navigationBar() {
  view();
  return bar_;
}

const std::shared_ptr<UIToolbar>& UINavigationController::toolbar() {
  view();
  return toolbar_;
}

const std::shared_ptr<UIView>& UINavigationController::contentView() {
  view();
  return content_;
}

void UINavigationController::viewWillLayoutSubviews() {
  auto v = viewIfLoaded();
  if (!v) return;
  CGRect b = v->bounds();
  UIEdgeInsets safe = v->safeAreaInsets();
  CGFloat top = 0, bottom = b.size.height;
  if (!barHidden_) {
    bar_->setFrame(CGRectMake(0, safe.top, b.size.width, UINavigationBar::kHeight));
    auto topVC = topViewController();
    bool under = bar_->isTranslucent() && topVC && (topVC->edgesForExtendedLayout() & UIRectEdgeTop);
    if (!under) top = safe.top + UINavigationBar::kHeight;
  }
  if (!toolbarHidden_) {
    bottom = b.size.height - safe.bottom - UIToolbar::kHeight;
    toolbar_->setFrame(CGRectMake(0, bottom, b.size.width, UIToolbar::kHeight));
  }
  content_->setFrame(CGRectMake(0, top, b.size.width, std::max<CGFloat>(bottom - top, 0)));
  if (shown_)
    if (auto sv = shown_->viewIfLoaded(); sv && !transitioning_) sv->setFrame(content_->bounds());
}

std::shared_ptr<UIViewController> UINavigationController::topViewController() const {
  return stack_.empty() ? nullptr : stack_.back();
}

std::shared_ptr<UIViewController> UINavigationController::visibleViewController() const {
  auto top = topViewController();
  if (!top) return nullptr;
  auto presented = top->presentedViewController();
  return presented ? presented : top;
}

bool UINavigationController::isShowing() const { return isViewLoaded() && viewIfLoaded()->window() && isAppeared(); }

std::vector<std::shared_ptr<UIViewController>> UINavigationController::childViewControllersForAppearance() const {
  auto top = topViewController();
  if (!top) return {};
  if (content_ && top != shown_) {
    // The top controller comes on screen with the navigation controller.
    auto self = std::const_pointer_cast<UINavigationController>(
        std::static_pointer_cast<const UINavigationController>(shared_from_this()));
    self->shown_ = top;
    // The bars and the content area take their places first, so that the
    // top controller's view has its final size when it hears will-appear.
    self->viewWillLayoutSubviews();
    auto v = top->view();
    v->setFrame(content_->bounds());
    v->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    content_->addSubview(v);
    self->updateBars();
  }
  return {top};
}

void UINavigationController::updateBars() {
  if (!bar_) return;
  auto top = topViewController();
  if (top && top->navigationItem().title().empty()) top->navigationItem().setTitle(top->title());
  std::string backTitle;
  std::function<void()> back;
  if (stack_.size() > 1) {
    // The page below names the way back: its back item's title as it
    // stands (empty: the chevron alone), else its title, else "Back".
    const auto& below = stack_[stack_.size() - 2];
    if (const auto& item = below->navigationItem().backBarButtonItem()) {
      backTitle = item->title();
    } else {
      backTitle = below->navigationItem().title().empty() ? below->title() : below->navigationItem().title();
      if (backTitle.empty()) backTitle = "Back";
    }
    std::weak_ptr<UINavigationController> weak =
        std::static_pointer_cast<UINavigationController>(shared_from_this());
    back = [weak] {
      if (auto nav = weak.lock()) nav->popViewControllerAnimated(true);
    };
  }
  bar_->showItem(top ? &top->navigationItem() : nullptr, backTitle, std::move(back));
  if (toolbar_) toolbar_->setItems(top ? top->toolbarItems() : std::vector<std::shared_ptr<UIBarButtonItem>>{});
  if (auto v = viewIfLoaded()) v->setNeedsLayout();
  // The new top page may hide the tab bar around this stack.
  if (auto tabs = tabBarController())
    if (auto v = tabs->viewIfLoaded()) v->setNeedsLayout();
}

void UINavigationController::setNavigationBarHidden(bool hidden, bool) {
  barHidden_ = hidden;
  if (bar_) bar_->setHidden(hidden);
  if (auto v = viewIfLoaded()) v->setNeedsLayout();
}

void UINavigationController::setToolbarHidden(bool hidden, bool) {
  toolbarHidden_ = hidden;
  if (toolbar_) toolbar_->setHidden(hidden);
  if (auto v = viewIfLoaded()) v->setNeedsLayout();
}

void UINavigationController::transition(const std::shared_ptr<UIViewController>& from,
                                        const std::shared_ptr<UIViewController>& to,
                                        UINavigationControllerOperation op, bool animated,
                                        std::function<void()> after) {
  auto self = std::static_pointer_cast<UINavigationController>(shared_from_this());
  if (!isShowing() || from == to) {
    // Off screen: the top controller's view is put in place when the
    // navigation controller appears.
    if (from && shown_ == from && content_) {
      if (auto fv = from->viewIfLoaded()) fv->removeFromSuperview();
      shown_.reset();
    }
    updateBars();
    if (after) after();
    return;
  }
  if (auto d = delegate()) d->navigationControllerWillShowViewController(*this, to, animated);
  transitioning_ = true;
  auto toView = to->view();
  toView->setFrame(content_->bounds());
  toView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  if (op == UINavigationControllerOperationPop && from && from->viewIfLoaded())
    content_->insertSubviewBelow(toView, from->viewIfLoaded());
  else
    content_->addSubview(toView);
  if (from) from->beginAppearanceTransition(false, animated);
  to->beginAppearanceTransition(true, animated);
  shown_ = to;
  updateBars();
  auto finish = [self, from, to, animated, after = std::move(after)](bool) {
    if (from && from != self->shown_)
      if (auto fv = from->viewIfLoaded()) fv->removeFromSuperview();
    if (from) from->endAppearanceTransition();
    to->endAppearanceTransition();
    self->transitioning_ = false;
    if (auto sv = to->viewIfLoaded()) sv->setFrame(self->content_->bounds());
    if (after) after();
    if (auto d = self->delegate()) d->navigationControllerDidShowViewController(*self, to, animated);
  };
  std::shared_ptr<UIViewControllerAnimatedTransitioning> animator;
  if (animated)
    if (auto d = delegate()) animator = d->navigationControllerAnimationController(*this, op, from, to);
  if (animator) {
    auto ctx = std::make_shared<UIViewControllerContextTransitioning>(content_, from, to, true,
                                                                      [animator, finish](bool done) {
                                                                        finish(done);
                                                                        animator->animationEnded(done);
                                                                      });
    animator->animateTransition(ctx);
    return;
  }
  runTransition(animated, kDefaultTransitionDuration, [finish] { finish(true); });
}

void UINavigationController::pushViewController(const std::shared_ptr<UIViewController>& controller, bool animated) {
  if (!controller || std::find(stack_.begin(), stack_.end(), controller) != stack_.end()) {
    im_log("UINavigationController: cannot push a controller that is already in the stack");
    return;
  }
  auto from = topViewController();
  addChildViewController(controller);
  stack_.push_back(controller);
  transition(from, controller, UINavigationControllerOperationPush, animated,
             [controller, self = std::static_pointer_cast<UINavigationController>(shared_from_this())] {
               controller->didMoveToParentViewController(self);
             });
}

std::shared_ptr<UIViewController> UINavigationController::popViewControllerAnimated(bool animated) {
  if (stack_.size() < 2) return nullptr;
  auto popped = popToViewController(stack_[stack_.size() - 2], animated);
  return popped.empty() ? nullptr : popped.front();
}

std::vector<std::shared_ptr<UIViewController>> UINavigationController::popToRootViewControllerAnimated(
    bool animated) {
  if (stack_.empty()) return {};
  return popToViewController(stack_.front(), animated);
}

std::vector<std::shared_ptr<UIViewController>> UINavigationController::popToViewController(
    const std::shared_ptr<UIViewController>& target, bool animated) {
  auto it = std::find(stack_.begin(), stack_.end(), target);
  if (it == stack_.end() || it + 1 == stack_.end()) return {};
  std::vector<std::shared_ptr<UIViewController>> popped(it + 1, stack_.end());
  auto from = topViewController();
  stack_.erase(it + 1, stack_.end());
  for (auto& c : popped) c->willMoveToParentViewController(nullptr);
  transition(from, target, UINavigationControllerOperationPop, animated, [popped] {
    for (auto& c : popped) c->removeFromParentViewController();
  });
  return popped;
}

void UINavigationController::setViewControllers(std::vector<std::shared_ptr<UIViewController>> controllers,
                                                bool animated) {
  auto from = topViewController();
  std::vector<std::shared_ptr<UIViewController>> leaving;
  for (auto& c : stack_)
    if (std::find(controllers.begin(), controllers.end(), c) == controllers.end()) leaving.push_back(c);
  for (auto& c : controllers)
    if (c->parentViewController().get() != this) addChildViewController(c);
  stack_ = std::move(controllers);
  auto to = topViewController();
  for (auto& c : leaving) c->willMoveToParentViewController(nullptr);
  auto self = std::static_pointer_cast<UINavigationController>(shared_from_this());
  auto after = [self, leaving] {
    for (auto& c : leaving) c->removeFromParentViewController();
    for (auto& c : self->stack_) c->didMoveToParentViewController(self);
  };
  if (!to) {
    if (from && shown_ == from)
      if (auto fv = from->viewIfLoaded()) fv->removeFromSuperview();
    shown_.reset();
    after();
    updateBars();
    return;
  }
  bool isPop = from && std::find(stack_.begin(), stack_.end(), from) != stack_.end();
  transition(from, to, isPop ? UINavigationControllerOperationPop : UINavigationControllerOperationPush, animated,
             after);
}
