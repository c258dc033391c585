#include "platform/uikit/UIViewController.h"

#include <algorithm>

#include "platform/base/im_log.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIPopoverPresentationController.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UITabBarController.h"
#include "platform/uikit/UIView.h"
#include "platform/uikit/UIWindow.h"

namespace {
// Every live controller, in creation order, for the memory warning.
std::vector<std::weak_ptr<UIViewController>>& liveControllers() {
  static std::vector<std::weak_ptr<UIViewController>> all;
  return all;
}
}  // namespace

UIViewController::UIViewController() = default;
UIViewController::~UIViewController() = default;

std::shared_ptr<UIView> UIViewController::view() {
  if (view_ || loadingView_) return view_;
  loadingView_ = true;
  auto& all = liveControllers();
  std::erase_if(all, [](const auto& w) { return w.expired(); });
  all.push_back(std::static_pointer_cast<UIViewController>(shared_from_this()));
  loadView();
  if (!view_) setView(UIView::make(UIScreen::mainScreen()->bounds()));
  loadingView_ = false;
  viewDidLoad();
  return view_;
}

void UIViewController::setView(std::shared_ptr<UIView> view) {
  if (view_) view_->setOwningResponder({});
  view_ = std::move(view);
  if (view_) view_->setOwningResponder(weak_from_this());
}

void UIViewController::loadView() {
  auto v = UIView::make(UIScreen::mainScreen()->bounds());
  v->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  v->setBackgroundColor(UIColor::whiteColor());
  setView(v);
}

void UIViewController::sendMemoryWarningToAll() {
  auto all = liveControllers();
  for (auto& weak : all)
    if (auto c = weak.lock()) c->didReceiveMemoryWarning();
}

// --- Appearance ---

std::vector<std::shared_ptr<UIViewController>> UIViewController::childViewControllersForAppearance() const {
  std::vector<std::shared_ptr<UIViewController>> out;
  for (auto& child : children_)
    if (child->view_ && view_ && child->view_->isDescendantOfView(view_)) out.push_back(child);
  return out;
}

void UIViewController::beginAppearanceTransition(bool appearing, bool animated) {
  if (!beginAppearance(appearing, animated)) return;
  // Every appearance lays the tree out (the platform's will/did layout
  // calls), parents before children.
  if (appearing && view_) view_->layoutIfNeeded();
}

bool UIViewController::beginAppearance(bool appearing, bool animated) {
  Appearance target = appearing ? Appearance::appearing : Appearance::disappearing;
  if (appearance_ == target) return false;
  if (appearing && appearance_ == Appearance::appeared) return false;
  if (!appearing && appearance_ == Appearance::disappeared) return false;
  appearance_ = target;
  appearanceAnimated_ = animated;
  if (appearing) {
    view()->setNeedsLayout();
    viewWillAppear(animated);
  } else {
    viewWillDisappear(animated);
  }
  for (auto& child : childViewControllersForAppearance()) child->beginAppearance(appearing, animated);
  return true;
}

void UIViewController::endAppearanceTransition() {
  if (appearance_ == Appearance::appearing) {
    appearance_ = Appearance::appeared;
    viewDidAppear(appearanceAnimated_);
  } else if (appearance_ == Appearance::disappearing) {
    appearance_ = Appearance::disappeared;
    viewDidDisappear(appearanceAnimated_);
  } else {
    return;
  }
  for (auto& child : childViewControllersForAppearance()) child->endAppearanceTransition();
}

// --- Title and bars ---

void UIViewController::setTitle(std::string t) {
  navigationItem_.setTitle(t);
  title_ = std::move(t);
}

void UIViewController::setToolbarItems(std::vector<std::shared_ptr<UIBarButtonItem>> items) {
  toolbarItems_ = std::move(items);
}

// --- Containment ---

void UIViewController::addChildViewController(const std::shared_ptr<UIViewController>& child) {
  if (!child || child.get() == this) return;
  if (child->parentViewController().get() == this) return;
  if (child->parentViewController()) child->removeFromParentViewController();
  child->willMoveToParentViewController(sharedController());
  children_.push_back(child);
  child->parent_ = sharedController();
}

void UIViewController::removeFromParentViewController() {
  auto parent = parentViewController();
  if (!parent) return;
  auto keep = sharedController();
  std::erase(parent->children_, keep);
  parent_.reset();
  didMoveToParentViewController(nullptr);
}

std::shared_ptr<UINavigationController> UIViewController::navigationController() const {
  for (auto c = parentViewController(); c; c = c->parentViewController())
    if (auto nav = std::dynamic_pointer_cast<UINavigationController>(c)) return nav;
  return nullptr;
}

std::shared_ptr<UITabBarController> UIViewController::tabBarController() const {
  for (auto c = parentViewController(); c; c = c->parentViewController())
    if (auto tabs = std::dynamic_pointer_cast<UITabBarController>(c)) return tabs;
  return nullptr;
}

std::shared_ptr<UIViewController> UIViewController::rootMostParent() {
  auto c = sharedController();
  while (auto p = c->parentViewController()) c = p;
  return c;
}

// --- Presentation ---

void UIViewController::setPreferredContentSize(CGSize size) {
  preferredContentSize_ = size;
  if (auto parent = parentViewController()) parent->preferredContentSizeDidChangeForChildContentContainer(*this);
  if (presentation_ && presentation_->containerView()) presentation_->containerView()->setNeedsLayout();
}

void UIViewController::setModalPresentationStyle(UIModalPresentationStyle s) {
  if (s != modalStyle_ && !presenting_.lock()) presentation_.reset();
  modalStyle_ = s;
}

std::shared_ptr<UIPresentationController> UIViewController::presentationController() {
  if (!presentation_) {
    if (modalStyle_ == UIModalPresentationPopover)
      presentation_ = std::make_shared<UIPopoverPresentationController>(sharedController());
    else
      presentation_ = std::make_shared<UIPresentationController>(sharedController());
  }
  return presentation_;
}

std::shared_ptr<UIPopoverPresentationController> UIViewController::popoverPresentationController() {
  if (modalStyle_ != UIModalPresentationPopover) return nullptr;
  return std::dynamic_pointer_cast<UIPopoverPresentationController>(presentationController());
}

std::shared_ptr<UIViewController> UIViewController::presentedViewController() const {
  if (presented_) return presented_;
  auto p = parentViewController();
  return p ? p->presentedViewController() : nullptr;
}

std::shared_ptr<UIViewController> UIViewController::presentingViewController() const {
  if (auto p = presenting_.lock()) return p;
  auto parent = parentViewController();
  return parent ? parent->presentingViewController() : nullptr;
}

std::shared_ptr<UIViewController> UIViewController::topPresentedViewController() {
  auto c = rootMostParent();
  while (c->presented_) c = c->presented_;
  return c;
}

UIInterfaceOrientationMask UIViewController::supportedInterfaceOrientations() const {
  return UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiomPad
             ? UIInterfaceOrientationMaskAll
             : UIInterfaceOrientationMaskAllButUpsideDown;
}

void UIViewController::attemptRotationToDeviceOrientation() {
  UIInterfaceOrientation wanted;
  switch (UIDevice::currentDevice()->orientation()) {
    case UIDeviceOrientationPortrait: wanted = UIInterfaceOrientationPortrait; break;
    case UIDeviceOrientationPortraitUpsideDown: wanted = UIInterfaceOrientationPortraitUpsideDown; break;
    // The device turned left shows the interface turned right, and back.
    case UIDeviceOrientationLandscapeLeft: wanted = UIInterfaceOrientationLandscapeRight; break;
    case UIDeviceOrientationLandscapeRight: wanted = UIInterfaceOrientationLandscapeLeft; break;
    default: return;
  }
  auto app = UIApplication::sharedApplication();
  auto window = app ? app->keyWindow() : nullptr;
  auto root = window ? window->rootViewController() : nullptr;
  if (!root || app->statusBarOrientation() == wanted) return;
  if (!(root->topPresentedViewController()->supportedInterfaceOrientations() & (1u << wanted))) return;
  app->raiseStatusBarOrientationChange(wanted, 0.3);
}

std::shared_ptr<UIWindow> UIViewController::viewWindow() const { return view_ ? view_->window() : nullptr; }

void UIViewController::runTransition(bool animated, double duration, std::function<void()> done) {
  if (!animated) {
    done();
    return;
  }
  UIView::animateWithDuration(duration, nullptr, [done = std::move(done)](bool) { done(); });
}

void UIViewController::presentViewController(const std::shared_ptr<UIViewController>& controller, bool animated,
                                             std::function<void()> completion) {
  if (!controller || controller->presenting_.lock() || controller->parentViewController()) {
    im_log("UIViewController: cannot present a controller that is already presented or has a parent");
    return;
  }
  topPresentedViewController()->presentHere(controller, animated, std::move(completion));
}

void UIViewController::presentHere(const std::shared_ptr<UIViewController>& controller, bool animated,
                                   std::function<void()> completion) {
  auto window = viewWindow();
  if (!window) {
    im_log("UIViewController: cannot present on %s, whose view is not in a window", className().c_str());
    return;
  }
  auto self = sharedController();
  auto pc = controller->presentationController();
  presented_ = controller;
  controller->presenting_ = self;
  controller->beingPresented_ = true;
  pc->attach(self, window);
  if (auto popover = std::dynamic_pointer_cast<UIPopoverPresentationController>(pc))
    if (auto d = popover->popoverDelegate()) d->prepareForPopoverPresentation(*popover);
  pc->presentationTransitionWillBegin();
  pc->containerView()->addSubview(controller->view());
  pc->containerViewWillLayoutSubviews();
  bool covers = pc->coversPresenter();
  if (covers) beginAppearanceTransition(false, animated);
  controller->beginAppearanceTransition(true, animated);
  runTransition(animated, kTransitionDuration, [self, controller, covers, completion = std::move(completion)] {
    if (covers) self->endAppearanceTransition();
    controller->endAppearanceTransition();
    controller->beingPresented_ = false;
    if (completion) completion();
  });
}

void UIViewController::dismissViewControllerAnimated(bool animated, std::function<void()> completion) {
  if (presented_) {
    dismissPresented(animated, std::move(completion));
    return;
  }
  if (auto presenting = presentingViewController()) {
    presenting->topPresentedViewController();  // keeps the chain alive while it unwinds
    auto owner = presenting->presented_ ? presenting : presenting->rootMostParent();
    owner->dismissPresented(animated, std::move(completion));
    return;
  }
  if (auto parent = parentViewController()) {
    parent->dismissViewControllerAnimated(animated, std::move(completion));
    return;
  }
  if (completion) completion();
}

void UIViewController::showViewController(const std::shared_ptr<UIViewController>& controller) {
  if (auto nav = navigationController()) {
    nav->pushViewController(controller, true);
    return;
  }
  presentViewController(controller, true);
}

void UIViewController::dismissPresented(bool animated, std::function<void()> completion) {
  auto self = sharedController();
  auto presented = presented_;
  if (presented->beingDismissed_) {
    if (completion) completion();
    return;
  }
  // Everything above the dismissed controller goes with it, top first.
  std::vector<std::shared_ptr<UIViewController>> chain;
  for (auto c = presented; c; c = c->presented_) chain.push_back(c);
  std::reverse(chain.begin(), chain.end());
  for (auto& c : chain) c->beingDismissed_ = true;
  bool covers = presented->presentationController()->coversPresenter();
  for (auto& c : chain) c->beginAppearanceTransition(false, animated);
  if (covers) beginAppearanceTransition(true, animated);
  runTransition(animated, kTransitionDuration, [self, chain, covers, completion = std::move(completion)] {
    for (auto& c : chain) {
      c->endAppearanceTransition();
      if (auto v = c->viewIfLoaded()) v->removeFromSuperview();
      c->presentationController()->detach();
      c->presentationController()->dismissalTransitionDidEnd(true);
      if (auto p = c->presenting_.lock()) p->presented_.reset();
      c->presenting_.reset();
      c->beingDismissed_ = false;
    }
    if (covers) self->endAppearanceTransition();
    if (completion) completion();
  });
}

std::shared_ptr<UIResponder> UIViewController::nextResponder() const {
  if (view_)
    if (auto s = view_->superview()) {
      // A presented root view sits in a container: the chain goes on to the presenter.
      if (auto p = presenting_.lock(); p && !parentViewController()) return p;
      return s;
    }
  if (auto p = parentViewController()) return p;
  return presenting_.lock();
}
