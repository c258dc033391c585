#pragma once
// The "color-drops" card: a row of round colour swatches bound to one
// colour of the scope, kept as text ("#rrggbb"; the empty string is
// black). A tap writes the drop's colour; every drop whose RGB equals the
// scope's colour wears a ring and a glow. The card keeps no selection of
// its own: it is worked out from the scope at each refresh.
#include <memory>
#include <string>
#include <vector>

#include "panels/IMCard.h"

class UIColor;
class UIGestureRecognizer;

class IMCardColorDrops : public IMCard {
 public:
  // The built-in palette, in order (24-bit RGB).
  static constexpr uint32_t kPalette[8] = {0x000000, 0x5da8f4, 0x8cb91e, 0xed492f,
                                           0xf0b030, 0xffff50, 0x9d58b3, 0x68eaea};
  static constexpr CGFloat kDropSize = 30;

  std::string className() const override { return "IMCardColorDrops"; }
  std::string cardType() const override { return "color-drops"; }
  void initWithJson(const NSAny& node, const std::shared_ptr<IMDeck>& deck) override;
  void update() override;
  CGSize sizeThatFits(CGSize size) const override;
  void dumpInto(NSAny& entry) const override;

  void onTap(UIGestureRecognizer& recognizer);
  // Gives `drop` the selected look (ring and glow).
  void selectDropView(const std::shared_ptr<UIView>& drop);

  const std::vector<std::shared_ptr<UIColor>>& colors() const { return colors_; }
  const std::vector<std::shared_ptr<UIView>>& drops() const { return drops_; }
  const std::shared_ptr<UIColor>& selectedColor() const { return selectedColor_; }
  void setSelectedColor(std::shared_ptr<UIColor> color) { selectedColor_ = std::move(color); }
  const std::string& valueExpr() const { return valueExpr_; }
  // Whether drop i wears the selected look now.
  bool isDropSelected(size_t i) const;

 private:
  void readColors(const NSAny& node);
  void makeDrops();

  std::vector<std::shared_ptr<UIColor>> colors_;
  std::vector<std::shared_ptr<UIView>> drops_;
  std::shared_ptr<UIColor> selectedColor_;
  std::string valueExpr_;
};
