#pragma once
// The community TV's frame: the navigation controller the shell presents.
// It makes the shared data source, opens the feed a start address names
// (else the saved one), and keeps two roots for the data source: the
// landscape viewer (tablets only) and the portrait grid, swapped at the
// bottom of the stack as the device turns so each keeps its state.
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/ns_notification_center.h"
#include "platform/uikit/UINavigationController.h"

class IMTVDataSource;

class IMTVNavigationViewController : public UINavigationController {
 public:
  IMTVNavigationViewController() = default;
  ~IMTVNavigationViewController() override;
  // `root` is not used; `startUrl` is a community address or none.
  static std::shared_ptr<IMTVNavigationViewController> initWithRootViewController(
      const std::shared_ptr<UIViewController>& root, const std::optional<std::string>& startUrl);
  std::string className() const override { return "IMTVNavigationViewController"; }

  const std::shared_ptr<IMTVDataSource>& dataSource() const { return dataSource_; }
  const std::shared_ptr<UIViewController>& landscapeController() const { return landscapeController_; }
  const std::shared_ptr<UIViewController>& portraitController() const { return portraitController_; }

  // Pushes a small community browser on the sketch page the note names.
  void onViewSketchPage(const NSNotification& note);
  // Leaving the full-screen pager first selects its sketch in the grid.
  std::shared_ptr<UIViewController> popViewControllerAnimated(bool animated) override;
  // Puts the root for `orientation` at the bottom of the stack.
  void switchToOrientation(UIInterfaceOrientation orientation);
  void viewWillTransitionToSize(CGSize size) override;
  void willRotateToInterfaceOrientation(UIInterfaceOrientation orientation, double duration);
  void viewWillDisappear(bool animated) override;
  bool prefersStatusBarHidden() const override { return true; }
  bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation) const { return true; }

 private:
  std::shared_ptr<IMTVDataSource> dataSource_;
  std::shared_ptr<UIViewController> landscapeController_;
  std::shared_ptr<UIViewController> portraitController_;
};
