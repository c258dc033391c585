// The chat button. Becoming first responder shows the keyboard bar in the
// key window just above the keyboard; resigning takes it away again.
#include "live/ChatButton.h"

#include <cmath>

#include "panels/KeyboardBar.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UIKeyboard.h"
#include "platform/uikit/UITapGestureRecognizer.h"
#include "platform/uikit/UIWindow.h"

// Toggles a text bar and the keyboard from one small button. A tap reaches tapped, which flips
// keyboardActive_ and either places the bar in the key window and focuses its field, or takes
// focus back and resigns. The removal of the bar sits in resignFirstResponder, which activating_
// holds off while focus moves from the button to the field. Instances come from initWithFrame,
// which adds the icon and the tap recognizer.
ChatButton::ChatButton(CGRect frame) : UIView(frame) {
  imageView_ = std::make_shared<UIImageView>(UIImage::imageNamed("chat_keyboard"));
  setBackgroundColor(UIColor::colorWithWhite(1, 0.5));
  setOpaque(false);
}

std::shared_ptr<ChatButton> ChatButton::initWithFrame(CGRect frame) {
  auto button = std::make_shared<ChatButton>(frame);
  button->addSubview(button->imageView_);
  // A weak pointer can only be taken once a shared pointer owns the button. The closure holds it
  // weakly because the button owns the recognizer, and a strong one would form a cycle.
  std::weak_ptr<ChatButton> weak = button;
  button->addGestureRecognizer(std::make_shared<UITapGestureRecognizer>(button, [weak](UIGestureRecognizer&) {
    if (auto b = weak.lock()) b->tapped();
  }));
  return button;
}

void ChatButton::layoutSubviews() {
  UIView::layoutSubviews();
  const CGSize size = imageView_->image() ? imageView_->image()->size() : CGSizeMake(24, 24);
  // Rounded down to whole points: a 25-point image in a 44-point button starts at 9, not 9.5.
  imageView_->setFrame(CGRectMake(std::floor((bounds().size.width - size.width) / 2),
                                  std::floor((bounds().size.height - size.height) / 2), size.width, size.height));
}

void ChatButton::setBlock(std::function<void(const std::string&)> block) {
  block_ = std::move(block);
  // A bar that already exists must be told; one made later takes block_ in inputAccessoryView().
  if (keyboardBar_) keyboardBar_->setBlock(block_);
}

std::shared_ptr<UIView> ChatButton::inputAccessoryView() {
  if (!keyboardBar_) {
    keyboardBar_ = KeyboardBar::make();
    keyboardBar_->setBlock(block_);
  }
  return keyboardBar_;
}

// When the bar's field gains focus the button is asked to resign. Without the activating_ test
// that would remove the bar just as it appears.
bool ChatButton::resignFirstResponder() {
  const bool resigned = UIView::resignFirstResponder();
  if (activating_) return resigned;  // the bar's field takes over from the button
  if (keyboardBar_) {
    keyboardBar_->textField()->resignFirstResponder();
    keyboardBar_->removeFromSuperview();
  }
  return resigned;
}

void ChatButton::tapped() {
  if (keyboardActive_) {
    keyboardActive_ = false;
    // Focus is in the bar's field at this point. The button takes it back so that resigning runs
    // the full path, which removes the bar.
    becomeFirstResponder();
    resignFirstResponder();
    return;
  }
  keyboardActive_ = true;
  becomeFirstResponder();
  // Also ensures keyboardBar_ exists for the focus call below, even when there is no key window.
  auto bar = inputAccessoryView();
  auto app = UIApplication::sharedApplication();
  if (auto window = app ? app->keyWindow() : nullptr) {
    const CGRect keyboard = UIKeyboard::shownFrame();
    // With the keyboard's top at 700 and a 44-point bar, the bar starts at 656. With no keyboard
    // in a 1024-point window it starts at 980.
    const CGFloat top = (keyboard.size.height > 0 ? keyboard.origin.y : window->bounds().size.height) -
                        bar->frame().size.height;
    bar->setFrame(CGRectMake(0, top, window->bounds().size.width, bar->frame().size.height));
    window->addSubview(bar);
  }
  activating_ = true;
  keyboardBar_->textField()->becomeFirstResponder();
  activating_ = false;
}
