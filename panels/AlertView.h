#pragma once
// A small rounded message panel (a title label) that places itself: on a
// pad near the bottom, above the drawing desktop's bottom inset; on a
// phone as a 32-point strip across the top of the screen.
#include <memory>

#include "platform/uikit/UIViewController.h"

class UILabel;

class AlertView : public UIViewController {
 public:
  std::string className() const override { return "AlertView"; }
  const std::shared_ptr<UILabel>& titleLabel() const { return titleLabel_; }
  void setTitleLabel(std::shared_ptr<UILabel> l) { titleLabel_ = std::move(l); }

  void center();
  void centerTop();
  void loadView() override;
  void viewDidLoad() override;

 private:
  std::shared_ptr<UILabel> titleLabel_;
};
