// Text input card: build, refresh and the write-back at end of editing.
#include "panels/IMCardTextInput.h"

#include "panels/IMCardText.h"
#include "panels/IMDeck.h"
#include "util/json_get.h"

namespace {

std::string textOf(const NSAny& v) { return v.isString() || v.isNumber() ? v.stringValue() : ""; }

}  // namespace

void IMCardTextInput::initWithJson(const NSAny& node, const std::shared_ptr<IMDeck>& deck) {
  IMCard::initWithJson(node, deck);
  if (!deck) return;
  auto self = std::static_pointer_cast<IMCard>(sharedView());
  std::string value = json_get_string(node, "value", "");
  if (IMDeck::isExpression(value)) {
    valueExpression_ = value;
    deck->bindCard(self);
  }
  textField_ = UITextField::make(bounds());
  textField_->setFont(IMCardText::lightFont(json_get_float(node, "font-size", 14)));
  if (auto a = IMCardText::alignmentNamed(json_get_string(node, "text-align", "center"))) {
    textField_->setTextAlignment(*a);
  }
  textField_->setTextColor(IMDeck::colorFromCSS(NSAny(json_get_string(node, "color", "#000000"))));
  textField_->setClearButtonMode(UITextFieldViewModeAlways);
  textField_->setDelegate(std::dynamic_pointer_cast<IMCardTextInput>(self));
  textField_->setText(textOf(deck->evaluate(value)));
  addSubview(textField_);
  setOptions(textField_, {.hStretch = true, .vStretch = true});
}

void IMCardTextInput::textFieldDidEndEditing(UITextField& field) {
  auto deck = this->deck();
  if (deck && !valueExpression_.empty()) deck->update(valueExpression_, NSAny(field.text()));
}

void IMCardTextInput::update() {
  IMCard::update();
  auto deck = this->deck();
  // While the user types, the field keeps the text: it is written back when
  // editing ends, and a refresh from another card's change must not lose it.
  if (deck && textField_ && !valueExpression_.empty() && !textField_->isEditing()) {
    textField_->setText(textOf(deck->evaluate(valueExpression_)));
  }
}

void IMCardTextInput::dumpInto(NSAny& entry) const {
  if (textField_) entry.setObject(textField_->text(), "text");
}
