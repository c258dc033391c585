#pragma once
// The small keyboard button in the chat floater's corner: a tap shows a
// text bar above the keyboard (and the keyboard), a second tap puts both
// away. The bar hands each entered line to the button's block. The bar is
// the button's input accessory: shown at the bottom of the key window,
// above the keyboard, while the button is first responder.
#include <functional>
#include <memory>
#include <string>

#include "platform/uikit/UIView.h"

class KeyboardBar;
class UIImageView;

class ChatButton : public UIView {
 public:
  explicit ChatButton(CGRect frame);
  static std::shared_ptr<ChatButton> initWithFrame(CGRect frame);
  std::string className() const override { return "ChatButton"; }

  bool canBecomeFirstResponder() const override { return true; }
  // The bar, made on first use with the button's block.
  std::shared_ptr<UIView> inputAccessoryView();
  bool resignFirstResponder() override;
  void tapped();

  const std::function<void(const std::string&)>& block() const { return block_; }
  void setBlock(std::function<void(const std::string&)> block);
  bool keyboardActive() const { return keyboardActive_; }
  const std::shared_ptr<KeyboardBar>& keyboardBar() const { return keyboardBar_; }
  void layoutSubviews() override;

 private:
  std::shared_ptr<UIImageView> imageView_;
  std::shared_ptr<KeyboardBar> keyboardBar_;
  bool keyboardActive_ = false;
  bool activating_ = false;  // the bar's text field is becoming first responder
  std::function<void(const std::string&)> block_;
};
