#pragma once
// A navigation controller whose bar follows the theme: styled when its
// view loads and again on every theme change while it lives.
#include "platform/uikit/UINavigationController.h"

class IMNavigationController : public UINavigationController {
 public:
  static std::shared_ptr<IMNavigationController> make(const std::shared_ptr<UIViewController>& root = nullptr);
  ~IMNavigationController() override;
  std::string className() const override { return "IMNavigationController"; }
  void viewDidLoad() override;
  void onThemeChanged();

 private:
  bool observing_ = false;
};
