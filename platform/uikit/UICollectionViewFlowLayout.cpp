#include "platform/uikit/UICollectionViewFlowLayout.h"

#include <algorithm>

namespace {
// A rectangle from along/across coordinates.
CGRect rectFrom(bool vertical, CGFloat across, CGFloat along, CGFloat acrossSize, CGFloat alongSize) {
  return vertical ? CGRectMake(across, along, acrossSize, alongSize) : CGRectMake(along, across, alongSize, acrossSize);
}
}  // namespace

void UICollectionViewFlowLayout::prepare(const Source& source, CGSize size) {
  items_.clear();
  headers_.clear();
  long sections = source.sections ? source.sections() : 0;
  CGFloat along = 0;
  for (long s = 0; s < sections; ++s) along = layoutSection(source, s, along, size);
  bool vertical = direction_ == UICollectionViewScrollDirectionVertical;
  contentSize_ = vertical ? CGSize{size.width, along} : CGSize{along, size.height};
}

CGFloat UICollectionViewFlowLayout::layoutSection(const Source& source, long section, CGFloat along, CGSize size) {
  bool vertical = direction_ == UICollectionViewScrollDirectionVertical;
  CGSize header = source.headerSize ? source.headerSize(section).value_or(headerSize_) : headerSize_;
  CGFloat headerAlong = vertical ? header.height : header.width;
  if (headerAlong > 0) {
    UICollectionViewLayoutAttributes a;
    a.indexPath = {section, 0};
    a.isHeader = true;
    a.frame = rectFrom(vertical, 0, along, vertical ? size.width : size.height, headerAlong);
    headers_.push_back(a);
  } else {
    headers_.push_back(std::nullopt);
  }
  along += headerAlong;
  UIEdgeInsets in = source.inset ? source.inset(section).value_or(sectionInset_) : sectionInset_;
  CGFloat lineGap = source.lineSpacing ? source.lineSpacing(section).value_or(lineSpacing_) : lineSpacing_;
  CGFloat itemGap =
      source.interitemSpacing ? source.interitemSpacing(section).value_or(interitemSpacing_) : interitemSpacing_;
  CGFloat acrossStart = vertical ? in.left : in.top;
  CGFloat acrossEnd = (vertical ? size.width - in.right : size.height - in.bottom);
  CGFloat available = std::max<CGFloat>(acrossEnd - acrossStart, 0);
  along += vertical ? in.top : in.left;

  long count = source.items ? std::max(0L, source.items(section)) : 0;
  std::vector<UICollectionViewLayoutAttributes> placed(static_cast<size_t>(count));
  std::vector<CGSize> sizes;
  for (long i = 0; i < count; ++i) {
    CGSize s = source.itemSize ? source.itemSize({section, i}).value_or(itemSize_) : itemSize_;
    sizes.push_back(vertical ? s : CGSize{s.height, s.width});  // stored as across × along
  }
  size_t first = 0;
  bool firstLine = true;
  while (first < sizes.size()) {
    size_t end = first;
    CGFloat used = 0, thick = 0;
    while (end < sizes.size()) {
      CGFloat next = used + (end > first ? itemGap : 0) + sizes[end].width;
      if (end > first && next > available) break;
      used = next;
      thick = std::max(thick, sizes[end].height);
      ++end;
    }
    if (!firstLine) along += lineGap;
    firstLine = false;
    size_t n = end - first;
    CGFloat sum = 0;
    for (size_t i = first; i < end; ++i) sum += sizes[i].width;
    CGFloat gap = n > 1 ? (available - sum) / static_cast<CGFloat>(n - 1) : 0;
    CGFloat across = n > 1 ? acrossStart : acrossStart + (available - sum) / 2;
    for (size_t i = first; i < end; ++i) {
      auto& a = placed[i];
      a.indexPath = {section, static_cast<long>(i)};
      a.frame = rectFrom(vertical, across, along + (thick - sizes[i].height) / 2, sizes[i].width, sizes[i].height);
      across += sizes[i].width + gap;
    }
    along += thick;
    first = end;
  }
  along += vertical ? in.bottom : in.right;
  items_.push_back(std::move(placed));
  return along;
}

std::vector<UICollectionViewLayoutAttributes> UICollectionViewFlowLayout::layoutAttributesForElementsInRect(
    CGRect rect) const {
  std::vector<UICollectionViewLayoutAttributes> out;
  for (size_t s = 0; s < items_.size(); ++s) {
    if (headers_[s] && CGRectIntersectsRect(headers_[s]->frame, rect)) out.push_back(*headers_[s]);
    for (auto& a : items_[s])
      if (CGRectIntersectsRect(a.frame, rect)) out.push_back(a);
  }
  return out;
}

std::optional<UICollectionViewLayoutAttributes> UICollectionViewFlowLayout::layoutAttributesForItemAtIndexPath(
    NSIndexPath ip) const {
  if (ip.section < 0 || static_cast<size_t>(ip.section) >= items_.size()) return std::nullopt;
  auto& sec = items_[static_cast<size_t>(ip.section)];
  if (ip.item() < 0 || static_cast<size_t>(ip.item()) >= sec.size()) return std::nullopt;
  return sec[static_cast<size_t>(ip.item())];
}

std::optional<UICollectionViewLayoutAttributes> UICollectionViewFlowLayout::layoutAttributesForHeaderInSection(
    long section) const {
  if (section < 0 || static_cast<size_t>(section) >= headers_.size()) return std::nullopt;
  return headers_[static_cast<size_t>(section)];
}
