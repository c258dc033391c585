// The older gallery's tile. Its look is chosen by `reservedSlotStyle`; the
// gestures a slot tile gets are added by the gallery and dropped on reuse.
#include "gallery/IMSketchCell.h"

#include "panels/IMStyle.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIFont.h"
#include "platform/uikit/UIGestureRecognizer.h"
#include "platform/uikit/UIImage.h"
#include "util/image.h"

namespace {

bool cellOnPad() { return UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiomPad; }

}  // namespace

IMSketchCell::IMSketchCell(std::string reuseIdentifier, CGRect frame)
    : UICollectionViewCell(std::move(reuseIdentifier), frame),
      imageView_(UIImageView::make()),
      label_(std::make_shared<UILabel>()),
      popupButton_(UIButton::buttonWithType(UIButtonTypeCustom)) {}

std::shared_ptr<IMSketchCell> IMSketchCell::make(const std::string& reuseIdentifier) {
  auto cell = std::make_shared<IMSketchCell>(reuseIdentifier);
  cell->install();
  return cell;
}

// The background views must exist before the closing prepareForReuse() call, which colours them. A
// new tile thus gets its theme colours by the same path as a recycled one.
void IMSketchCell::install() {
  setBackgroundView(UIView::make());
  setSelectedBackgroundView(UIView::make());
  imageView_->setTag(kImageTag);
  imageView_->setContentMode(UIViewContentModeScaleAspectFit);
  contentView()->addSubview(imageView_);
  label_->setTag(kLabelTag);
  label_->setTextAlignment(NSTextAlignmentCenter);
  label_->setFont(UIFont::systemFontOfSize(13));
  contentView()->addSubview(label_);
  popupButton_->setTag(kPopupTag);
  // The cell owns the button and the button owns this action, so a strong capture would form a
  // cycle and keep the tile alive. sharedView() needs the cell to be held by a shared_ptr already,
  // which is why make() runs this step and the constructor does not.
  std::weak_ptr<IMSketchCell> weak = std::static_pointer_cast<IMSketchCell>(sharedView());
  popupButton_->addTarget(
      nullptr,
      [weak](UIControl&, const std::shared_ptr<UIEvent>&) {
        auto cell = weak.lock();
        // The block is looked up at tap time, so one set or cleared after install() takes effect
        // without touching the button.
        if (cell && cell->popupBlock_) cell->popupBlock_(*cell);
      },
      UIControlEventTouchUpInside);
  contentView()->addSubview(popupButton_);
  prepareForReuse();
}

void IMSketchCell::prepareForReuse() {
  UICollectionViewCell::prepareForReuse();
  // The gallery's configureCell() adds new recognizers on each call; if the old ones stayed, a
  // recycled tile would answer one gesture several times.
  for (auto g : gestureRecognizers()) removeGestureRecognizer(g);
  popupBlock_ = nullptr;
  label_->setTextColor(IMStyle::color("$btn-default-color"));
  popupButton_->setImage(image_tinted_with_color(UIImage::imageNamed("slot_dots"), IMStyle::color("$btn-default-color")),
                         UIControlStateNormal);
  if (selectedBackgroundView()) selectedBackgroundView()->setBackgroundColor(IMStyle::color("$selection"));
  applyBackground();
}

void IMSketchCell::setReservedSlotStyle(bool reserved) {
  reservedSlotStyle_ = reserved;
  // The colour changes at once, while the frames wait for the next layout pass.
  applyBackground();
  setNeedsLayout();
}

void IMSketchCell::applyBackground() {
  if (!backgroundView()) return;
  backgroundView()->setBackgroundColor(IMStyle::color(reservedSlotStyle_ ? "$accent" : "$body-bg"));
}

void IMSketchCell::layoutSubviews() {
  UICollectionViewCell::layoutSubviews();
  const CGRect b = contentView()->bounds();
  label_->sizeToFit();
  const CGFloat labelHeight = label_->frame().size.height;
  if (reservedSlotStyle_) {
    imageView_->setFrame(b);
    label_->setFrame(CGRectMake(0, b.size.height * 2 / 3, b.size.width, labelHeight));
  } else {
    const CGFloat inset = cellOnPad() ? 10 : 2;
    // The caption takes the bottom 20 points. With inset 2, a 111 by 131 content area gives a
    // picture 107 wide and 131 - 20 - 2 = 109 high; a tile too short for caption and inset gets
    // height 0, not a negative one.
    const CGFloat pictureHeight = b.size.height - 20 - inset;
    imageView_->setFrame(CGRectMake(inset, inset, b.size.width - 2 * inset, pictureHeight > 0 ? pictureHeight : 0));
    label_->setFrame(CGRectMake(0, b.size.height - 20, b.size.width, 20));
  }
  const CGSize button = cellOnPad() ? CGSizeMake(40, 40) : CGSizeMake(20, 40);
  popupButton_->setFrame(
      CGRectMake(b.size.width - button.width, b.size.height - button.height, button.width, button.height));
}
