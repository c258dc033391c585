/*
 * Wraps a text field in a bar that hands over its trimmed text on Return. Constructor and
 * destructor keep a count of living bars, which `active` reads. Bars must come from `make`, since
 * only there is the field added and given its delegate.
 */
#include "panels/KeyboardBar.h"

#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIScreen.h"

namespace {
int32_t& liveBars() {
  static int32_t count = 0;
  return count;
}

std::string trimmed(const std::string& s) {
  const char* space = " \t\n\r\v\f";
  size_t a = s.find_first_not_of(space);
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(space);
  return s.substr(a, b - a + 1);
}
}  // namespace

KeyboardBar::KeyboardBar(CGRect frame) : UIView(frame) {
  setBackgroundColor(UIColor::colorWithWhite(0.85, 1));
  field_ = UITextField::make(CGRectMake(5, 5, frame.size.width - 10, frame.size.height - 10));
  field_->setBackgroundColor(UIColor::whiteColor());
  field_->setTextColor(UIColor::blackColor());
  field_->setReturnKeyType(UIReturnKeySend);
  field_->setBorderStyle(UITextBorderStyleRoundedRect);
  ++liveBars();
}

KeyboardBar::~KeyboardBar() { --liveBars(); }

std::shared_ptr<KeyboardBar> KeyboardBar::make() {
  return make(CGRectMake(0, 0, UIScreen::mainScreen()->bounds().size.width, 40));
}

std::shared_ptr<KeyboardBar> KeyboardBar::make(CGRect frame) {
  auto bar = std::make_shared<KeyboardBar>(frame);
  // The delegate pointer shares ownership with the bar, which the constructor can't offer because
  // no shared pointer to the bar exists yet.
  bar->field_->setDelegate(std::shared_ptr<UITextFieldDelegate>(bar, bar.get()));
  bar->addSubview(bar->field_);
  return bar;
}

bool KeyboardBar::active() { return liveBars() > 0; }

void KeyboardBar::layoutSubviews() {
  UIView::layoutSubviews();
  field_->setFrame(CGRectInset(bounds(), 5, 5));
}

bool KeyboardBar::textFieldShouldReturn(UITextField& field) {
  std::string text = trimmed(field.text());
  // The block runs while the field still holds the untrimmed text; whatever it writes there is
  // cleared afterwards.
  if (block_) block_(text);
  field.setText("");
  return true;
}
