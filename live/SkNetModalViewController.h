#pragma once
// The sheet shown over the live-session screen while it connects or while
// the history arrives: one line of text, a spinner and Cancel in a rounded
// box over a blur. It knows nothing of the session; Cancel runs the owner's
// closure, and only the owner dismisses the sheet.
#include <functional>
#include <memory>
#include <string>

#include "platform/uikit/UIActivityIndicatorView.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIViewController.h"

class SkNetModalViewController : public UIViewController {
 public:
  explicit SkNetModalViewController(const std::string& text);
  std::string className() const override { return "SkNetModalViewController"; }

  void setText(const std::string& text);
  const std::function<void()>& cancelCallback() const { return cancelCallback_; }
  void setCancelCallback(std::function<void()> c) { cancelCallback_ = std::move(c); }
  // Cancel's action: the callback if one is set, else nothing.
  void handleCancel();

  const std::shared_ptr<UIView>& background() const { return background_; }
  const std::shared_ptr<UIButton>& button() const { return button_; }
  const std::shared_ptr<UIActivityIndicatorView>& indicator() const { return indicator_; }
  const std::shared_ptr<UILabel>& label() const { return label_; }

  void viewDidLoad() override;
  void viewDidLayoutSubviews() override;

 private:
  std::shared_ptr<UIView> background_;
  std::shared_ptr<UIButton> button_;
  std::shared_ptr<UIActivityIndicatorView> indicator_;
  std::shared_ptr<UILabel> label_;
  std::function<void()> cancelCallback_;
};
