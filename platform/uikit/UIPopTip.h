#pragma once
// The pop-up tip facility: a bubble of text pointing at a bar button
// item's view or at a view inside a containing view. It goes away after
// its interval when dismissal is automatic, or at a tap anywhere (in the
// containing view) when asked.
#include <memory>
#include <string>

#include "platform/uikit/UIView.h"

class UIColor;
class UIFont;
class UIBarButtonItem;
class UILabel;

class UIPopTip : public UIView {
 public:
  enum class Animation { slide, pop, fade };

  explicit UIPopTip(std::string message);
  static std::shared_ptr<UIPopTip> make(const std::string& message) { return std::make_shared<UIPopTip>(message); }
  std::string className() const override { return "UIPopTip"; }

  const std::string& message() const { return message_; }
  Animation presentAnimation = Animation::pop;
  std::shared_ptr<UIColor> backgroundColorOfBubble;
  std::shared_ptr<UIColor> borderColor;
  CGFloat borderWidth = 0;
  bool dismissTapAnywhere = false;
  bool has3DStyle = false;
  bool hasGradientBackground = false;
  NSTextAlignment textAlignment = NSTextAlignmentCenter;
  std::shared_ptr<UIColor> textColor;
  std::shared_ptr<UIFont> textFont;

  // Shows the bubble under (or above) the target, inside `container`.
  void presentPointingAtView(const std::shared_ptr<UIView>& target, const std::shared_ptr<UIView>& container,
                             bool animated);
  void presentPointingAtBarButtonItem(const std::shared_ptr<UIBarButtonItem>& item, bool animated);
  // Goes away after `seconds` (animated or not).
  void autoDismissAnimated(bool animated, double seconds);
  void dismissAnimated(bool animated);
  bool isShowing() const { return superview() != nullptr; }
  // Where the pointer's tip is, in the container's space.
  CGPoint pointerTip() const { return tip_; }

 private:
  std::string message_;
  std::shared_ptr<UILabel> label_;
  std::shared_ptr<UIView> catcher_;  // takes the tap anywhere
  CGPoint tip_{0, 0};
};
