#include "gallery/SkGalleryReservedCell.h"

#include "gallery/SkGalleryController.h"
#include "gallery/SkGalleryNotifications.h"
#include "panels/IMStyle.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/uikit/CALayer.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIFont.h"

SkGalleryReservedCell::SkGalleryReservedCell(std::string reuseIdentifier, CGRect frame)
    : UICollectionViewCell(std::move(reuseIdentifier), frame),
      imageView_(UIImageView::make()),
      label_(std::make_shared<UILabel>()) {}

std::shared_ptr<SkGalleryReservedCell> SkGalleryReservedCell::make(const std::string& reuseIdentifier) {
  auto cell = std::make_shared<SkGalleryReservedCell>(reuseIdentifier);
  cell->install();
  return cell;
}

void SkGalleryReservedCell::install() {
  auto background = UIView::make();
  background->layer()->setCornerRadius(8);
  background->setClipsToBounds(true);
  setBackgroundView(background);
  imageView_->setContentMode(UIViewContentModeScaleAspectFit);
  contentView()->addSubview(imageView_);
  label_->setFont(UIFont::boldSystemFontOfSize(16));
  label_->setTextAlignment(NSTextAlignmentCenter);
  contentView()->addSubview(label_);
  prepareForReuse();
}

void SkGalleryReservedCell::prepareForReuse() {
  UICollectionViewCell::prepareForReuse();
  if (backgroundView()) backgroundView()->setBackgroundColor(IMStyle::color("$accent"));
  IMStyle::styleLabel(*label_);
  label_->setTextColor(IMStyle::color("$btn-accent-color"));
}

void SkGalleryReservedCell::layoutSubviews() {
  UICollectionViewCell::layoutSubviews();
  CGRect content = contentView()->bounds();
  imageView_->setFrame(content);
  label_->sizeToFit();
  label_->setFrame(CGRectMake(0, content.size.height * 2 / 3, content.size.width, label_->frame().size.height));
}

void SkGalleryReservedCell::setDisabled(bool disabled) {
  disabled_ = disabled;
  CGFloat alpha = disabled ? kDisabledAlpha : 1.0;
  if (backgroundView()) backgroundView()->setAlpha(alpha);
  contentView()->setAlpha(alpha);
}

bool SkGalleryReservedCell::canPerformAction(const std::string& action, const std::shared_ptr<UIResponder>&) const {
  return action == "handleNew:" || action == "handleLoadLast:";
}

bool SkGalleryReservedCell::performAction(const std::string& action, const std::shared_ptr<UIResponder>& sender) {
  if (action == "handleLoadLast:") {
    NSNotificationCenter::defaultCenter()->postNotificationName(IMAppSketchNotification);
    return true;
  }
  if (action == "handleNew:") {
    if (auto g = gallery()) g->requestNewSketch();
    return true;
  }
  return UICollectionViewCell::performAction(action, sender);
}
