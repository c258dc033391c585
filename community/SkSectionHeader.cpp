/*
 * Shows one wrapping title in a collection view header, held to either the top or the bottom edge.
 * Headers must come from make(), since the constructor only styles the label, while make() adds it
 * and fixes its sides. setTop() then supplies the vertical position and the font, and can be
 * called again whenever a header is reused for another section.
 */
#include "community/SkSectionHeader.h"

#include <algorithm>

#include "panels/IMStyle.h"
#include "platform/uikit/NSLayoutConstraint.h"
#include "platform/uikit/UIFont.h"
#include "platform/uikit/UILabel.h"

namespace {

constexpr int kSemibold = 600;

}  // namespace

SkSectionHeader::SkSectionHeader(CGRect frame)
    : UICollectionReusableView(kReuseIdentifier, frame), label_(std::make_shared<UILabel>()) {
  label_->setTextColor(IMStyle::color(kIMStyleTextColor));
  label_->setLineBreakMode(NSLineBreakByWordWrapping);
  label_->setNumberOfLines(0);
  label_->setTranslatesAutoresizingMaskIntoConstraints(false);
}

std::shared_ptr<SkSectionHeader> SkSectionHeader::make(CGRect frame) {
  auto header = std::make_shared<SkSectionHeader>(frame);
  // Constraints need a shared pointer to the header, which does not exist yet inside the
  // constructor.
  auto self = header->sharedView();
  auto& label = header->label_;
  header->addSubview(label);
  NSLayoutConstraint::activateConstraints({
      NSLayoutConstraint::constraintWithItem(label, NSLayoutAttributeHeight, NSLayoutRelationGreaterThanOrEqual,
                                             nullptr, NSLayoutAttributeNotAnAttribute, 1, 16),
      NSLayoutConstraint::constraintWithItem(label, NSLayoutAttributeLeft, NSLayoutRelationEqual, self,
                                             NSLayoutAttributeLeft, 1, 20),
      NSLayoutConstraint::constraintWithItem(label, NSLayoutAttributeRight, NSLayoutRelationEqual, self,
                                             NSLayoutAttributeRight, 1, -20),
  });
  return header;
}

void SkSectionHeader::setTop(bool top) {
  top_ = top;
  // A reused header may still be tied to the other edge. With both constraints active the label
  // would be stretched between the two, so the old ones go first.
  if (labelBottomConstraint_) labelBottomConstraint_->setActive(false);
  if (labelTopConstraint_) labelTopConstraint_->setActive(false);
  auto self = sharedView();
  if (top) {
    labelTopConstraint_ = NSLayoutConstraint::constraintWithItem(label_, NSLayoutAttributeTop, NSLayoutRelationEqual,
                                                                 self, NSLayoutAttributeTop, 1, 5);
    labelTopConstraint_->setActive(true);
    label_->setFont(UIFont::systemFontOfSize(16));
  } else {
    labelBottomConstraint_ = NSLayoutConstraint::constraintWithItem(
        label_, NSLayoutAttributeBottom, NSLayoutRelationEqual, self, NSLayoutAttributeBottom, 1, 0);
    labelBottomConstraint_->setActive(true);
    label_->setFont(UIFont::systemFontOfSize(16, kSemibold));
  }
  setNeedsLayout();
}

void SkSectionHeader::prepareForReuse() {
  UICollectionReusableView::prepareForReuse();
  // A waiting header may have missed a theme change, so the colour is read again.
  label_->setTextColor(IMStyle::color(kIMStyleTextColor));
}

// A title wraps within the header's width less its margins.
void SkSectionHeader::layoutSubviews() {
  // The 40 is the two side margins of 20 set in make(): a width of 320 leaves 280, and a header
  // with no width yet gives 0 instead of -40. It is set before the base layout so that the label's
  // height is worked out for the right width.
  label_->setPreferredMaxLayoutWidth(std::max<CGFloat>(0, bounds().size.width - 40));
  UICollectionReusableView::layoutSubviews();
}
