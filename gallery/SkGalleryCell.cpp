/*
 * Shows one slot as a picture with a caption and carries out the tile's share and duplicate
 * actions. make() runs install(), which ends in prepareForReuse(), so new and recycled tiles get
 * their colours from the same place. setSlot() leads to refresh(), which chooses image and text
 * and asks for layout; layoutSubviews() then fits the picture from the sizes of tile and image.
 * Sharing and refetching go through a weak link to the gallery and are skipped when it is gone.
 */
#include "gallery/SkGalleryCell.h"

#include <algorithm>

#include "documents/SketchSaveSlots.h"
#include "documents/Slot.h"
#include "gallery/SkGalleryController.h"
#include "panels/IMStyle.h"
#include "platform/base/im_log.h"
#include "platform/dispatch/dispatch.h"
#include "platform/uikit/CALayer.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIFont.h"
#include "platform/uikit/UIImage.h"
#include "util/image.h"

namespace {

constexpr CGFloat kMargin = 10;
constexpr CGFloat kCaptionGap = 5;
constexpr CGFloat kCaptionHeight = 24;

}  // namespace

SkGalleryCell::SkGalleryCell(std::string reuseIdentifier, CGRect frame)
    : UICollectionViewCell(std::move(reuseIdentifier), frame),
      imageView_(UIImageView::make()),
      label_(std::make_shared<UILabel>()) {}

std::shared_ptr<SkGalleryCell> SkGalleryCell::make(const std::string& reuseIdentifier) {
  auto cell = std::make_shared<SkGalleryCell>(reuseIdentifier);
  cell->install();
  return cell;
}

void SkGalleryCell::install() {
  auto selected = UIView::make();
  selected->layer()->setCornerRadius(8);
  selected->setClipsToBounds(true);
  setSelectedBackgroundView(selected);
  imageView_->layer()->setCornerRadius(4);
  imageView_->setClipsToBounds(true);
  imageView_->setContentMode(UIViewContentModeScaleAspectFit);
  label_->setTextAlignment(NSTextAlignmentCenter);
  bool pad = UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiomPad;
  label_->setFont(UIFont::boldSystemFontOfSize(pad ? 14 : 12));
  contentView()->addSubview(imageView_);
  contentView()->addSubview(label_);
  // Has to come after setSelectedBackgroundView, because it colours that view.
  prepareForReuse();
}

// Restores colours only; picture and title are replaced by the next setSlot(). The colours are
// looked up on each call, so a recycled tile picks up a changed theme.
void SkGalleryCell::prepareForReuse() {
  UICollectionViewCell::prepareForReuse();
  selectedBackgroundView()->setBackgroundColor(IMStyle::color("$accent"));
  setBackgroundColor(IMStyle::color(kIMStyleBodyBg));
  label_->setTextColor(IMStyle::color("$text-color"));
}

bool SkGalleryCell::isSketch() const { return slot_ && !slot_->folder(); }

void SkGalleryCell::setSlot(std::shared_ptr<Slot> slot) {
  slot_ = std::move(slot);
  refresh();
}

void SkGalleryCell::refresh() {
  if (!slot_) {
    imageView_->setImage(nullptr);
    label_->setText("");
    return;
  }
  if (slot_->folder()) {
    imageView_->setImage(
        image_tinted_with_color(UIImage::imageNamed("gallery_folder"), IMStyle::color("$btn-default-color")));
  } else {
    NSData data = slot_->loadThumbnail();
    // Missing data and data that cannot be decoded both end as a null image, which clears the
    // picture of the slot shown before.
    std::shared_ptr<UIImage> image = data.isNilOrNull() ? nullptr : UIImage::imageWithData(data);
    if (!image) im_log("Error loading thumbnail for %s", slot_->title().description().c_str());
    imageView_->setImage(image);
  }
  NSAny title = slot_->title();
  label_->setText(title.isNilOrNull() ? "" : title.stringValue());
  setNeedsLayout();
}

void SkGalleryCell::layoutSubviews() {
  UICollectionViewCell::layoutSubviews();
  CGSize content = contentView()->bounds().size;
  // w and h are the box left for the picture. A tile of 93 by 113 gives 73 by 64, with the caption
  // starting at 79, which is 5 below the box.
  CGFloat w = content.width - 2 * kMargin;
  CGFloat h = content.height - 2 * kMargin - kCaptionGap - kCaptionHeight;
  // The caption is placed even without a picture, so that a tile whose
  // thumbnail is missing still shows its title.
  label_->setFrame(CGRectMake(kMargin, content.height - kMargin - kCaptionHeight, w, kCaptionHeight));
  const auto& image = imageView_->image();
  if (!image) return;
  CGSize size = image->size();
  // An image without area would make the scale below divide by zero.
  if (size.width <= 0 || size.height <= 0) return;
  // The smaller ratio lets the whole picture fit. In a box of 73 by 64, a 200 by 100 image gets
  // min(0.64, 0.365) = 0.365, so it measures 73 by 36.5 and is centred at x = 10, y = 23.75.
  CGFloat s = std::min(h / size.height, w / size.width);
  imageView_->setFrame(CGRectMake((w - size.width * s) / 2 + kMargin, (h - size.height * s) / 2 + kMargin,
                                  size.width * s, size.height * s));
}

void SkGalleryCell::setSelected(bool selected) {
  UICollectionViewCell::setSelected(selected);
  auto label = label_;
  UIView::animateWithDuration(kSelectionAnimationDuration, [label, selected] {
    label->setTextColor(IMStyle::color(selected ? "$btn-accent-color" : "$text-color"));
  });
}

void SkGalleryCell::setHover(bool hover) {
  // Keeps repeated calls during one drag from starting the animation again.
  if (hover == hover_) return;
  auto picture = imageView_;
  UIView::animateWithDuration(kSelectionAnimationDuration, [picture, hover] {
    picture->setTransform(hover ? CGAffineTransformMakeScale(kHoverScale, kHoverScale) : CGAffineTransformIdentity);
  });
  hover_ = hover;
}

void SkGalleryCell::flash() {
  // The tile may be gone by the time the first animation ends, so the completion block holds it
  // weakly. The fade follows the lighting, 0.25 and then 0.5 seconds, and ends with no background
  // colour until prepareForReuse() sets one.
  std::weak_ptr<UIView> weak = sharedView();
  UIView::animateWithDuration(
      kSelectionAnimationDuration, [this] { setBackgroundColor(IMStyle::color("$accent")); },
      [weak](bool) {
        auto self = weak.lock();
        if (!self) return;
        UIView::animateWithDuration(0.5, [self] { self->setBackgroundColor(nullptr); });
      });
}

// Delete is offered even without a slot and rename for folders too; the remaining actions need a
// sketch.
bool SkGalleryCell::canPerformAction(const std::string& action, const std::shared_ptr<UIResponder>&) const {
  if (action == "delete:") return true;
  if (action == "handleRename:") return slot_ != nullptr;
  if (action == "handleDuplicate:" || action == "handleMove:" || action == "handlePreview:" ||
      action == "handleShare:")
    return isSketch();
  return false;
}

bool SkGalleryCell::performAction(const std::string& action, const std::shared_ptr<UIResponder>& sender) {
  if (action == "handleShare:" && isSketch()) {
    // The action counts as handled even when the gallery is gone and nothing is shared.
    if (auto g = gallery()) g->shareSlots({slot_}, {nullptr, contentView()}, nullptr);
    return true;
  }
  if (action != "handleDuplicate:" || !isSketch()) return UICollectionViewCell::performAction(action, sender);
  // The library's context belongs to the main queue: the copy is made there
  // later, and its save reaches the grid as a change of the fetch.
  auto slot = slot_;
  dispatch_async(dispatch_get_main_queue(), [slot] { SketchSaveSlots::sharedSlots()->duplicateSlot(slot); });
  if (auto g = gallery()) {
    g->saveAndRefetch();
    g->resyncVisibleCells();
  }
  return true;
}
