#pragma once
// The "icon-list" card: a horizontally scrolling strip of icon cells —
// icons, tiled patterns or colour swatches — of which the selected one is
// the item whose "value" equals the card's "value" as text. A tap writes
// the tapped item's "value" back exactly as the item gives it. Items keep
// their aspect ratio at the list's height; after layout the selected item
// stands in the horizontal centre.
#include <memory>
#include <string>

#include "panels/IMCard.h"
#include "platform/uikit/UICollectionView.h"

class UIColor;
class IMCardIconListCell;

class IMCardIconList : public IMCard, public UICollectionViewDataSource, public UICollectionViewDelegate {
 public:
  static constexpr double kHighlightSeconds = 0.25;
  static constexpr CGFloat kHighlightScale = 1.05f;

  std::string className() const override { return "IMCardIconList"; }
  std::string cardType() const override { return "icon-list"; }
  void initWithJson(const NSAny& node, const std::shared_ptr<IMDeck>& deck) override;
  void update() override;
  void layoutSubviews() override;
  CGSize sizeThatFits(CGSize size) const override;
  void dumpInto(NSAny& entry) const override;

  long numberOfItemsInSection(UICollectionView&, long section) override;
  std::shared_ptr<UICollectionViewCell> cellForItemAtIndexPath(UICollectionView& view, NSIndexPath ip) override;
  std::optional<CGSize> sizeForItemAtIndexPath(UICollectionView&, NSIndexPath ip) override;
  void didHighlightItemAtIndexPath(UICollectionView& view, NSIndexPath ip) override;
  void didUnhighlightItemAtIndexPath(UICollectionView& view, NSIndexPath ip) override;
  void didSelectItemAtIndexPath(UICollectionView&, NSIndexPath ip) override;

  const NSAny& items() const { return items_; }
  const std::string& value() const { return value_; }
  CGFloat fontSize() const { return fontSize_; }
  const std::shared_ptr<UIColor>& color() const { return color_; }
  CGFloat height() const { return height_; }
  const std::shared_ptr<UIColor>& cellColor() const { return cellColor_; }
  CGFloat cellCornerRadius() const { return cellCornerRadius_; }
  CGFloat cellSpacing() const { return cellSpacing_; }
  CGFloat cellWidth() const { return cellWidth_; }
  CGSize iconSize() const { return iconSize_; }
  const std::shared_ptr<UICollectionView>& collectionView() const { return collectionView_; }

 private:
  void readKeys(const NSAny& node);
  void makeCollectionView();
  // Shows the item's image, colour or pattern in the cell.
  void showItem(IMCardIconListCell& cell, const NSAny& item) const;
  std::string evaluatedValue() const;

  NSAny items_ = NSAny::array();
  std::string value_;
  CGFloat fontSize_ = 12;
  std::shared_ptr<UIColor> color_;
  CGFloat height_ = 100;
  std::shared_ptr<UIColor> cellColor_;
  CGFloat cellCornerRadius_ = 5, cellSpacing_ = 0, cellWidth_ = 100;
  CGSize iconSize_{100, 100};
  std::shared_ptr<UICollectionView> collectionView_;
};
