#pragma once
// The flow layout of collection views: per section an optional header,
// then the section inset, then items in lines. Vertical scrolling fills
// rows left to right and stacks them down; horizontal scrolling fills
// columns top to bottom and stacks them rightwards. A line with several
// items spreads them to both insets (the spacing grows from the minimum);
// a line with one item centres it.
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/uikit/NSIndexPath.h"
#include "platform/uikit/UIGeometry.h"

enum UICollectionViewScrollDirection {
  UICollectionViewScrollDirectionVertical,
  UICollectionViewScrollDirectionHorizontal,
};

struct UICollectionViewLayoutAttributes {
  NSIndexPath indexPath;
  CGRect frame = CGRectZero;
  bool isHeader = false;
};

class UICollectionViewFlowLayout {
 public:
  // What the layout asks per section and item (from the collection view's
  // delegate); empty answers use the layout's own values.
  struct Source {
    std::function<long()> sections;
    std::function<long(long)> items;
    std::function<std::optional<CGSize>(NSIndexPath)> itemSize;
    std::function<std::optional<UIEdgeInsets>(long)> inset;
    std::function<std::optional<CGFloat>(long)> lineSpacing;
    std::function<std::optional<CGFloat>(long)> interitemSpacing;
    std::function<std::optional<CGSize>(long)> headerSize;
  };

  UICollectionViewScrollDirection scrollDirection() const { return direction_; }
  void setScrollDirection(UICollectionViewScrollDirection d) { direction_ = d; }
  CGSize itemSize() const { return itemSize_; }
  void setItemSize(CGSize s) { itemSize_ = s; }
  CGFloat minimumLineSpacing() const { return lineSpacing_; }
  void setMinimumLineSpacing(CGFloat s) { lineSpacing_ = s; }
  CGFloat minimumInteritemSpacing() const { return interitemSpacing_; }
  void setMinimumInteritemSpacing(CGFloat s) { interitemSpacing_ = s; }
  UIEdgeInsets sectionInset() const { return sectionInset_; }
  void setSectionInset(UIEdgeInsets i) { sectionInset_ = i; }
  CGSize headerReferenceSize() const { return headerSize_; }
  void setHeaderReferenceSize(CGSize s) { headerSize_ = s; }

  // Lays every item out for a view of `size`.
  void prepare(const Source& source, CGSize size);
  CGSize collectionViewContentSize() const { return contentSize_; }
  std::vector<UICollectionViewLayoutAttributes> layoutAttributesForElementsInRect(CGRect rect) const;
  std::optional<UICollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(NSIndexPath ip) const;
  std::optional<UICollectionViewLayoutAttributes> layoutAttributesForHeaderInSection(long section) const;

 private:
  // Places one section starting at `along` (y when vertical, x when
  // horizontal); returns where it ends.
  CGFloat layoutSection(const Source& source, long section, CGFloat along, CGSize size);

  UICollectionViewScrollDirection direction_ = UICollectionViewScrollDirectionVertical;
  CGSize itemSize_{50, 50};
  CGFloat lineSpacing_ = 10;
  CGFloat interitemSpacing_ = 10;
  UIEdgeInsets sectionInset_{0, 0, 0, 0};
  CGSize headerSize_{0, 0};
  CGSize contentSize_{0, 0};
  std::vector<std::vector<UICollectionViewLayoutAttributes>> items_;
  std::vector<std::optional<UICollectionViewLayoutAttributes>> headers_;
};
