/*
 * Builds the picture, avatar and name once, then places them by hand at each layout. The caption
 * row is measured first, because the picture gets only the height left above it.
 */
#include "live/SkSessionCellBase.h"

#include <algorithm>

#include "platform/uikit/UIFont.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"

SkSessionCellBase::SkSessionCellBase(std::string reuseIdentifier, CGRect frame)
    : UICollectionViewCell(std::move(reuseIdentifier), frame),
      avatarView_(std::make_shared<UIImageView>()),
      imageView_(std::make_shared<UIImageView>()),
      label_(std::make_shared<UILabel>()) {
  avatarView_->setContentMode(UIViewContentModeScaleAspectFill);
  // Half the side makes the square avatar a circle.
  avatarView_->layer()->setCornerRadius(avatarSize / 2);
  avatarView_->setClipsToBounds(true);
  imageView_->setContentMode(UIViewContentModeScaleAspectFit);
  imageView_->layer()->setCornerRadius(8);
  imageView_->setClipsToBounds(true);
  label_->setFont(UIFont::boldSystemFontOfSize(16));
  contentView()->addSubview(avatarView_);
  contentView()->addSubview(imageView_);
  contentView()->addSubview(label_);
}

void SkSessionCellBase::layoutSubviews() {
  UICollectionViewCell::layoutSubviews();
  const CGSize size = contentView()->bounds().size;
  const CGFloat W = size.width, H = size.height;
  label_->sizeToFit();
  const CGSize fitted = label_->bounds().size;
  const CGFloat h = std::max(fitted.height, avatarSize);
  // A long name is cut to what the avatar and gap leave: 158 in a width of 192.
  const CGFloat w = std::min(W - avatarSize - kSpacing, fitted.width);
  auto image = imageView_->image();
  // Also keeps a zero side from reaching the divisions below.
  if (image && image->size().width != 0 && image->size().height != 0) {
    const CGSize i = image->size();
    const CGFloat A = H - (h + kSpacing);
    // The smaller ratio fits both ways. In 192 by 216 with a row 24 high, A is 182; a 400 by 300
    // picture gets 0.48 and becomes 192 by 144 at y = 19.
    const CGFloat s = std::min(W / i.width, A / i.height);
    imageView_->setFrame(CGRectMake((W - i.width * s) / 2, (A - i.height * s) / 2, i.width * s, i.height * s));
  }
  // Centres avatar, gap and name as one: a name 100 wide in 192 starts the row at 29.
  const CGFloat x = (W - w - kSpacing - avatarSize) / 2;
  avatarView_->setFrame(CGRectMake(x, H - h, avatarSize, avatarSize));
  label_->setFrame(CGRectMake(x + avatarSize + kSpacing, H - h, w, h));
}
