#pragma once
// Alerts and action sheets as presented controllers. An alert dims the
// screen under a centred panel; an action sheet sits at the bottom on a
// phone and in a popover on a pad (where its cancel action shows no button:
// a tap outside dismisses and runs the cancel action).
//
// A chosen action dismisses the controller and runs its handler once the
// dismissal ends; later taps do nothing. Tests answer with
// `tapActionWithTitle` / `tapActionAtIndex` (as a tap on the button does)
// and type into `textFields()`.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/UIAlertAction.h"
#include "platform/uikit/UIViewController.h"

class UITextField;
class UIAlertPanelView;

enum UIAlertControllerStyle { UIAlertControllerStyleActionSheet, UIAlertControllerStyleAlert };

class UIAlertController : public UIViewController {
 public:
  // The panel width of an action sheet in a popover.
  static constexpr CGFloat kPopoverWidth = 300;

  UIAlertController(std::string title, std::string message, UIAlertControllerStyle style);
  static std::shared_ptr<UIAlertController> alertControllerWithTitle(const std::string& title,
                                                                     const std::string& message,
                                                                     UIAlertControllerStyle style) {
    return std::make_shared<UIAlertController>(title, message, style);
  }
  std::string className() const override { return "UIAlertController"; }

  const std::string& message() const { return message_; }
  void setMessage(std::string m) { message_ = std::move(m); }
  UIAlertControllerStyle preferredStyle() const { return style_; }
  void addAction(const std::shared_ptr<UIAlertAction>& action);
  const std::vector<std::shared_ptr<UIAlertAction>>& actions() const { return actions_; }
  std::shared_ptr<UIAlertAction> preferredAction() const { return preferred_; }
  // The action shown bold (it must be one of the actions).
  void setPreferredAction(const std::shared_ptr<UIAlertAction>& action);
  // Alerts only: adds a text field, configured by `configure`.
  void addTextFieldWithConfigurationHandler(const std::function<void(UITextField&)>& configure);
  const std::vector<std::shared_ptr<UITextField>>& textFields() const { return fields_; }

  // Chooses an action as a tap on its button does; false when there is no
  // such enabled action or the alert was answered already.
  bool tapActionWithTitle(const std::string& title);
  bool tapActionAtIndex(size_t index);
  bool isAnswered() const { return answered_; }
  // The panel (for tests that tap its buttons).
  std::shared_ptr<UIAlertPanelView> panelView();

  void loadView() override;
  void viewDidDisappear(bool animated) override;

 private:
  bool inPopover();

  std::string message_;
  UIAlertControllerStyle style_;
  std::vector<std::shared_ptr<UIAlertAction>> actions_;
  std::shared_ptr<UIAlertAction> preferred_;
  std::vector<std::shared_ptr<UITextField>> fields_;
  bool answered_ = false;
};
