#pragma once
// A stack of arranged subviews along one axis with spacing: `fill` gives
// views their own length and shares what is left among those without one;
// `fillEqually` gives every view the same length; `equalSpacing` gives
// views their own length and spreads what is left over equal gaps, the
// spacing being the least gap (views without a length of their own take
// what is left, as under `fill`; when the views do not fit, the gaps keep
// their least size and the views give up length in proportion to theirs,
// like views that resist compression alike). Across the axis views
// fill the stack, or are placed by their own size for the other
// alignments. A view's own length is what its width or height constraint
// fixes, else its intrinsic size, else (for a nested stack) what its
// arranged views ask for; across the axis, last, what it says fits.
// Hidden arranged views take no room, and hiding or showing one lays the
// stack (and the stacks around it) out again.
#include <map>
#include <memory>
#include <vector>

#include "platform/uikit/UIView.h"

enum UILayoutConstraintAxis { UILayoutConstraintAxisHorizontal = 0, UILayoutConstraintAxisVertical = 1 };
enum UIStackViewDistribution {
  UIStackViewDistributionFill = 0,
  UIStackViewDistributionFillEqually = 1,
  UIStackViewDistributionEqualSpacing = 3,
};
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
  // The gap after one arranged view, in place of `spacing`.
  void setCustomSpacing(CGFloat spacing, const std::shared_ptr<UIView>& afterView);
  CGFloat customSpacingAfterView(const std::shared_ptr<UIView>& view) const;
  // Arranges the views inside the layout margins instead of the bounds.
  bool isLayoutMarginsRelativeArrangement() const { return marginsRelative_; }
  void setLayoutMarginsRelativeArrangement(bool relative) { marginsRelative_ = relative; setNeedsLayout(); }
  // The size the shown arranged views ask for: along the axis their own
  // lengths (none for a view without one) and the gaps, across the largest
  // own size; the margins around both when arranged relative to them.
  CGSize systemLayoutSizeFittingSize(CGSize target) const;
  void layoutSubviews() override;
  void subviewDidChangeHidden(UIView& view) override;

 private:
  // Asks this stack, the stacks around it and the first other view above
  // them for layout (their sizes may follow from this one's).
  void invalidateArrangement();
  CGFloat gapAfter(const UIView* view) const;
  // Lengths and gaps of the shown views along an axis of `length` points.
  void distribute(const std::vector<std::shared_ptr<UIView>>& shown, CGFloat length, std::vector<CGFloat>& lengths,
                  std::vector<CGFloat>& gaps) const;

  std::vector<std::shared_ptr<UIView>> arranged_;
  std::map<const UIView*, CGFloat> customSpacing_;
  UILayoutConstraintAxis axis_ = UILayoutConstraintAxisHorizontal;
  UIStackViewDistribution distribution_ = UIStackViewDistributionFill;
  UIStackViewAlignment alignment_ = UIStackViewAlignmentFill;
  CGFloat spacing_ = 0;
  bool marginsRelative_ = false;
};
