#pragma once
// View controllers: a lazily loaded root view, the appearance calls in the
// platform's order, child controllers, and modal presentation.
//
// Appearance: a transition calls the leaving controller's will-disappear,
// then the arriving one's will-appear and layout, and at its end the
// leaving controller's did-disappear, then the arriving one's did-appear.
// A controller forwards these to its children whose views are inside its
// own (containers choose: see `childViewControllersForAppearance`).
//
// Presentation: `presentViewController` presents on the top-most controller
// of the presenting chain (from the root-most parent of the caller), in a
// container view laid over the window; the presentation controller decides
// the frame and adapts popovers and sheets to full screen on a phone unless
// its delegate answers `UIModalPresentationNone`. Animated transitions end
// after 0.3 s through the view-animation clock; others end at once.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UIGeometry.h"
#include "platform/uikit/UINavigationItem.h"
#include "platform/uikit/UIResponder.h"

class UIView;
class UIWindow;
class UINavigationController;
class UITabBarController;
class UIPresentationController;
class UIPopoverPresentationController;

enum UIModalPresentationStyle {
  UIModalPresentationAutomatic = -2,
  UIModalPresentationNone = -1,
  UIModalPresentationFullScreen = 0,
  UIModalPresentationPageSheet = 1,
  UIModalPresentationFormSheet = 2,
  UIModalPresentationCurrentContext = 3,
  UIModalPresentationCustom = 4,
  UIModalPresentationOverFullScreen = 5,
  UIModalPresentationOverCurrentContext = 6,
  UIModalPresentationPopover = 7,
};

enum UIModalTransitionStyle {
  UIModalTransitionStyleCoverVertical,
  UIModalTransitionStyleFlipHorizontal,
  UIModalTransitionStyleCrossDissolve,
};

class UIViewController : public UIResponder {
 public:
  // The duration of animated presentations and dismissals.
  static constexpr double kTransitionDuration = 0.3;

  UIViewController();
  ~UIViewController() override;
  static std::shared_ptr<UIViewController> make() { return std::make_shared<UIViewController>(); }
  std::string className() const override { return "UIViewController"; }
  std::shared_ptr<UIViewController> sharedController() {
    return std::static_pointer_cast<UIViewController>(shared_from_this());
  }

  // --- The root view ---
  // Loads the view on first use (loadView, then viewDidLoad).
  std::shared_ptr<UIView> view();
  std::shared_ptr<UIView> viewIfLoaded() const { return view_; }
  bool isViewLoaded() const { return view_ != nullptr; }
  void loadViewIfNeeded() { view(); }
  void setView(std::shared_ptr<UIView> view);

  // --- Lifecycle, overridden by subclasses ---
  // Makes the root view (default: a plain view the size of the main screen).
  virtual void loadView();
  virtual void viewDidLoad() {}
  virtual void viewWillAppear(bool /*animated*/) {}
  virtual void viewDidAppear(bool /*animated*/) {}
  virtual void viewWillDisappear(bool /*animated*/) {}
  virtual void viewDidDisappear(bool /*animated*/) {}
  virtual void viewWillLayoutSubviews() {}
  virtual void viewDidLayoutSubviews() {}
  virtual void didReceiveMemoryWarning() {}
  virtual void viewWillTransitionToSize(CGSize /*size*/) {}
  virtual void willMoveToParentViewController(const std::shared_ptr<UIViewController>& /*parent*/) {}
  virtual void didMoveToParentViewController(const std::shared_ptr<UIViewController>& /*parent*/) {}
  virtual void preferredContentSizeDidChangeForChildContentContainer(UIViewController& /*child*/) {}

  // Sends the memory warning to every live controller (what the platform
  // does when memory runs low).
  static void sendMemoryWarningToAll();

  // --- Appearance ---
  void beginAppearanceTransition(bool isAppearing, bool animated);
  void endAppearanceTransition();
  // Between did-appear and will-disappear.
  bool isAppeared() const { return appearance_ == Appearance::appeared; }
  // The children that take part in this controller's appearance calls.
  virtual std::vector<std::shared_ptr<UIViewController>> childViewControllersForAppearance() const;

  // --- Title and bars ---
  const std::string& title() const { return title_; }
  virtual void setTitle(std::string t);
  UINavigationItem& navigationItem() { return navigationItem_; }
  const std::vector<std::shared_ptr<UIBarButtonItem>>& toolbarItems() const { return toolbarItems_; }
  void setToolbarItems(std::vector<std::shared_ptr<UIBarButtonItem>> items);
  bool hidesBottomBarWhenPushed() const { return hidesBottomBar_; }
  void setHidesBottomBarWhenPushed(bool h) { hidesBottomBar_ = h; }
  unsigned edgesForExtendedLayout() const { return extendedEdges_; }
  void setEdgesForExtendedLayout(unsigned e) { extendedEdges_ = e; }
  // The interface orientations this controller's screen may take: all
  // four on a pad, all but upside down elsewhere, unless overridden.
  virtual UIInterfaceOrientationMask supportedInterfaceOrientations() const;
  // Turns the interface to the device's orientation when the top
  // controller of the key window supports it; a face-up, face-down or
  // unknown device orientation leaves it as it is. The device calls it
  // whenever it turns.
  static void attemptRotationToDeviceOrientation();
  virtual UIStatusBarStyle preferredStatusBarStyle() const { return UIStatusBarStyleDefault; }
  virtual bool prefersStatusBarHidden() const { return false; }
  void setNeedsStatusBarAppearanceUpdate() { ++statusBarUpdates_; }
  int statusBarAppearanceUpdates() const { return statusBarUpdates_; }

  // --- Containment ---
  std::shared_ptr<UIViewController> parentViewController() const { return parent_.lock(); }
  const std::vector<std::shared_ptr<UIViewController>>& childViewControllers() const { return children_; }
  // Adds a child (calls its willMoveToParentViewController; the caller adds
  // the view and calls didMoveToParentViewController).
  void addChildViewController(const std::shared_ptr<UIViewController>& child);
  // Leaves the parent (calls didMoveToParentViewController(nullptr)).
  void removeFromParentViewController();
  // The nearest navigation or tab-bar controller among the ancestors.
  std::shared_ptr<UINavigationController> navigationController() const;
  std::shared_ptr<UITabBarController> tabBarController() const;

  // --- Presentation ---
  CGSize preferredContentSize() const { return preferredContentSize_; }
  void setPreferredContentSize(CGSize size);
  UIModalPresentationStyle modalPresentationStyle() const { return modalStyle_; }
  void setModalPresentationStyle(UIModalPresentationStyle s);
  UIModalTransitionStyle modalTransitionStyle() const { return transitionStyle_; }
  void setModalTransitionStyle(UIModalTransitionStyle s) { transitionStyle_ = s; }
  bool isModalInPresentation() const { return modalInPresentation_; }
  void setModalInPresentation(bool m) { modalInPresentation_ = m; }

  void presentViewController(const std::shared_ptr<UIViewController>& controller, bool animated,
                             std::function<void()> completion = nullptr);
  // Dismisses what this controller presents (and everything above it), or
  // this controller when it is presented and presents nothing. The
  // completion runs once, when the transition ends (at once when there is
  // nothing to dismiss).
  void dismissViewControllerAnimated(bool animated, std::function<void()> completion = nullptr);
  // Shows `controller` as the context suits: pushed onto the nearest
  // navigation controller's stack when there is one, else presented
  // (animated either way).
  void showViewController(const std::shared_ptr<UIViewController>& controller);
  // What this controller (or its root-most parent) presents.
  std::shared_ptr<UIViewController> presentedViewController() const;
  // The controller that presented this one (or its root-most parent).
  std::shared_ptr<UIViewController> presentingViewController() const;
  // The top of the chain of presented controllers starting here.
  std::shared_ptr<UIViewController> topPresentedViewController();
  bool isBeingPresented() const { return beingPresented_; }
  bool isBeingDismissed() const { return beingDismissed_; }
  // The controller that manages this controller's presentation (made on
  // first use, for the current style).
  std::shared_ptr<UIPresentationController> presentationController();
  // The popover controller when the style is popover, else null.
  std::shared_ptr<UIPopoverPresentationController> popoverPresentationController();

  // The parent, or the presenting controller, or the view's superview.
  std::shared_ptr<UIResponder> nextResponder() const override;
  void ownedViewWillLayoutSubviews() override { viewWillLayoutSubviews(); }
  void ownedViewDidLayoutSubviews() override { viewDidLayoutSubviews(); }

 protected:
  // Runs `done` at the end of a transition (after the duration when animated).
  static void runTransition(bool animated, double duration, std::function<void()> done);
  // The window the controller's view is in, if any.
  std::shared_ptr<UIWindow> viewWindow() const;

 private:
  enum class Appearance { disappeared, appearing, appeared, disappearing };
  std::shared_ptr<UIViewController> rootMostParent();
  // The appearance change without the layout; false when nothing changes.
  bool beginAppearance(bool appearing, bool animated);
  void presentHere(const std::shared_ptr<UIViewController>& controller, bool animated,
                   std::function<void()> completion);
  void dismissPresented(bool animated, std::function<void()> completion);

  std::shared_ptr<UIView> view_;
  bool loadingView_ = false;
  Appearance appearance_ = Appearance::disappeared;
  bool appearanceAnimated_ = false;
  std::string title_;
  UINavigationItem navigationItem_;
  std::vector<std::shared_ptr<UIBarButtonItem>> toolbarItems_;
  bool hidesBottomBar_ = false;
  unsigned extendedEdges_ = UIRectEdgeAll;
  int statusBarUpdates_ = 0;
  std::weak_ptr<UIViewController> parent_;
  std::vector<std::shared_ptr<UIViewController>> children_;
  CGSize preferredContentSize_{0, 0};
  UIModalPresentationStyle modalStyle_ = UIModalPresentationFullScreen;
  UIModalTransitionStyle transitionStyle_ = UIModalTransitionStyleCoverVertical;
  bool modalInPresentation_ = false;
  std::shared_ptr<UIViewController> presented_;
  std::weak_ptr<UIViewController> presenting_;
  bool beingPresented_ = false;
  bool beingDismissed_ = false;
  std::shared_ptr<UIPresentationController> presentation_;

  friend class UIPresentationController;
};
