// The older gallery's folder header: icon on the left, caption after it.
#include "gallery/IMCollectionHeader.h"

#include "panels/IMStyle.h"
#include "platform/uikit/UIImage.h"
#include "util/image.h"

IMCollectionHeader::IMCollectionHeader(std::string reuseIdentifier, CGRect frame)
    : UICollectionReusableView(std::move(reuseIdentifier), frame), label_(std::make_shared<UILabel>()), icon_(UIImageView::make()) {}

std::shared_ptr<IMCollectionHeader> IMCollectionHeader::make(const std::string& reuseIdentifier) {
  auto header = std::make_shared<IMCollectionHeader>(reuseIdentifier);
  header->icon_->setContentMode(UIViewContentModeScaleAspectFit);
  header->addSubview(header->icon_);
  header->addSubview(header->label_);
  header->applyTheme();
  return header;
}

void IMCollectionHeader::applyTheme() {
  IMStyle::styleLabel(*label_, 16);
  icon_->setImage(image_tinted_with_color(UIImage::imageNamed("gallery_folder.png"), IMStyle::color("$text-color")));
}

void IMCollectionHeader::setTitle(const std::string& title) {
  label_->setText(title);
  setNeedsLayout();
  layoutIfNeeded();
}

void IMCollectionHeader::layoutSubviews() {
  UICollectionReusableView::layoutSubviews();
  const CGRect b = bounds();
  const CGFloat side = b.size.height - 4 > 0 ? b.size.height - 4 : 0;
  icon_->setFrame(CGRectMake(10, 2, side, side));
  label_->setFrame(CGRectMake(16 + side, 0, b.size.width - 26 - side, b.size.height));
}
