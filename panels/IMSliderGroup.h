#pragma once
// One labelled slider row: a name button on the left that steps the value
// down, an `IMSlider` in the middle, and a value button on the right that
// steps it up and shows the value through a printf-style format (times
// 100 when the format ends with "%%"). Changes made with the slider or the
// steppers reach the update block; setting the value from code does not.
//
//   auto size = IMSliderGroup::initWithLabel("Size", "%0.0f px");
//   size->slider()->setMaximumValue(256);
//   size->setUpdateBlock([](float v) { ... });
#include <functional>
#include <memory>
#include <string>

#include "platform/uikit/UIView.h"

class IMSlider;
class UIButton;

class IMSliderGroup : public UIView {
 public:
  using UpdateBlock = std::function<void(float value)>;

  // A group 320 × 36 with the name and the value format.
  static std::shared_ptr<IMSliderGroup> initWithLabel(const std::string& label, const std::string& format);
  std::string className() const override { return "IMSliderGroup"; }

  // The slider's shown value; setting refreshes the value button only.
  double value() const;
  void setValue(double value);
  const UpdateBlock& updateBlock() const { return updateBlock_; }
  void setUpdateBlock(UpdateBlock block) { updateBlock_ = std::move(block); }
  const std::shared_ptr<IMSlider>& slider() const { return slider_; }
  void setSlider(std::shared_ptr<IMSlider> slider) { slider_ = std::move(slider); }
  const std::string& formatString() const { return formatString_; }
  const std::shared_ptr<UIButton>& left() const { return left_; }
  const std::shared_ptr<UIButton>& right() const { return right_; }

  void handleLeftTap();
  void handleRightTap();
  // The value button's title, then the update block with the value.
  void handleSliderChange();
  void refreshTitle();

  explicit IMSliderGroup(CGRect frame) : UIView(frame) {}

 private:
  void build(const std::string& label, const std::string& format);
  std::shared_ptr<UIButton> makeButton(const std::string& title, CGFloat fontSize);

  UpdateBlock updateBlock_;
  std::string formatString_ = "%0.0f%%";
  std::shared_ptr<UIButton> left_, right_;
  std::shared_ptr<IMSlider> slider_;
};
