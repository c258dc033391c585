#pragma once
// The "label" card: an inner label showing the card's text (translated
// once when literal, an expression's result as it is), sized to fit it.
#include <memory>
#include <string>

#include "panels/IMCard.h"
#include "panels/IMCardText.h"

class UILabel;

class IMCardLabel : public IMCard {
 public:
  std::string className() const override { return "IMCardLabel"; }
  std::string cardType() const override { return "label"; }
  void initWithJson(const NSAny& node, const std::shared_ptr<IMDeck>& deck) override;
  void update() override;
  CGSize sizeThatFits(CGSize size) const override;
  void dumpInto(NSAny& entry) const override;

  const std::shared_ptr<UILabel>& label() const { return label_; }
  const std::string& labelText() const { return text_.text; }

 private:
  std::shared_ptr<UILabel> label_;
  IMCardText text_;
};
