#include "toolsettings/IMImageLibraryCell.h"

#include <algorithm>

#include "panels/IMStyle.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIImageView.h"

namespace {
constexpr CGFloat kImageInset = 10;
}  // namespace

IMImageLibraryCell::IMImageLibraryCell(CGRect frame)
    : UICollectionViewCell(kReuseIdentifier, frame), imageView_(std::make_shared<UIImageView>()) {
  imageView_->layer()->setCornerRadius(4);
  imageView_->setClipsToBounds(true);
  imageView_->setContentMode(UIViewContentModeScaleAspectFit);
  imageView_->setBackgroundColor(UIColor::whiteColor());
  contentView()->addSubview(imageView_);
}

// The selected background and the theme colours need the owned cell.
std::shared_ptr<IMImageLibraryCell> IMImageLibraryCell::make() {
  auto cell = std::make_shared<IMImageLibraryCell>();
  auto selected = std::make_shared<UIView>();
  selected->layer()->setCornerRadius(8);
  selected->setClipsToBounds(true);
  cell->setSelectedBackgroundView(selected);
  cell->prepareForReuse();
  return cell;
}

void IMImageLibraryCell::prepareForReuse() {
  UICollectionViewCell::prepareForReuse();
  if (auto selected = selectedBackgroundView()) selected->setBackgroundColor(IMStyle::color(kIMStyleAccent));
  setBackgroundColor(IMStyle::color(kIMStyleBodyBg));
}

// The picture keeps its aspect ratio and sits centred in the content
// bounds less 10 points on every side.
void IMImageLibraryCell::layoutSubviews() {
  UICollectionViewCell::layoutSubviews();
  auto image = imageView_->image();
  if (!image) return;
  const CGSize size = image->size();
  if (size.width <= 0 || size.height <= 0) return;
  const CGRect bounds = contentView()->bounds();
  const CGFloat innerW = bounds.size.width - 2 * kImageInset, innerH = bounds.size.height - 2 * kImageInset;
  const CGFloat scale = std::min(innerW / size.width, innerH / size.height);
  const CGFloat w = size.width * scale, h = size.height * scale;
  imageView_->setFrame(CGRectMake(kImageInset + (innerW - w) / 2, kImageInset + (innerH - h) / 2, w, h));
}
