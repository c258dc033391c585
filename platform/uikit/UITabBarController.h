#pragma once
// Controllers side by side behind a bar of tabs; one shows at a time.
// Switching runs the leaving and arriving controllers' appearance calls.
// The bar hides while the selected navigation controller's top controller
// asks to hide the bottom bar. Children span the whole view, under the bar:
// the bar's height is part of their safe area's bottom inset while it shows.
#include <memory>
#include <vector>

#include "platform/uikit/UITabBar.h"
#include "platform/uikit/UIViewController.h"

class UITabBarController;

class UITabBarControllerDelegate {
 public:
  virtual ~UITabBarControllerDelegate() = default;
  virtual bool tabBarControllerShouldSelectViewController(UITabBarController&,
                                                          const std::shared_ptr<UIViewController>&) {
    return true;
  }
  virtual void tabBarControllerDidSelectViewController(UITabBarController&,
                                                       const std::shared_ptr<UIViewController>&) {}
};

class UITabBarController : public UIViewController {
 public:
  static std::shared_ptr<UITabBarController> make() { return std::make_shared<UITabBarController>(); }
  std::string className() const override { return "UITabBarController"; }

  const std::vector<std::shared_ptr<UIViewController>>& viewControllers() const { return controllers_; }
  void setViewControllers(std::vector<std::shared_ptr<UIViewController>> controllers);
  size_t selectedIndex() const { return selected_; }
  // Shows the controller at `index` (no delegate calls; ignored past the end).
  void setSelectedIndex(size_t index);
  std::shared_ptr<UIViewController> selectedViewController() const;
  void setSelectedViewController(const std::shared_ptr<UIViewController>& controller);
  const std::shared_ptr<UITabBar>& tabBar();
  std::shared_ptr<UITabBarControllerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<UITabBarControllerDelegate>& d) { delegate_ = d; }
  // Whether the bar is hidden now (asked for, or by the top controller).
  bool isTabBarHidden() const;
  void setTabBarHidden(bool hidden);

  void loadView() override;
  void viewWillLayoutSubviews() override;
  std::vector<std::shared_ptr<UIViewController>> childViewControllersForAppearance() const override;

 private:
  // A tap on tab `index`: asks the delegate, selects, tells the delegate.
  void tapped(size_t index);
  void install(const std::shared_ptr<UIViewController>& c);

  std::vector<std::shared_ptr<UIViewController>> controllers_;
  size_t selected_ = 0;
  std::weak_ptr<UITabBarControllerDelegate> delegate_;
  std::shared_ptr<UITabBar> bar_;
  std::shared_ptr<UIView> content_;
  std::shared_ptr<UIViewController> shown_;
  bool barHidden_ = false;
  bool laidOutHidden_ = false;
};
