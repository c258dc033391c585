#pragma once
// An on/off switch of 51 × 31 points: a tap (touch up inside) flips it and
// sends value-changed.
#include "platform/uikit/UIControl.h"

class UISwitch : public UIControl {
 public:
  explicit UISwitch(CGRect frame = CGRectZero);
  static std::shared_ptr<UISwitch> make(CGRect frame = CGRectZero) { return std::make_shared<UISwitch>(frame); }
  std::string className() const override { return "UISwitch"; }
  std::string dumpValue() const override { return isOn() ? "on" : "off"; }
  bool isOn() const { return on_; }
  void setOn(bool on, bool animated = false);
  const std::shared_ptr<UIColor>& onTintColor() const { return onTint_; }
  void setOnTintColor(std::shared_ptr<UIColor> c) { onTint_ = std::move(c); }
  const std::shared_ptr<UIColor>& thumbTintColor() const { return thumbTint_; }
  void setThumbTintColor(std::shared_ptr<UIColor> c) { thumbTint_ = std::move(c); }

  void endTrackingWithTouch(const std::shared_ptr<UITouch>& touch, const std::shared_ptr<UIEvent>& event) override;
  CGSize sizeThatFits(CGSize) const override { return CGSizeMake(51, 31); }
  // A stack gives it its own size, as to a label.
  CGSize intrinsicContentSize() const override { return CGSizeMake(51, 31); }
  bool drawsContent() const override { return true; }
  void drawRect(CGRect rect) override;

 private:
  bool on_ = false;
  std::shared_ptr<UIColor> onTint_, thumbTint_;
};
