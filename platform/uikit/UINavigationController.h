#pragma once
// A stack of controllers with a navigation bar (and an optional toolbar).
// Push and pop run the appearance calls of the leaving and arriving
// controllers; when the delegate supplies an animator for an animated
// operation the animator drives the transition (the calls end when it
// completes the context), otherwise the change takes 0.35 s when animated.
#include <memory>
#include <vector>

#include "platform/uikit/UINavigationBar.h"
#include "platform/uikit/UIToolbar.h"
#include "platform/uikit/UIViewController.h"
#include "platform/uikit/UIViewControllerTransitioning.h"

class UINavigationController;

enum UINavigationControllerOperation {
  UINavigationControllerOperationNone,
  UINavigationControllerOperationPush,
  UINavigationControllerOperationPop,
};

class UINavigationControllerDelegate {
 public:
  virtual ~UINavigationControllerDelegate() = default;
  virtual void navigationControllerWillShowViewController(UINavigationController&,
                                                          const std::shared_ptr<UIViewController>&, bool) {}
  virtual void navigationControllerDidShowViewController(UINavigationController&,
                                                         const std::shared_ptr<UIViewController>&, bool) {}
  virtual std::shared_ptr<UIViewControllerAnimatedTransitioning> navigationControllerAnimationController(
      UINavigationController&, UINavigationControllerOperation, const std::shared_ptr<UIViewController>& /*from*/,
      const std::shared_ptr<UIViewController>& /*to*/) {
    return nullptr;
  }
};

class UINavigationController : public UIViewController {
 public:
  static constexpr double kDefaultTransitionDuration = 0.35;

  UINavigationController() = default;
  // A navigation controller with `root` at the bottom of its stack.
  static std::shared_ptr<UINavigationController> make(const std::shared_ptr<UIViewController>& root = nullptr);
  std::string className() const override { return "UINavigationController"; }

  const std::vector<std::shared_ptr<UIViewController>>& viewControllers() const { return stack_; }
  void setViewControllers(std::vector<std::shared_ptr<UIViewController>> controllers, bool animated);
  std::shared_ptr<UIViewController> topViewController() const;
  // The top controller, or what it presents.
  std::shared_ptr<UIViewController> visibleViewController() const;

  virtual void pushViewController(const std::shared_ptr<UIViewController>& controller, bool animated);
  // Pops the top controller (none when only the root is left).
  virtual std::shared_ptr<UIViewController> popViewControllerAnimated(bool animated);
  std::vector<std::shared_ptr<UIViewController>> popToRootViewControllerAnimated(bool animated);
  std::vector<std::shared_ptr<UIViewController>> popToViewController(const std::shared_ptr<UIViewController>& target,
                                                                     bool animated);

  std::shared_ptr<UINavigationControllerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<UINavigationControllerDelegate>& d) { delegate_ = d; }

  const std::shared_ptr<UINavigationBar>& navigationBar();
  bool isNavigationBarHidden() const { return barHidden_; }
  void setNavigationBarHidden(bool hidden, bool animated = false);
  const std::shared_ptr<UIToolbar>& toolbar();
  bool isToolbarHidden() const { return toolbarHidden_; }
  void setToolbarHidden(bool hidden, bool animated = false);
  // The view holding the top controller's view (between the bars).
  const std::shared_ptr<UIView>& contentView();
  bool isTransitioning() const { return transitioning_; }

  void loadView() override;
  void viewWillLayoutSubviews() override;
  std::vector<std::shared_ptr<UIViewController>> childViewControllersForAppearance() const override;
  void setTitle(std::string t) override { UIViewController::setTitle(std::move(t)); }

 private:
  // Replaces the shown controller `from` with `to`; `after` runs at the end.
  void transition(const std::shared_ptr<UIViewController>& from, const std::shared_ptr<UIViewController>& to,
                  UINavigationControllerOperation op, bool animated, std::function<void()> after);
  void updateBars();
  bool isShowing() const;

  std::vector<std::shared_ptr<UIViewController>> stack_;
  std::weak_ptr<UINavigationControllerDelegate> delegate_;
  std::shared_ptr<UINavigationBar> bar_;
  std::shared_ptr<UIToolbar> toolbar_;
  std::shared_ptr<UIView> content_;
  std::shared_ptr<UIViewController> shown_;  // the controller whose view is in the content view
  bool barHidden_ = false;
  bool toolbarHidden_ = true;
  bool transitioning_ = false;
};
