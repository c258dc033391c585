// The icon strip: boxes in a fill-equally stack pinned 5 points inside the
// strip (1 at the bottom, above the accent line), each with a long-press
// recognizer of duration 0, so a press begins at touch-down.
#include "panels/IMIconStrip.h"

#include "panels/IMDeck.h"
#include "panels/IMStyle.h"
#include "platform/base/im_log.h"
#include "platform/uikit/CALayer.h"
#include "platform/uikit/NSLayoutConstraint.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIFont.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UILongPressGestureRecognizer.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIStackView.h"
#include "util/image.h"

IMIconStrip::IMIconStrip(CGRect frame) : UIView(frame) {}

std::shared_ptr<IMIconStrip> IMIconStrip::init() {
  auto strip = std::make_shared<IMIconStrip>(CGRectMake(0, 0, 320, 24));
  strip->setUpStrip();
  return strip;
}

std::shared_ptr<IMIconStrip> IMIconStrip::initWithCoder(CGRect frame) {
  auto strip = std::make_shared<IMIconStrip>(frame);
  strip->setUpStrip();
  return strip;
}

// Each view is added to the strip before its constraints are activated, since both ends of a
// constraint need a common ancestor.
void IMIconStrip::setUpStrip() {
  stack_ = std::make_shared<UIStackView>();
  stack_->setTranslatesAutoresizingMaskIntoConstraints(false);
  addSubview(stack_);
  // In a strip 24 high this leaves the stack 24 - 5 - 1 = 18 points.
  NSLayoutConstraint::activateConstraints({
      stack_->leftAnchor()->constraintEqualToAnchor(leftAnchor(), 5),
      stack_->rightAnchor()->constraintEqualToAnchor(rightAnchor(), -5),
      stack_->topAnchor()->constraintEqualToAnchor(topAnchor(), 5),
      stack_->bottomAnchor()->constraintEqualToAnchor(bottomAnchor(), -1),
  });
  stack_->setAxis(UILayoutConstraintAxisHorizontal);
  stack_->setDistribution(UIStackViewDistributionFillEqually);
  stack_->setAlignment(UIStackViewAlignmentCenter);
  stack_->setSpacing(2);

  auto line = UIView::make();
  line->setBackgroundColor(IMStyle::color(kIMStyleAccent));
  line->setTranslatesAutoresizingMaskIntoConstraints(false);
  addSubview(line);
  // Dividing by the screen scale makes the line one pixel thick: half a point at scale 2.
  NSLayoutConstraint::activateConstraints({
      line->leftAnchor()->constraintEqualToAnchor(leftAnchor()),
      line->rightAnchor()->constraintEqualToAnchor(rightAnchor()),
      line->bottomAnchor()->constraintEqualToAnchor(bottomAnchor()),
      line->topAnchor()->constraintEqualToAnchor(bottomAnchor(), -1 / UIScreen::mainScreen()->scale()),
  });
}

// May be called before the tabs exist: a tab added later under this name is drawn selected. A name
// without a tab leaves them all unselected, and after an empty name the next tab added takes the
// selection.
void IMIconStrip::setSelected(const std::string& name) {
  selected_ = name;
  refreshSelection();
}

// Reports even when the first tab was already selected.
void IMIconStrip::selectFirst() {
  if (names_.empty()) return;
  setSelected(names_.front());
  if (updateBlock_) updateBlock_(selected_);
}

// Appends one entry to each of the parallel vectors, which share the index that the box carries as
// its tag. An early return between the appends, or a tab removed from one vector alone, would pair
// boxes with the wrong icons and names.
void IMIconStrip::addIconWithFile(const std::string& file, const std::string& labelText) {
  auto box = UIView::make();
  box->setBackgroundColor(IMStyle::color(kIMStyleBtnDefaultBg));
  box->layer()->setCornerRadius(5);
  // Rounds the top corners and leaves the bottom ones square, towards the accent line.
  box->layer()->setMaskedCorners(kCALayerMinXMinYCorner | kCALayerMaxXMinYCorner);

  auto image = UIImage::imageNamed(file);
  if (!image) im_log("IMIconStrip: no image named \"%s\"; the tab shows no icon", file.c_str());
  // Both tints are made once here, so a change of selection just swaps finished images.
  auto imageView = std::make_shared<UIImageView>(image_tinted_with_color(image, IMStyle::color(kIMStyleBtnDefaultColor)));
  box->addSubview(imageView);
  icons_.push_back(imageView->image());
  iconsSelected_.push_back(image_tinted_with_color(image, IMStyle::color(kIMStyleBtnAccentColor)));

  auto label = UILabel::make();
  label->setFont(UIFont::systemFontOfSize(12));
  label->setText(IMDeck::localizedString(labelText));
  label->setTextAlignment(NSTextAlignmentCenter);
  IMStyle::styleLabel(*label);
  labels_.push_back(label);
  box->addSubview(label);

  imageView->setTranslatesAutoresizingMaskIntoConstraints(false);
  label->setTranslatesAutoresizingMaskIntoConstraints(false);
  // The label is 2 points narrower than its box: 58 in a box of 60. The icon has a fixed height
  // and no width constraint, so its width follows from the image view itself.
  NSLayoutConstraint::activateConstraints({
      imageView->heightAnchor()->constraintEqualToConstant(22),
      imageView->centerXAnchor()->constraintEqualToAnchor(box->centerXAnchor()),
      imageView->topAnchor()->constraintEqualToAnchor(box->topAnchor(), 2),
      label->widthAnchor()->constraintEqualToAnchor(box->widthAnchor(), 1, -2),
      label->heightAnchor()->constraintEqualToConstant(16),
      label->centerXAnchor()->constraintEqualToAnchor(box->centerXAnchor()),
      label->bottomAnchor()->constraintEqualToAnchor(box->bottomAnchor(), -2),
  });

  stack_->addArrangedSubview(box);
  // Centre alignment does not stretch the box, so its height is tied to the stack's. This must
  // follow addArrangedSubview, which gives the two their common ancestor.
  box->heightAnchor()->constraintEqualToAnchor(stack_->heightAnchor())->setActive(true);
  // Taken before the box is appended, so the size is its index: 0 for the first tab.
  box->setTag(static_cast<long>(boxes_.size()));
  boxes_.push_back(box);
  // Keeps the text as passed in, not the localised one, so selected() and the update block give
  // the same name in any language.
  names_.push_back(labelText);
  images_.push_back(imageView);
  // A tab of the selected name is drawn selected from the start.
  if (selected_.empty()) selected_ = labelText;
  // Needs the appends above finished, as it reads the vectors by index for every box.
  refreshSelection();

  auto press = std::make_shared<UILongPressGestureRecognizer>(
      sharedView(), [this](UIGestureRecognizer& r) { handlePress(r); });
  press->setMinimumPressDuration(0);
  box->addGestureRecognizer(press);
}

void IMIconStrip::refreshSelection() {
  for (size_t i = 0; i < boxes_.size(); ++i) {
    // Compares names and not indexes, which is why tabs sharing a name light up together.
    bool on = names_[static_cast<size_t>(boxes_[i]->tag())] == selected_;
    boxes_[i]->setBackgroundColor(IMStyle::color(on ? kIMStyleAccent : kIMStyleBtnDefaultBg));
    images_[i]->setImage(on ? iconsSelected_[i] : icons_[i]);
    labels_[i]->setTextColor(IMStyle::color(on ? kIMStyleBtnAccentColor : kIMStyleTextColor));
  }
}

// Sets an absolute transform, not one multiplied onto the current, so repeated presses do not add
// up and a release returns to the exact original size. The animation block holds the image view
// itself.
void IMIconStrip::animateIcon(size_t index, bool pressed) {
  auto imageView = images_[index];
  CGAffineTransform t = pressed ? CGAffineTransformMakeScale(kPressScale, kPressScale) : CGAffineTransformIdentity;
  UIView::animateWithDuration(kPressDuration, [imageView, t] { imageView->setTransform(t); });
}

void IMIconStrip::handlePress(UIGestureRecognizer& recognizer) {
  auto box = recognizer.view();
  // Rejects a tag outside the vectors before it is used as an index. The negative test comes first
  // because the cast would turn -1 into a huge number.
  if (!box || box->tag() < 0 || static_cast<size_t>(box->tag()) >= boxes_.size()) return;
  auto i = static_cast<size_t>(box->tag());
  switch (recognizer.state()) {
    case UIGestureRecognizerStateBegan:
      animateIcon(i, true);
      break;
    case UIGestureRecognizerStateEnded:
      animateIcon(i, false);
      // The point is in the box's own coordinates, hence bounds and not frame. A finger that slid
      // off the tab ends here, with the icon already shrinking back and the selection unchanged.
      if (!CGRectContainsPoint(box->bounds(), recognizer.locationInView(box))) break;
      // The strip is redrawn before the block runs, so the block sees the new selection. Pressing
      // the tab already selected reports it again.
      setSelected(names_[i]);
      if (updateBlock_) updateBlock_(selected_);
      break;
    case UIGestureRecognizerStateCancelled:
    case UIGestureRecognizerStateFailed:
      // A press taken away from the tab selects nothing; its icon goes back.
      animateIcon(i, false);
      break;
    default:
      break;
  }
}
