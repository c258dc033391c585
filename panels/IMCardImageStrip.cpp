// Image strip card: items and their refresh, the sized request, the fade,
// the highlight and the community notification.
#include "panels/IMCardImageStrip.h"

#include <algorithm>
#include <cmath>

#include "panels/IMCardExpression.h"
#include "panels/IMCardImage.h"
#include "panels/IMCardItems.h"
#include "panels/IMDeck.h"
#include "panels/IMStyle.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/net/ImageDownloadCache.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIImageView.h"
#include "util/json_get.h"

namespace {

constexpr const char* kStripCellIdentifier = "Cell";

}  // namespace

IMCardStripCell::IMCardStripCell(const std::string& reuseIdentifier, CGRect frame)
    : UICollectionViewCell(reuseIdentifier, frame) {
  setBackgroundColor(IMStyle::color(kIMStyleBtnDefaultBg));
  setImageView(UIImageView::make(bounds()));
}

void IMCardStripCell::setImageView(std::shared_ptr<UIImageView> v) {
  if (imageView_) imageView_->removeFromSuperview();
  imageView_ = std::move(v);
  setNeedsLayout();
}

void IMCardStripCell::layoutSubviews() {
  UICollectionViewCell::layoutSubviews();
  if (!imageView_) return;
  if (imageView_->superview() != contentView()) contentView()->addSubview(imageView_);
  imageView_->setFrame(bounds());
}

IMCardImageStrip::~IMCardImageStrip() {
  auto cache = ImageDownloadCache::shared();
  if (!cache || !collectionView_) return;
  for (const auto& cell : collectionView_->visibleCells()) {
    if (auto c = std::dynamic_pointer_cast<IMCardStripCell>(cell)) cache->cancelLoad(c->imageView().get());
  }
}

void IMCardImageStrip::initWithJson(const NSAny& node, const std::shared_ptr<IMDeck>& deck) {
  IMCard::initWithJson(node, deck);
  if (!deck) return;
  height_ = std::min(card_items::positiveFloat(node, "height", 100), card_items::kMaxItemWidth);
  card_items::read(node, *deck, std::static_pointer_cast<IMCard>(sharedView()), items_, itemsExpression_);
  auto layout = std::make_shared<IMCardStripLayout>();
  layout->setScrollDirection(UICollectionViewScrollDirectionHorizontal);
  layout->setItemSize(CGSizeMake(height_, height_));
  collectionView_ = UICollectionView::make(bounds(), layout);
  collectionView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  collectionView_->setAlwaysBounceHorizontal(true);
  collectionView_->setBackgroundColor(UIColor::clearColor());
  collectionView_->registerCell(kStripCellIdentifier,
                                [](const std::string& id) { return std::make_shared<IMCardStripCell>(id); });
  auto self = std::static_pointer_cast<IMCardImageStrip>(sharedView());
  collectionView_->setDataSource(self);
  collectionView_->setDelegate(self);
  addSubview(collectionView_);
  setOptions(collectionView_, {.excluded = true});
  update();
}

void IMCardImageStrip::update() {
  IMCard::update();
  auto deck = this->deck();
  if (!deck || !collectionView_) return;
  if (card_items::refresh(*deck, itemsExpression_, items_)) {
    ++reloads_;
    collectionView_->reloadData();
  }
}

long IMCardImageStrip::numberOfItemsInSection(UICollectionView&, long) {
  return items_.isArray() ? static_cast<long>(items_.count()) : 0;
}

std::optional<CGSize> IMCardImageStrip::sizeForItemAtIndexPath(UICollectionView&, NSIndexPath ip) {
  const NSAny& item = items_.arrayItems().at(static_cast<size_t>(ip.item()));
  CGFloat w = card_items::positiveFloat(item, "width", 100);
  // A height of 0 or less counts as the strip's, so no cell is infinitely wide.
  CGFloat h = json_get_float(item, "height", 100);
  if (!(std::isfinite(h) && h > 0)) h = height_;
  return CGSizeMake(std::min(w * height_ / h, card_items::kMaxItemWidth), height_);
}

std::shared_ptr<UICollectionViewCell> IMCardImageStrip::cellForItemAtIndexPath(UICollectionView& view,
                                                                               NSIndexPath ip) {
  auto cell = std::static_pointer_cast<IMCardStripCell>(view.dequeueReusableCellWithReuseIdentifier(kStripCellIdentifier, ip));
  const NSAny& item = items_.arrayItems().at(static_cast<size_t>(ip.item()));
  CGSize size = *sizeForItemAtIndexPath(view, ip);
  int side = static_cast<int>(std::max(size.width, size.height));
  std::string url = IMCardExpression::resizedImageUrl(json_get_string(item, "src", ""), side, false);
  auto imageView = cell->imageView();
  imageView->setAlpha(0);
  auto cache = IMCardImage::imageCache();
  if (!cache) return cell;
  std::weak_ptr<UIImageView> weak = imageView;
  cache->loadImage(imageView, url, [weak](const std::shared_ptr<UIImage>& image, ImageCacheType from, const std::string&) {
    auto v = weak.lock();
    if (!v || !image) return;
    if (from == ImageCacheType::Memory) {
      v->setAlpha(1);
    } else {
      UIView::animateWithDuration(kFadeSeconds, [&] { v->setAlpha(1); });
    }
  });
  return cell;
}

void IMCardImageStrip::didHighlightItemAtIndexPath(UICollectionView& view, NSIndexPath ip) {
  if (auto cell = view.cellForItemAtIndexPath(ip)) {
    UIView::animateWithDuration(kHighlightSeconds, [&] { cell->setTransform(CGAffineTransformMakeScale(1.05, 1.05)); });
  }
}

void IMCardImageStrip::didUnhighlightItemAtIndexPath(UICollectionView& view, NSIndexPath ip) {
  if (auto cell = view.cellForItemAtIndexPath(ip)) {
    UIView::animateWithDuration(kHighlightSeconds, [&] { cell->setTransform(CGAffineTransformIdentity); });
  }
}

void IMCardImageStrip::didSelectItemAtIndexPath(UICollectionView&, NSIndexPath ip) {
  if (!items_.isArray() || ip.item() < 0 || static_cast<size_t>(ip.item()) >= items_.count()) return;
  NSAny url = items_.arrayItems()[static_cast<size_t>(ip.item())].objectForKey("url");
  NSNotificationCenter::defaultCenter()->postNotificationName(IMAppCommunityNotification,
                                                              url.isString() ? url : NSAny());
}

void IMCardImageStrip::layoutSubviews() {
  IMCard::layoutSubviews();
  if (collectionView_) collectionView_->setFrame(bounds());
}

void IMCardImageStrip::dumpInto(NSAny& entry) const {
  entry.setObject(NSAny(static_cast<int64_t>(items_.isArray() ? items_.count() : 0)), "items");
}
