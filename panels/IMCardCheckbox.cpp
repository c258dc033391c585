// Checkbox card: the switch follows the value's truth; the label, when
// there is one, sits in a fixed frame left of the switch.
#include "panels/IMCardCheckbox.h"

#include <algorithm>

#include "panels/IMDeck.h"
#include "panels/IMStyle.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UISwitch.h"
#include "util/json_get.h"

void IMCardCheckbox::initWithJson(const NSAny& node, const std::shared_ptr<IMDeck>& deck) {
  IMCard::initWithJson(node, deck);
  if (!deck) return;
  auto self = std::static_pointer_cast<IMCard>(sharedView());
  std::string value = json_get_string(node, "value", "NO");
  if (IMDeck::isExpression(value)) {
    valueExpression_ = value;
    deck->bindCard(self);
  }
  switch_ = UISwitch::make();
  IMStyle::styleSwitch(*switch_);
  switch_->setOn(deck->evaluateBool(value, false));
  std::weak_ptr<IMCardCheckbox> weak = std::static_pointer_cast<IMCardCheckbox>(self);
  switch_->addTarget(self, [weak](UIControl&, const auto&) { if (auto c = weak.lock()) c->valueChanged(); },
                     UIControlEventValueChanged);
  NSAny text = json_get_string(node, "label", nullptr);
  if (!text.isNil()) {
    label_ = UILabel::make();
    label_->setBackgroundColor(UIColor::clearColor());
    label_->setTextAlignment(NSTextAlignmentRight);
    label_->setText(text.string());
    IMStyle::styleLabel(*label_, 15);
    addSubview(label_);
    setOptions(label_, {.excluded = true});
  }
  addSubview(switch_);
  setOptions(switch_, {.excluded = true});
}

void IMCardCheckbox::valueChanged() {
  auto deck = this->deck();
  if (deck && !valueExpression_.empty()) deck->update(valueExpression_, NSAny(switch_->isOn()));
}

void IMCardCheckbox::update() {
  IMCard::update();
  auto deck = this->deck();
  if (deck && switch_ && !valueExpression_.empty()) switch_->setOn(deck->evaluateBool(valueExpression_, false));
}

void IMCardCheckbox::layoutSubviews() {
  IMCard::layoutSubviews();
  if (!switch_) return;
  if (!label_) {
    switch_->setFrame(bounds());
    return;
  }
  label_->setFrame(CGRectMake(0, 8, 155, 21));
  CGSize s = switch_->sizeThatFits(CGSizeZero);
  switch_->setBounds(CGRectMake(0, 0, s.width, s.height));
  switch_->setCenter(CGPointMake(165 + s.width / 2, 18));
}

CGSize IMCardCheckbox::sizeThatFits(CGSize size) const {
  if (!switch_) return IMCard::sizeThatFits(size);
  CGSize s = switch_->sizeThatFits(CGSizeZero);
  if (!label_) return s;
  CGSize l = label_->sizeThatFits(CGSizeZero);
  return CGSizeMake(l.width + s.width, std::max(l.height, s.height));
}

void IMCardCheckbox::dumpInto(NSAny& entry) const {
  if (switch_) entry.setObject(NSAny(switch_->isOn()), "value");
}
