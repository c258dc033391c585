#pragma once
// The "slider" card: one number of the scope edited with a super slider,
// mapped linearly onto [minimum, maximum] or exponentially (the control
// runs over 0…1 and value = minimum + range × position^e), a bipolar
// control (−1…1) snapping to 0 near its centre, and optional name and
// value buttons that step the value down and up and show it through a
// format.
//
// An exponential card whose minimum equals its maximum keeps its control
// at 0 and writes the minimum; a value outside the range is clamped
// before it is mapped to a position.
#include <memory>
#include <string>

#include "panels/IMCard.h"

class IMSuperSlider;
class UIButton;

class IMCardSlider : public IMCard {
 public:
  std::string className() const override { return "IMCardSlider"; }
  std::string cardType() const override { return "slider"; }
  void initWithJson(const NSAny& node, const std::shared_ptr<IMDeck>& deck) override;
  void update() override;
  void layoutSubviews() override;
  // The control's height; the width the layout gives ("width", else all
  // that is offered, as the platform slider asks).
  CGSize sizeThatFits(CGSize size) const override;
  void dumpInto(NSAny& entry) const override;
  // The control's value-changed events (also those of its steppers).
  void onValueChanged();

  // position → value and value → position of the exponential map.
  float positionToValue(float position) const;
  float valueToPosition(float value) const;
  // The value the control stands for now.
  float currentValue() const;

  const std::shared_ptr<IMSuperSlider>& slider() const { return slider_; }
  const std::shared_ptr<UIButton>& nameLabel() const { return nameLabel_; }
  const std::shared_ptr<UIButton>& valueLabel() const { return valueLabel_; }
  float minimumValue() const { return minimumValue_; }
  float maximumValue() const { return maximumValue_; }
  bool exponential() const { return exponential_; }
  const std::string& valueExpression() const { return valueExpression_; }
  const std::string& valueFormat() const { return valueFormat_; }

 private:
  void makeButtons(const NSAny& labels);
  std::shared_ptr<UIButton> makeButton(const std::string& title, float fontSize);
  void setPosition(float value);
  void refreshValueLabel();

  std::shared_ptr<IMSuperSlider> slider_;
  float minimumValue_ = 0;
  float maximumValue_ = 100;
  bool exponential_ = false;
  std::string valueExpression_;
  std::string valueFormat_;
  std::shared_ptr<UIButton> nameLabel_;
  std::shared_ptr<UIButton> valueLabel_;
};
