#pragma once
// A section title of the co-ops grid, 20 points in from either side. The
// first section's (`top`) hangs from the header's top in regular weight;
// every other sits on the header's bottom edge in semibold.
#include <memory>

#include "platform/uikit/UICollectionReusableView.h"

class NSLayoutConstraint;
class UILabel;

class SkSectionHeader : public UICollectionReusableView {
 public:
  static constexpr const char* kReuseIdentifier = "SectionHeader";
  explicit SkSectionHeader(CGRect frame = CGRectZero);
  // With the label pinned (the constraints need the header's own pointer).
  static std::shared_ptr<SkSectionHeader> make(CGRect frame = CGRectZero);
  std::string className() const override { return "SkSectionHeader"; }

  const std::shared_ptr<UILabel>& label() const { return label_; }
  const std::shared_ptr<NSLayoutConstraint>& labelTopConstraint() const { return labelTopConstraint_; }
  const std::shared_ptr<NSLayoutConstraint>& labelBottomConstraint() const { return labelBottomConstraint_; }
  bool top() const { return top_; }
  void setTop(bool top);

  void prepareForReuse() override;
  void layoutSubviews() override;

 private:
  std::shared_ptr<UILabel> label_;
  std::shared_ptr<NSLayoutConstraint> labelBottomConstraint_, labelTopConstraint_;
  bool top_ = false;
};
