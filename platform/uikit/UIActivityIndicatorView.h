#pragma once
// A spinner: animating or not; hidden while stopped when
// `hidesWhenStopped` (the default).
#include "platform/uikit/UIView.h"

enum UIActivityIndicatorViewStyle {
  UIActivityIndicatorViewStyleWhiteLarge = 0,
  UIActivityIndicatorViewStyleWhite = 1,
  UIActivityIndicatorViewStyleGray = 2,
  UIActivityIndicatorViewStyleMedium = 100,
  UIActivityIndicatorViewStyleLarge = 101,
};

class UIActivityIndicatorView : public UIView {
 public:
  explicit UIActivityIndicatorView(UIActivityIndicatorViewStyle style = UIActivityIndicatorViewStyleWhite);
  std::string className() const override { return "UIActivityIndicatorView"; }
  UIActivityIndicatorViewStyle activityIndicatorViewStyle() const { return style_; }
  void setActivityIndicatorViewStyle(UIActivityIndicatorViewStyle s) { style_ = s; }
  std::shared_ptr<UIColor> color() const;
  void setColor(std::shared_ptr<UIColor> c) { color_ = std::move(c); }
  bool hidesWhenStopped() const { return hidesWhenStopped_; }
  void setHidesWhenStopped(bool h);
  void startAnimating();
  void stopAnimating();
  bool isAnimating() const { return animating_; }
  CGSize sizeThatFits(CGSize) const override;
  bool drawsContent() const override { return true; }
  void drawRect(CGRect rect) override;

 private:
  UIActivityIndicatorViewStyle style_;
  std::shared_ptr<UIColor> color_;
  bool hidesWhenStopped_ = true;
  bool animating_ = false;
};
