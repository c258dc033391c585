#pragma once
// The "button" card: an inner button showing the card's text, sized to
// its title. While a finger is down on it the card shows "$accent"; when
// the press ends (release, drag-out or cancel) the card's own background
// comes back over 0.25 s, stepped on the main run loop's clock so that the
// fade is what a person sees and what a test on a virtual clock can
// watch. The deck attaches a "tap" action to the inner button.
#include <memory>
#include <string>

#include "panels/IMCard.h"
#include "panels/IMCardText.h"

class NSTimer;
class UIButton;
class UIColor;

class IMCardButton : public IMCard {
 public:
  static constexpr double kFadeSeconds = 0.25;

  ~IMCardButton() override;
  std::string className() const override { return "IMCardButton"; }
  std::string cardType() const override { return "button"; }
  void initWithJson(const NSAny& node, const std::shared_ptr<IMDeck>& deck) override;
  void update() override;
  CGSize sizeThatFits(CGSize size) const override;
  std::shared_ptr<UIControl> tapControl() const override;
  void dumpInto(NSAny& entry) const override;

  const std::shared_ptr<UIButton>& button() const { return button_; }
  const std::string& labelText() const { return text_.text; }
  const std::shared_ptr<UIColor>& savedBackgroundColor() const { return savedBackgroundColor_; }
  bool isPressed() const { return pressed_; }

 private:
  void beginPress();
  void endPress();
  void stepFade();
  void stopFade();

  std::shared_ptr<UIButton> button_;
  IMCardText text_;
  std::shared_ptr<UIColor> savedBackgroundColor_;
  bool pressed_ = false;
  std::shared_ptr<NSTimer> fade_;
  double fadeStart_ = 0;
};
