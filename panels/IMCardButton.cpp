// Button card: build, refresh to the evaluated title, and the pressed look.
#include "panels/IMCardButton.h"

#include <algorithm>

#include "panels/IMDeck.h"
#include "panels/IMStyle.h"
#include "platform/base/im_clock.h"
#include "platform/dispatch/NSTimer.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIColor.h"

namespace {

UIControlContentHorizontalAlignment contentAlignment(NSTextAlignment a) {
  if (a == NSTextAlignmentLeft) return UIControlContentHorizontalAlignmentLeft;
  if (a == NSTextAlignmentRight) return UIControlContentHorizontalAlignmentRight;
  return UIControlContentHorizontalAlignmentCenter;
}

// `from` → `to` at t in [0, 1]; a missing colour is the clear colour.
std::shared_ptr<UIColor> mix(const std::shared_ptr<UIColor>& from, const std::shared_ptr<UIColor>& to, double t) {
  CGFloat a[4] = {0, 0, 0, 0}, b[4] = {0, 0, 0, 0};
  if (from) from->getRed(&a[0], &a[1], &a[2], &a[3]);
  if (to) to->getRed(&b[0], &b[1], &b[2], &b[3]);
  // Towards clear, keep the hue and lower only the alpha.
  if (!to || b[3] == 0) std::copy(a, a + 3, b);
  if (!from || a[3] == 0) std::copy(b, b + 3, a);
  auto at = [t](CGFloat x, CGFloat y) { return x + (y - x) * t; };
  return UIColor::colorWithRed(at(a[0], b[0]), at(a[1], b[1]), at(a[2], b[2]), at(a[3], b[3]));
}

}  // namespace

IMCardButton::~IMCardButton() { stopFade(); }

void IMCardButton::initWithJson(const NSAny& node, const std::shared_ptr<IMDeck>& deck) {
  IMCard::initWithJson(node, deck);
  if (!deck) return;
  text_ = IMCardText::read(node);
  auto self = std::static_pointer_cast<IMCard>(sharedView());
  if (text_.bound) deck->bindCard(self);
  layer()->setCornerRadius(8);
  setClipsToBounds(true);
  button_ = std::make_shared<UIButton>(bounds(), UIButtonTypeCustom);
  button_->setTitleColor(text_.color, UIControlStateNormal);
  if (text_.shadow) button_->setTitleShadowColor(text_.shadow, UIControlStateNormal);
  text_.applyTo(*button_->titleLabel());
  if (text_.alignment) button_->setContentHorizontalAlignment(contentAlignment(*text_.alignment));
  std::weak_ptr<IMCardButton> weak = std::static_pointer_cast<IMCardButton>(self);
  button_->addTarget(self, [weak](UIControl&, const auto&) { if (auto c = weak.lock()) c->beginPress(); },
                     UIControlEventTouchDown | UIControlEventTouchDragEnter);
  button_->addTarget(self, [weak](UIControl&, const auto&) { if (auto c = weak.lock()) c->endPress(); },
                     UIControlEventTouchUpInside | UIControlEventTouchDragExit | UIControlEventTouchCancel);
  addSubview(button_);
  update();
}

std::shared_ptr<UIControl> IMCardButton::tapControl() const { return button_; }

void IMCardButton::update() {
  IMCard::update();
  auto deck = this->deck();
  if (!deck || !button_) return;
  NSAny title = deck->evaluate(text_.text);
  std::string shown = title.isNil() ? "" : title.stringValue();
  if (shown == button_->titleForState(UIControlStateNormal) && button_->bounds().size.width > 0) return;
  button_->setTitle(shown, UIControlStateNormal);
  IMCardText::fitCardTo(*this, button_);
}

CGSize IMCardButton::sizeThatFits(CGSize) const { return button_ ? button_->bounds().size : CGSizeZero; }

void IMCardButton::dumpInto(NSAny& entry) const {
  if (button_) entry.setObject(button_->titleForState(UIControlStateNormal), "text");
}

void IMCardButton::beginPress() {
  // A press during the fade keeps the colour remembered before it.
  if (!fade_) savedBackgroundColor_ = backgroundColor();
  stopFade();
  pressed_ = true;
  setBackgroundColor(IMStyle::color(kIMStyleAccent));
}

void IMCardButton::endPress() {
  if (!pressed_) return;
  pressed_ = false;
  fadeStart_ = im_clock_now();
  std::weak_ptr<IMCardButton> weak = std::static_pointer_cast<IMCardButton>(sharedView());
  fade_ = NSTimer::scheduledTimerWithTimeInterval(1.0 / 60, true, [weak](NSTimer&) {
    if (auto c = weak.lock()) c->stepFade();
  });
}

void IMCardButton::stepFade() {
  double t = (im_clock_now() - fadeStart_) / kFadeSeconds;
  if (t >= 1) {
    stopFade();
    setBackgroundColor(savedBackgroundColor_);
    return;
  }
  setBackgroundColor(mix(IMStyle::color(kIMStyleAccent), savedBackgroundColor_, std::max(0.0, t)));
}

void IMCardButton::stopFade() {
  if (fade_) fade_->invalidate();
  fade_ = nullptr;
}
