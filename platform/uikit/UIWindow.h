#pragma once
// Windows: the roots of view trees. A window belongs to a screen, takes
// its safe area from it, and delivers touch events to its views (hit-test
// at touch-down, gesture recognizers first, then the touched view).
#include <memory>
#include <vector>

#include "platform/uikit/UIEvent.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIView.h"

using UIWindowLevel = CGFloat;
inline constexpr UIWindowLevel UIWindowLevelNormal = 0;
inline constexpr UIWindowLevel UIWindowLevelStatusBar = 1000;
inline constexpr UIWindowLevel UIWindowLevelAlert = 2000;

class UIViewController;

class UIWindow : public UIView {
 public:
  // A window over the whole main screen when `frame` is the zero rectangle.
  explicit UIWindow(CGRect frame = CGRectZero);
  static std::shared_ptr<UIWindow> make(CGRect frame = CGRectZero) { return std::make_shared<UIWindow>(frame); }
  std::string className() const override { return "UIWindow"; }

  std::shared_ptr<UIWindow> window() const override;
  std::shared_ptr<UIResponder> nextResponder() const override;

  std::shared_ptr<UIScreen> screen() const { return screen_; }
  void setScreen(const std::shared_ptr<UIScreen>& s) { screen_ = s; }
  UIWindowLevel windowLevel() const { return level_; }
  void setWindowLevel(UIWindowLevel l) { level_ = l; }
  bool clearsContextBeforeDrawing() const { return clears_; }
  void setClearsContextBeforeDrawing(bool c) { clears_ = c; }

  // The controller whose view fills the window; it appears when the window
  // shows (at once when it is visible already).
  std::shared_ptr<UIViewController> rootViewController() const { return root_; }
  void setRootViewController(const std::shared_ptr<UIViewController>& controller);

  // Showing a window adds it to the application's windows.
  void setHidden(bool hidden) override;
  // Shows the window and makes it the application's key window.
  void makeKeyAndVisible();
  void makeKeyWindow();
  bool isKeyWindow() const;
  virtual void becomeKeyWindow() {}
  virtual void resignKeyWindow() {}

  // The screen's safe area where the window covers it.
  UIEdgeInsets safeAreaInsets() const override;

  // Delivers a touch event to recognizers and views.
  virtual void sendEvent(const std::shared_ptr<UIEvent>& event);
  // Tells recognizers and views that estimated values of `touches` changed.
  void sendEstimatedPropertiesUpdate(const UITouchSet& touches);
  // Touches down on this window right now.
  const UITouchSet& activeTouches() const { return active_; }

 private:
  void beginTouch(const std::shared_ptr<UITouch>& touch, const std::shared_ptr<UIEvent>& event);
  void deliverToRecognizers(const std::vector<UITouchSet>& byPhase, const std::shared_ptr<UIEvent>& event);
  void deliverToViews(const std::vector<UITouchSet>& byPhase, const std::shared_ptr<UIEvent>& event);
  void finishTouches(const UITouchSet& finished);

  std::shared_ptr<UIScreen> screen_;
  UIWindowLevel level_ = UIWindowLevelNormal;
  bool clears_ = true;
  UITouchSet active_;
  std::shared_ptr<UIViewController> root_;
};
