#pragma once
// The "checkbox" card: an on/off switch with an optional text label on its
// left. Bound to an expression, a toggle writes a boolean number back; a
// literal value is only shown.
#include <memory>
#include <string>

#include "panels/IMCard.h"

class UILabel;
class UISwitch;

class IMCardCheckbox : public IMCard {
 public:
  std::string className() const override { return "IMCardCheckbox"; }
  std::string cardType() const override { return "checkbox"; }
  void initWithJson(const NSAny& node, const std::shared_ptr<IMDeck>& deck) override;
  void update() override;
  void layoutSubviews() override;
  CGSize sizeThatFits(CGSize size) const override;
  void dumpInto(NSAny& entry) const override;

  // `switch` is a keyword, hence the name.
  const std::shared_ptr<UISwitch>& switchControl() const { return switch_; }
  const std::shared_ptr<UILabel>& label() const { return label_; }
  const std::string& valueExpression() const { return valueExpression_; }

 private:
  void valueChanged();

  std::shared_ptr<UISwitch> switch_;
  std::shared_ptr<UILabel> label_;
  std::string valueExpression_;
};
