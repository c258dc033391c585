// The preset grid cell: a grid item shows its shape thumbnail only; a list
// row with a preview shows name, shape and preview side by side; the "Add"
// item shows its label. The star corner is a small view of its own, made
// when the star comes and dropped when it goes.
#include "toolsettings/IMPresetCollectionCell.h"

#include <algorithm>

#include "panels/IMStyle.h"
#include "platform/cg/cg_context.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIGraphics.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UILongPressGestureRecognizer.h"
#include "toolsettings/ToolPreset.h"
#include "util/UIColorAdditions.h"
#include "util/image.h"

namespace {

// One length serves as the view's side and as both legs of the triangle, so the shape always
// reaches the view's edges.
constexpr CGFloat kStarCornerSide = 18;

// The filled triangle (0, 0), (18, 0), (0, 18) in the cell's top-left corner.
class PresetStarCorner : public UIView {
 public:
  PresetStarCorner() : UIView(CGRectMake(0, 0, kStarCornerSide, kStarCornerSide)) {
    // Half of the square stays unpainted, so the view must not claim to be opaque.
    setOpaque(false);
    // Touches on the corner pass through to the cell beneath, which keeps selection and long press
    // working there.
    setUserInteractionEnabled(false);
  }
  std::string className() const override { return "PresetStarCorner"; }
  void setFill(std::shared_ptr<UIColor> fill) {
    fill_ = std::move(fill);
    setNeedsDisplay();
  }
  const std::shared_ptr<UIColor>& fill() const { return fill_; }
  bool drawsContent() const override { return true; }
  void drawRect(CGRect) override {
    CGContextRef c = UIGraphicsGetCurrentContext();
    // A new corner has no fill and draws nothing until updateColors gives it one.
    if (!c || !fill_) return;
    CGContextSetFillColorWithColor(c, fill_->CGColor());
    CGContextBeginPath(c);
    CGContextMoveToPoint(c, 0, 0);
    CGContextAddLineToPoint(c, kStarCornerSide, 0);
    CGContextAddLineToPoint(c, 0, kStarCornerSide);
    CGContextClosePath(c);
    CGContextFillPath(c);
  }

 private:
  std::shared_ptr<UIColor> fill_;
};

}  // namespace

IMPresetCollectionCell::IMPresetCollectionCell(CGRect frame) : UICollectionViewCell(kReuseIdentifier, frame) {
  preview_ = UIImageView::make(frame);
  shape_ = UIImageView::make(frame);
  label_ = UILabel::make(frame);
  label_->setTextAlignment(NSTextAlignmentCenter);
  label_->setNumberOfLines(2);
  IMStyle::styleLabel(*label_, 12);
  // The casts give the list a single element type. The label is added last and so lies above both
  // images.
  for (const std::shared_ptr<UIView>& view : {std::static_pointer_cast<UIView>(preview_),
                                              std::static_pointer_cast<UIView>(shape_),
                                              std::static_pointer_cast<UIView>(label_)})
    contentView()->addSubview(view);
  preview_->setContentMode(UIViewContentModeScaleAspectFit);
  shape_->setContentMode(UIViewContentModeScaleAspectFit);
  setBackgroundColor(IMStyle::color("$btn-default-bg"));
}

std::shared_ptr<IMPresetCollectionCell> IMPresetCollectionCell::make(CGRect frame) {
  auto cell = std::make_shared<IMPresetCollectionCell>(frame);
  std::weak_ptr<IMPresetCollectionCell> weak = cell;
  cell->addGestureRecognizer(std::make_shared<UILongPressGestureRecognizer>(cell, [weak](UIGestureRecognizer& g) {
    auto self = weak.lock();
    // Only the first state of the press counts, so holding or lifting the finger does not call the
    // block again.
    if (self && g.state() == UIGestureRecognizerStateBegan && self->longPressBlock_) self->longPressBlock_();
  }));
  return cell;
}

void IMPresetCollectionCell::setAddButton(bool add) {
  addButton_ = add;
  // The Add item carries no star. Turning the flag off again does not bring a dropped star back.
  if (add) setStarred(false);
  shape_->setHidden(add);
  preview_->setHidden(add);
  setNeedsLayout();
}

void IMPresetCollectionCell::setStarred(bool starred) {
  // Repeated calls with the same value stop here, so a second corner is never stacked on the
  // first.
  if (starred_ == starred) return;
  starred_ = starred;
  if (starred) {
    starCorner_ = std::make_shared<PresetStarCorner>();
    contentView()->addSubview(starCorner_);
    // The corner needs a colour at once, and which one depends on the current selection.
    updateColors();
  } else if (starCorner_) {
    starCorner_->removeFromSuperview();
    starCorner_ = nullptr;
  }
  setNeedsLayout();
}

void IMPresetCollectionCell::setSelected(bool selected) {
  // The base class goes first because the calls below read isSelected(). The recoloured images are
  // built before the views are switched to their highlighted state.
  UICollectionViewCell::setSelected(selected);
  updateColors();
  checkBuildHighlightImages();
  label_->setHighlighted(selected);
  shape_->setHighlighted(selected);
  preview_->setHighlighted(selected);
}

void IMPresetCollectionCell::updateColors() {
  setBackgroundColor(IMStyle::color(isSelected() ? "$accent" : "$btn-default-bg"));
  // The static cast holds because setStarred stores nothing but a PresetStarCorner here. The
  // corner's colour changes with the background, as an accent corner would vanish on the accent
  // background of a selected cell.
  if (auto corner = std::static_pointer_cast<PresetStarCorner>(starCorner_))
    corner->setFill(IMStyle::color(isSelected() ? "$btn-accent-color" : "$accent"));
}

void IMPresetCollectionCell::checkBuildHighlightImages() {
  if (!isSelected()) return;
  CGFloat r = 0, g = 0, b = 0, alpha = 1;
  IMStyle::color("$navbar-bg")->getRed(&r, &g, &b, &alpha);
  // The largest channel counts as the brightness: (0.1, 0.2, 0.5) gives 0.5 and passes as light,
  // while exactly 0.4 still counts as dark.
  const CGFloat bar = std::max({r, g, b});  // brightness
  const auto accent = IMStyle::color("$btn-accent-color");
  if (bar <= 0.4 || ToolPreset::thumbColor() == cssStringFromColor(*accent)) return;
  // An existing highlighted image is kept, so selecting the cell again costs nothing. New
  // thumbnails therefore need clearImages first, or the old highlighted copy would remain.
  for (const auto& view : {shape_, preview_})
    if (view->image() && !view->highlightedImage())
      view->setHighlightedImage(image_colorized_from_gray(view->image(), accent));
}

void IMPresetCollectionCell::layoutSubviews() {
  UICollectionViewCell::layoutSubviews();
  const CGRect b = contentView()->bounds();
  const CGFloat w = b.size.width, h = b.size.height;
  if (addButton_) {
    label_->setText("Add");
    IMStyle::styleLabel(*label_, 16);
    label_->setFrame(b);
    label_->setHidden(false);
  } else if (preview_->image()) {
    // The Add branch sets the font size to 16, so a cell that changes roles must get 12 back
    // before it is measured.
    IMStyle::styleLabel(*label_, 12);
    label_->sizeToFit();
    const CGFloat lh = label_->frame().size.height;
    // With w = 300, h = 40 and a label 14 high, the label spans 4 to 84 at y = 13, the shape 88 to
    // 128, and the preview runs from 132 for the remaining 168. In a cell narrower than 132 the
    // preview's width stops at 0 instead of going negative.
    label_->setFrame(CGRectMake(4, (h - lh) / 2, 2 * h, lh));
    shape_->setFrame(CGRectMake(2 * h + 8, 0, h, h));
    preview_->setFrame(CGRectMake(3 * h + 12, 0, std::max<CGFloat>(0, w - (3 * h + 12)), h));
    label_->setHidden(false);
    preview_->setHidden(false);
  } else {
    // Without a preview image the shape fills the cell. The preview is hidden here and shown again
    // by the list branch once it has an image.
    shape_->setFrame(b);
    label_->setHidden(true);
    preview_->setHidden(true);
  }
  // The shape can cover the whole cell, so the corner is kept on top of it.
  if (starCorner_) contentView()->bringSubviewToFront(starCorner_);
}

void IMPresetCollectionCell::clearImages() {
  for (const auto& view : {shape_, preview_}) {
    view->setImage(nullptr);
    view->setHighlightedImage(nullptr);
  }
}

void IMPresetCollectionCell::imagesUpdated() {
  checkBuildHighlightImages();
  shape_->setHighlighted(isSelected());
  preview_->setHighlighted(isSelected());
  // Layout chooses between grid item and list row by whether a preview image exists, so new images
  // can change the arrangement.
  setNeedsLayout();
}

void IMPresetCollectionCell::prepareForReuse() {
  UICollectionViewCell::prepareForReuse();
  shape_->setHighlighted(isSelected());
  preview_->setHighlighted(isSelected());
  // Emptied so that the previous preset's thumbnails do not show in the next one. This method
  // leaves the star, the Add flag, the label and the long press block as they were, so whoever
  // refills the cell must set them.
  clearImages();
}
