#pragma once
// The value bubble that floats above a super slider's thumb: a dark
// rounded box with a downward point, showing the value with two decimals
// below 1 and one from 1 on, or as a whole percentage.
#include <memory>
#include <string>

#include "platform/uikit/UIView.h"

class UILabel;

class HoverView : public UIView {
 public:
  // Makes the label (views are made through make_shared, then `init`).
  static std::shared_ptr<HoverView> make();
  std::string className() const override { return "HoverView"; }
  void init();
  void layoutSubviews() override;
  bool drawsContent() const override { return true; }
  void drawRect(CGRect rect) override;

  float value() const { return value_; }
  void setValue(float value);
  bool percentage() const { return percentage_; }
  void setPercentage(bool percentage) { percentage_ = percentage; }
  const std::shared_ptr<UILabel>& label() const { return label_; }
  // The label's text for a value.
  static std::string textFor(float value, bool percentage);

 private:
  std::shared_ptr<UILabel> label_;
  bool percentage_ = false;
  float value_ = 0;
};
