// Icon list cell: the two states and the icon-over-caption placement.
#include "panels/IMCardIconListCell.h"

#include "panels/IMStyle.h"
#include "platform/uikit/CALayer.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"

// Draws one icon over its caption and switches its look with the selection. The subviews are made
// here but join the content view only at layout, so they can be replaced before then. The owner
// must set the colour, the tiled flag and the images before calling setSelected, which reads them.
IMCardIconListCell::IMCardIconListCell(const std::string& reuseIdentifier, CGRect frame)
    : UICollectionViewCell(reuseIdentifier, frame) {
  imageView_ = UIImageView::make(CGRectZero);
  label_ = std::make_shared<UILabel>();
  label_->setTextAlignment(NSTextAlignmentCenter);
  label_->setAdjustsFontSizeToFitWidth(true);
  label_->setMinimumScaleFactor(0.5);
}

void IMCardIconListCell::setFontSize(CGFloat size) { IMStyle::styleLabel(*label_, size); }

void IMCardIconListCell::setSelected(bool selected) {
  UICollectionViewCell::setSelected(selected);
  auto ring = IMStyle::color(kIMStyleSelection);
  auto& layer = *this->layer();
  layer.setBorderColor(ring->CGColor());
  layer.setShadowColor(ring->CGColor());
  layer.setBorderWidth(selected ? 2 : 0);
  layer.setShadowRadius(selected ? 5 : 0);
  layer.setShadowOpacity(selected ? 0.5f : 0);
  // A swatch or pattern would be lost if painted over, so there only the ring and shadow show the
  // selection.
  if (!tiledBackground_) setBackgroundColor(selected ? ring : cellColor_);
  label_->setTextColor(IMStyle::color(selected ? kIMStyleBtnAccentColor : kIMStyleBtnDefaultColor));
  const auto& image = selected ? imageSelected_ : imageDeselected_;
  // With no image stored for this state, the view keeps what it has.
  if (image) imageView_->setImage(image);
}

void IMCardIconListCell::layoutSubviews() {
  UICollectionViewCell::layoutSubviews();
  auto content = contentView();
  if (imageView_->superview().get() != content.get()) content->addSubview(imageView_);
  if (label_->superview().get() != content.get()) content->addSubview(label_);
  CGSize s = bounds().size;
  imageView_->setFrame(CGRectMake((s.width - iconSize_.width) / 2, 5, iconSize_.width, iconSize_.height));
  // An empty caption takes no height; otherwise it ends 5 points above the bottom edge, over the
  // icon if that is tall.
  CGFloat h = label_->text().empty() ? 0 : label_->sizeThatFits(s).height;
  label_->setFrame(CGRectMake(0, s.height - h - 5, s.width, h));
}
