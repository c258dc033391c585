/*
 * Lays out a picture above a one-line title and requests the picture from within layout. setInfo
 * stores a record, clears the load flag and asks for layout; layoutSubviews then places both views
 * and calls kickOffImageLoad, which needs the image view's width. The flag keeps later layout
 * passes from requesting the same picture again.
 */
#include "community/CoOpCell.h"

#include <algorithm>
#include <cmath>

#include "community/IMNetwork.h"
#include "panels/IMStyle.h"
#include "platform/net/UIImageViewURL.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIFont.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"

CoOpCell::CoOpCell(CGRect frame)
    : UICollectionViewCell(kReuseIdentifier, frame),
      imageView_(std::make_shared<UIImageView>()),
      label_(std::make_shared<UILabel>()) {
  const bool pad = UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiomPad;
  label_->setFont(UIFont::boldSystemFontOfSize(pad ? 14 : 12));
  label_->setTextColor(IMStyle::color(kIMStyleTextColor));
  label_->setNumberOfLines(1);
  imageView_->setContentMode(UIViewContentModeScaleAspectFit);
  imageView_->layer()->setCornerRadius(8);
  imageView_->setClipsToBounds(true);
  contentView()->addSubview(imageView_);
  contentView()->addSubview(label_);
}

std::shared_ptr<CoOpCell> CoOpCell::make(CGRect frame) { return std::make_shared<CoOpCell>(frame); }

void CoOpCell::setInfo(std::optional<CoOpInfo> info) {
  info_ = std::move(info);
  label_->setText(info_ ? info_->title : std::string());
  setNeedsLayout();
  // Without this a cell given a second record would keep the first one's picture.
  imageLoadKickedOff_ = false;
}

void CoOpCell::layoutSubviews() {
  UICollectionViewCell::layoutSubviews();
  const CGSize size = contentView()->bounds().size;
  const CGFloat W = size.width, H = size.height;
  label_->sizeToFit();
  const CGSize l = label_->bounds().size;
  auto image = imageView_->image();
  // A missing image or a zero side has no ratio to fit and would divide by zero below.
  if (image && image->size().width != 0 && image->size().height != 0) {
    const CGSize i = image->size();
    // t is the height left above the label and a 10 point gap. In a 100 by 130 cell with a 15
    // point label t is 105; a 200 by 100 image gets s = min(1.05, 0.5) = 0.5, so it is 100 by 50
    // at x 0, y 27.5.
    const CGFloat t = H - (l.height + 10);
    const CGFloat s = std::min(t / i.height, W / i.width);
    imageView_->setFrame(CGRectMake((W - i.width * s) / 2, (t - i.height * s) / 2, i.width * s, i.height * s));
  } else if (CGRectIsEmpty(imageView_->frame())) {
    imageView_->setFrame(CGRectMake(0, 0, W, H));  // made with the cell's frame
  }
  const CGFloat lw = std::min(W, l.width);
  label_->setFrame(CGRectMake((W - lw) / 2, H - l.height, lw, l.height));
  // Last, because the request reads the image view's width set above.
  kickOffImageLoad();
}

void CoOpCell::kickOffImageLoad() {
  // Without a thumbnail the flag stays clear, as nothing was requested.
  if (imageLoadKickedOff_ || !info_ || info_->thumbnail.empty()) return;
  imageLoadKickedOff_ = true;
  const int points = static_cast<int>(imageView_->frame().size.width);
  ::setImage(imageView_, IMNetwork::imageUrlSizedTo(info_->thumbnail, points), sharedView());
}

void CoOpCell::prepareForReuse() {
  UICollectionViewCell::prepareForReuse();
  // info_ and the image stay until setInfo and the next load replace them.
  imageLoadKickedOff_ = false;
  label_->setTextColor(IMStyle::color(kIMStyleTextColor));
}
