#pragma once
// A stack of arranged subviews along one axis with spacing: `fill` gives
// views their intrinsic length and shares what is left among those
// without one; `fillEqually` gives every view the same length. Across the
// axis views fill the stack, or are placed by their intrinsic size for the
// other alignments. Hidden arranged views take no room.
#include <memory>
#include <vector>

#include "platform/uikit/UIView.h"

enum UILayoutConstraintAxis { UILayoutConstraintAxisHorizontal = 0, UILayoutConstraintAxisVertical = 1 };
enum UIStackViewDistribution { UIStackViewDistributionFill = 0, UIStackViewDistributionFillEqually = 1 };
enum UIStackViewAlignment {
  UIStackViewAlignmentFill = 0,
  UIStackViewAlignmentLeading = 1,
  UIStackViewAlignmentCenter = 3,
  UIStackViewAlignmentTrailing = 4,
};

class UIStackView : public UIView {
 public:
  explicit UIStackView(const std::vector<std::shared_ptr<UIView>>& arranged = {});
  std::string className() const override { return "UIStackView"; }
  const std::vector<std::shared_ptr<UIView>>& arrangedSubviews() const { return arranged_; }
  void addArrangedSubview(const std::shared_ptr<UIView>& view);
  void insertArrangedSubview(const std::shared_ptr<UIView>& view, size_t index);
  // Stops arranging the view (it stays a subview, as on the platform).
  void removeArrangedSubview(const std::shared_ptr<UIView>& view);
  UILayoutConstraintAxis axis() const { return axis_; }
  void setAxis(UILayoutConstraintAxis a) { axis_ = a; setNeedsLayout(); }
  UIStackViewDistribution distribution() const { return distribution_; }
  void setDistribution(UIStackViewDistribution d) { distribution_ = d; setNeedsLayout(); }
  UIStackViewAlignment alignment() const { return alignment_; }
  void setAlignment(UIStackViewAlignment a) { alignment_ = a; setNeedsLayout(); }
  CGFloat spacing() const { return spacing_; }
  void setSpacing(CGFloat s) { spacing_ = s; setNeedsLayout(); }
  void layoutSubviews() override;

 private:
  std::vector<std::shared_ptr<UIView>> arranged_;
  UILayoutConstraintAxis axis_ = UILayoutConstraintAxisHorizontal;
  UIStackViewDistribution distribution_ = UIStackViewDistributionFill;
  UIStackViewAlignment alignment_ = UIStackViewAlignmentFill;
  CGFloat spacing_ = 0;
};
