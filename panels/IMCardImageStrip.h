#pragma once
// The "image-strip" card: a horizontally scrolling row of remote images
// that keep their aspect ratio at the strip's height; a tap opens the
// item's community page (posts IMAppCommunityNotification with its "url").
// Images are requested at the size shown (image-host addresses get a size
// suffix) through the image download cache: one already in memory shows
// at once, any other fades in. Items bound to an expression are replaced
// only when the evaluated array differs, so an unchanged digest reloads
// nothing.
#include <memory>
#include <optional>
#include <string>

#include "panels/IMCard.h"
#include "platform/uikit/UICollectionView.h"
#include "platform/uikit/UICollectionViewCell.h"
#include "platform/uikit/UICollectionViewFlowLayout.h"

class UIImageView;

// Posted to open a community page; the object is its address (or nil).
inline constexpr const char* IMAppCommunityNotification = "IMAppCommunityNotification";

// A cell of the strip: one image view filling it.
class IMCardStripCell : public UICollectionViewCell {
 public:
  explicit IMCardStripCell(const std::string& reuseIdentifier, CGRect frame = CGRectMake(0, 0, 50, 50));
  std::string className() const override { return "IMCardStripCell"; }
  void layoutSubviews() override;
  const std::shared_ptr<UIImageView>& imageView() const { return imageView_; }
  void setImageView(std::shared_ptr<UIImageView> v);

 private:
  std::shared_ptr<UIImageView> imageView_;
};

// The strip's flow layout: the platform's, unchanged.
class IMCardStripLayout : public UICollectionViewFlowLayout {};

class IMCardImageStrip : public IMCard, public UICollectionViewDataSource, public UICollectionViewDelegate {
 public:
  static constexpr double kFadeSeconds = 0.25;
  static constexpr double kHighlightSeconds = 0.25;

  ~IMCardImageStrip() override;
  std::string className() const override { return "IMCardImageStrip"; }
  std::string cardType() const override { return "image-strip"; }
  void initWithJson(const NSAny& node, const std::shared_ptr<IMDeck>& deck) override;
  void update() override;
  void layoutSubviews() override;
  void dumpInto(NSAny& entry) const override;

  long numberOfItemsInSection(UICollectionView&, long section) override;
  std::shared_ptr<UICollectionViewCell> cellForItemAtIndexPath(UICollectionView& view, NSIndexPath ip) override;
  std::optional<CGSize> sizeForItemAtIndexPath(UICollectionView&, NSIndexPath ip) override;
  void didHighlightItemAtIndexPath(UICollectionView& view, NSIndexPath ip) override;
  void didUnhighlightItemAtIndexPath(UICollectionView& view, NSIndexPath ip) override;
  void didSelectItemAtIndexPath(UICollectionView&, NSIndexPath ip) override;

  const NSAny& items() const { return items_; }
  const std::string& itemsExpression() const { return itemsExpression_; }
  CGFloat height() const { return height_; }
  const std::shared_ptr<UICollectionView>& collectionView() const { return collectionView_; }
  // How many times the items changed and the strip reloaded.
  int reloadCount() const { return reloads_; }

 private:
  NSAny items_;  // nil until the first array
  std::string itemsExpression_;
  CGFloat height_ = 100;
  std::shared_ptr<UICollectionView> collectionView_;
  int reloads_ = 0;
};
