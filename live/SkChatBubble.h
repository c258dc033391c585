#pragma once
// A short-lived text bubble of the session overlay: a label inset by 10
// points in a light grey rounded box that sizes itself to its text.
#include <memory>
#include <string>

#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIView.h"

class SkChatBubble : public UIView {
 public:
  static constexpr CGFloat inset = 10;

  // Views join a tree only once owned, so bubbles are made here.
  static std::shared_ptr<SkChatBubble> make(const std::string& text);
  explicit SkChatBubble(const std::string& text);
  std::string className() const override { return "SkChatBubble"; }

  const std::shared_ptr<UILabel>& label() const { return label_; }
  // The label's fit for the size less the insets, plus the insets.
  CGSize sizeThatFits(CGSize size) const override;
  // The label sized to fit, the bubble to the label plus the insets.
  void sizeToFit();
  void layoutSubviews() override;

 private:
  std::shared_ptr<UILabel> label_;
};
