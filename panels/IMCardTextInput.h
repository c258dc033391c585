#pragma once
// The "text-input" card: a one-line text field. Bound to an expression,
// the field's text is written back when editing ends (not on every
// keystroke), and each refresh shows the scope's text — except while the
// user is editing, so a digest caused by another card never discards
// what is being typed.
#include <memory>
#include <string>

#include "panels/IMCard.h"
#include "platform/uikit/UITextField.h"

class IMCardTextInput : public IMCard, public UITextFieldDelegate {
 public:
  std::string className() const override { return "IMCardTextInput"; }
  std::string cardType() const override { return "text-input"; }
  void initWithJson(const NSAny& node, const std::shared_ptr<IMDeck>& deck) override;
  void update() override;
  void dumpInto(NSAny& entry) const override;
  void textFieldDidEndEditing(UITextField& field) override;

  const std::shared_ptr<UITextField>& textField() const { return textField_; }
  const std::string& valueExpression() const { return valueExpression_; }

 private:
  std::shared_ptr<UITextField> textField_;
  std::string valueExpression_;
};
