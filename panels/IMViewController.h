#pragma once
// The themed base of screens: a view controller whose background is the
// theme's "$body-bg" and follows every theme change for the controller's
// life.
#include "platform/uikit/UIViewController.h"

class IMViewController : public UIViewController {
 public:
  std::string className() const override { return "IMViewController"; }
  void viewDidLoad() override;
  // Repaints the background; subclasses add their own restyling.
  virtual void onThemeChanged();
};
