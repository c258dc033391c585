#pragma once
// A bar with one text field for short texts (a chat line): Return hands the
// text, trimmed of white space and line breaks, to `block` (also when it is
// empty) and empties the field. `active` tells whether any bar exists.
#include <functional>
#include <memory>
#include <string>

#include "platform/uikit/UITextField.h"
#include "platform/uikit/UIView.h"

class KeyboardBar : public UIView, public UITextFieldDelegate {
 public:
  explicit KeyboardBar(CGRect frame);
  ~KeyboardBar() override;
  // A bar the width of the main screen, 40 high.
  static std::shared_ptr<KeyboardBar> make();
  static std::shared_ptr<KeyboardBar> make(CGRect frame);
  std::string className() const override { return "KeyboardBar"; }
  static bool active();

  const std::shared_ptr<UITextField>& textField() const { return field_; }
  void setBlock(std::function<void(const std::string&)> b) { block_ = std::move(b); }
  void layoutSubviews() override;
  bool textFieldShouldReturn(UITextField& field) override;

 private:
  std::function<void(const std::string&)> block_;
  std::shared_ptr<UITextField> field_;
};
