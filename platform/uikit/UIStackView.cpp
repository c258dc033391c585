#include "platform/uikit/UIStackView.h"

#include <algorithm>

UIStackView::UIStackView(const std::vector<std::shared_ptr<UIView>>& arranged) : arranged_(arranged) {}

void UIStackView::addArrangedSubview(const std::shared_ptr<UIView>& view) { insertArrangedSubview(view, arranged_.size()); }

void UIStackView::insertArrangedSubview(const std::shared_ptr<UIView>& view, size_t index) {
  if (!view) return;
  arranged_.erase(std::remove(arranged_.begin(), arranged_.end(), view), arranged_.end());
  arranged_.insert(arranged_.begin() + static_cast<std::ptrdiff_t>(std::min(index, arranged_.size())), view);
  if (view->superview().get() != this) addSubview(view);
  setNeedsLayout();
}

void UIStackView::removeArrangedSubview(const std::shared_ptr<UIView>& view) {
  arranged_.erase(std::remove(arranged_.begin(), arranged_.end(), view), arranged_.end());
  setNeedsLayout();
}

void UIStackView::layoutSubviews() {
  UIView::layoutSubviews();
  for (auto& v : arranged_) {
    if (v->superview().get() != this) addSubview(v);
  }
  std::vector<std::shared_ptr<UIView>> shown;
  for (auto& v : arranged_) {
    if (!v->isHidden()) shown.push_back(v);
  }
  if (shown.empty()) return;
  bool horizontal = axis_ == UILayoutConstraintAxisHorizontal;
  CGRect b = bounds();
  CGFloat length = horizontal ? b.size.width : b.size.height;
  CGFloat across = horizontal ? b.size.height : b.size.width;
  CGFloat free = length - spacing_ * static_cast<CGFloat>(shown.size() - 1);
  std::vector<CGFloat> lengths(shown.size(), 0);
  if (distribution_ == UIStackViewDistributionFillEqually) {
    std::fill(lengths.begin(), lengths.end(), free / shown.size());
  } else {
    size_t flexible = 0;
    for (size_t i = 0; i < shown.size(); ++i) {
      CGSize s = shown[i]->intrinsicContentSize();
      CGFloat l = horizontal ? s.width : s.height;
      if (l >= 0) {
        lengths[i] = l;
        free -= l;
      } else {
        lengths[i] = -1;
        ++flexible;
      }
    }
    for (auto& l : lengths) {
      if (l < 0) l = flexible ? std::max<CGFloat>(0, free / flexible) : 0;
    }
    // Without flexible views the last one takes what is left.
    if (!flexible) lengths.back() += std::max<CGFloat>(0, free);
  }
  CGFloat pos = horizontal ? b.origin.x : b.origin.y;
  for (size_t i = 0; i < shown.size(); ++i) {
    CGSize s = shown[i]->intrinsicContentSize();
    CGFloat natural = horizontal ? s.height : s.width;
    CGFloat size = alignment_ == UIStackViewAlignmentFill || natural < 0 ? across : natural;
    CGFloat start = horizontal ? b.origin.y : b.origin.x;
    if (alignment_ == UIStackViewAlignmentCenter) start += (across - size) / 2;
    if (alignment_ == UIStackViewAlignmentTrailing) start += across - size;
    shown[i]->setFrame(horizontal ? CGRectMake(pos, start, lengths[i], size) : CGRectMake(start, pos, size, lengths[i]));
    pos += lengths[i] + spacing_;
  }
}
