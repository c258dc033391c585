#include "panels/IMButton.h"

#include "panels/IMStyle.h"

IMButton::IMButton(CGRect frame) : UIButton(frame, UIButtonTypeCustom) {}

std::shared_ptr<IMButton> IMButton::make(CGRect frame) {
  auto b = std::make_shared<IMButton>(frame);
  b->attachParts();
  b->applyStyle();
  return b;
}

void IMButton::applyStyleTo(UIButton& button) { IMStyle::styleButton(button); }

void IMButton::setTinted(bool tinted) {
  setBackgroundColor(IMStyle::color(tinted ? kIMStyleAccent : kIMStyleBtnDefaultBg));
  setTitleColor(IMStyle::color(tinted ? kIMStyleBtnAccentColor : kIMStyleBtnDefaultColor), UIControlStateNormal);
}
