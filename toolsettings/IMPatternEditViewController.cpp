/*
 * Runs an editing screen for one image file: it prepares the file as a pattern texture, shows it
 * in a live view and applies the toolbar's actions to it. viewDidLoad makes the texture first,
 * because the edit view is built from it, and then adds the bar buttons and the toolbar. The
 * action handlers change a piece of state and call updateResult, which derives the result afresh
 * and passes it to the view. Done reads that result back for the image block; Done and Cancel both
 * dismiss the screen.
 */
#include "toolsettings/IMPatternEditViewController.h"

#include <algorithm>

#include "gpu/gpu_metal.h"
#include "panels/IMButton.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/uikit/NSLayoutConstraint.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIControl.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIStackView.h"
#include "raster/IMGraphicsBuffer.h"
#include "raster/IMTexture.h"
#include "raster/im_cocoa_images.h"
#include "raster/im_raster_retain.h"
#include "toolsettings/IMPatternEditView.h"

namespace {

// Ties an attribute of a to the same attribute of b. The constant is added to b's value, so a
// negative one on the bottom edge lifts a upwards.
std::shared_ptr<NSLayoutConstraint> pin(const std::shared_ptr<UIView>& a, NSLayoutAttribute attribute,
                                        const std::shared_ptr<UIView>& b, CGFloat constant = 0) {
  return NSLayoutConstraint::constraintWithItem(a, attribute, NSLayoutRelationEqual, b, attribute, 1, constant);
}

// With no second item the multiplier has nothing to act on, and the attribute simply equals the
// constant.
std::shared_ptr<NSLayoutConstraint> fixed(const std::shared_ptr<UIView>& a, NSLayoutAttribute attribute,
                                          CGFloat constant) {
  return NSLayoutConstraint::constraintWithItem(a, attribute, NSLayoutRelationEqual, nullptr,
                                                NSLayoutAttributeNotAnAttribute, 1, constant);
}

}  // namespace

std::shared_ptr<IMPatternEditViewController> IMPatternEditViewController::initWithFilename(
    const std::string& filename) {
  return std::make_shared<IMPatternEditViewController>(filename);
}

// The grey of the file over white, passed through the preparation kernel
// with no adjustment and the flag that keeps the grey as it is: what the
// editor shows and hands back has the file's own polarity, so editing a
// texture twice never inverts it.
void IMPatternEditViewController::viewDidLoad() {
  UIViewController::viewDidLoad();
  im_raster_retain();  // the engine runs the pattern kernels
  // When the file gives no image texOriginal_ stays null, and that null is what the action
  // handlers test before doing anything.
  if (auto image = UIImage::imageWithContentsOfFile(filename_)) texOriginal_ = im_pattern_prep(image, false, 0, 0);
  addEditView();
  setTitle(NSLocalizedString("Edit Texture", ""));
  addBarButtons();
  addToolbar();
}

void IMPatternEditViewController::addEditView() {
  editView_ = IMPatternEditView::make(texOriginal_);
  auto root = view();
  // Left on, the autoresizing mask would be turned into constraints of its own that compete with
  // the four pins below.
  editView_->setTranslatesAutoresizingMaskIntoConstraints(false);
  // The view must be in the root's tree before the pins are activated, since constraints between
  // two views need a common ancestor.
  root->addSubview(editView_);
  NSLayoutConstraint::activateConstraints({pin(editView_, NSLayoutAttributeLeft, root),
                                           pin(editView_, NSLayoutAttributeRight, root),
                                           pin(editView_, NSLayoutAttributeTop, root),
                                           pin(editView_, NSLayoutAttributeBottom, root)});
}

void IMPatternEditViewController::addBarButtons() {
  // The controller's own navigation item keeps these closures, so a strong pointer in them would
  // form a cycle and keep the controller alive.
  std::weak_ptr<IMPatternEditViewController> weak =
      std::static_pointer_cast<IMPatternEditViewController>(sharedController());
  navigationItem().setLeftBarButtonItem(
      UIBarButtonItem::itemWithBarButtonSystemItem(UIBarButtonSystemItemCancel, [weak](UIBarButtonItem&) {
        if (auto self = weak.lock()) self->handleCancel();
      }));
  navigationItem().setRightBarButtonItem(
      UIBarButtonItem::itemWithBarButtonSystemItem(UIBarButtonSystemItemDone, [weak](UIBarButtonItem&) {
        if (auto self = weak.lock()) self->handleDone();
      }));
}

// Four themed buttons in a black rounded strip, centred 15 points above
// the bottom; each button is its title's size plus 20 by 10.
void IMPatternEditViewController::addToolbar() {
  using Action = void (IMPatternEditViewController::*)();
  // Each pair holds a title, which is also the localization key, and the handler to call. The
  // order here is the order on screen and in buttons_.
  const std::pair<const char*, Action> actions[] = {
      {"Make Seamless", &IMPatternEditViewController::handleMakeSeamless},
      {"Flip X", &IMPatternEditViewController::handleFlipX},
      {"Flip Y", &IMPatternEditViewController::handleFlipY},
      {"Equalize", &IMPatternEditViewController::handleEqualize}};
  toolbar_ = std::make_shared<UIStackView>();
  toolbar_->setAxis(UILayoutConstraintAxisHorizontal);
  toolbar_->setSpacing(10);
  toolbar_->setLayoutMargins(UIEdgeInsetsMake(10, 10, 10, 10));
  toolbar_->setLayoutMarginsRelativeArrangement(true);
  toolbar_->setBackgroundColor(UIColor::blackColor());
  toolbar_->layer()->setCornerRadius(10);
  std::weak_ptr<IMPatternEditViewController> weak =
      std::static_pointer_cast<IMPatternEditViewController>(sharedController());
  std::vector<std::shared_ptr<NSLayoutConstraint>> constraints;
  // Starts with one margin; each button then adds its padded width and 10 for the gap or margin
  // after it. Titles of 100, 40, 40 and 60 give 10 + 130 + 70 + 70 + 90 = 370, which is the padded
  // buttons (320), three gaps (30) and two margins (20).
  CGFloat stripWidth = 10, stripHeight = 0;
  for (const auto& [title, action] : actions) {
    auto button = IMButton::make();
    button->setTitle(NSLocalizedString(title, ""), UIControlStateNormal);
    // The closure outlives the local actions array, so it takes its own copy of the member pointer
    // and holds the controller weakly.
    button->addTarget(
        sharedController(),
        [weak, action = action](UIControl&, const std::shared_ptr<UIEvent>&) {
          if (auto self = weak.lock()) (self.get()->*action)();
        },
        UIControlEventTouchUpInside);
    // Measured after the title is set. The size becomes fixed constraints below, so a title
    // changed later would not resize the button or the strip.
    button->sizeToFit();
    const CGSize size = button->bounds().size;
    button->setTranslatesAutoresizingMaskIntoConstraints(false);
    constraints.push_back(fixed(button, NSLayoutAttributeWidth, size.width + 20));
    constraints.push_back(fixed(button, NSLayoutAttributeHeight, size.height + 10));
    stripWidth += size.width + 20 + 10;
    // The tallest button decides: a title 17 high gives 17 + 10 padding + 20 margins = 47.
    stripHeight = std::max(stripHeight, size.height + 10 + 20);
    toolbar_->addArrangedSubview(button);
    buttons_.push_back(button);
  }
  auto root = view();
  toolbar_->setTranslatesAutoresizingMaskIntoConstraints(false);
  root->addSubview(toolbar_);
  // The strip is as large as its buttons, their spacing and its margins.
  constraints.push_back(fixed(toolbar_, NSLayoutAttributeWidth, stripWidth));
  constraints.push_back(fixed(toolbar_, NSLayoutAttributeHeight, stripHeight));
  constraints.push_back(pin(toolbar_, NSLayoutAttributeCenterX, root));
  constraints.push_back(pin(toolbar_, NSLayoutAttributeBottom, root, -15));
  NSLayoutConstraint::activateConstraints(constraints);
}

// Starts again from the seamless texture, or the prepared one, on each call, so edits do not pile
// up on an earlier result. Equalizing comes before mirroring, and a second tap on the same flip
// returns to the unmirrored pattern.
void IMPatternEditViewController::updateResult() {
  texResult_ = texSeamless_ ? texSeamless_ : texOriginal_;
  if (!texResult_) return;
  if (equalize_) texResult_ = im_pattern_equalize(texResult_);
  // Bit 1 mirrors X and bit 2 mirrors Y, so both flips together pass 3. With neither set the pass
  // is skipped.
  if (flipX_ || flipY_) texResult_ = im_pattern_flip(texResult_, (flipX_ ? 1u : 0u) | (flipY_ ? 2u : 0u));
  editView_->setTexture(texResult_);
}

// Always from the prepared original: each tap is a new seamless version
// (a new random offset), never a seamless version of the last one.
void IMPatternEditViewController::handleMakeSeamless() {
  if (!texOriginal_) return;
  // Flips already chosen stay in force, as updateResult applies them to the new seamless texture.
  texSeamless_ = im_pattern_make_seamless(texOriginal_);
  updateResult();
}

void IMPatternEditViewController::handleFlipX() {
  if (!texOriginal_) return;
  flipX_ = !flipX_;
  updateResult();
}

void IMPatternEditViewController::handleFlipY() {
  if (!texOriginal_) return;
  flipY_ = !flipY_;
  updateResult();
}

void IMPatternEditViewController::handleEqualize() {
  if (!texOriginal_) return;
  // Raised for this one call only. Equalize followed by Flip X therefore shows a mirrored pattern
  // that is no longer equalized, because the flip rebuilds it with the flag down.
  equalize_ = true;
  updateResult();
  equalize_ = false;
}

void IMPatternEditViewController::handleCancel() { dismissViewControllerAnimated(true); }

// The result is copied into a grey buffer by one blit and read back once
// the copy is done (toImage waits for it).
void IMPatternEditViewController::handleDone() {
  // Before the first successful action texResult_ is null, and Done then just closes without
  // calling the block.
  if (texResult_ && imageBlock_) {
    auto buffer = std::make_shared<IMGraphicsBuffer>(texResult_->size(), IMGraphicsBufferOptionSingleChannel);
    gpu_cmdbuf cmds = gpu_cmdbuf_begin("texture edit result");
    gpu_encoder blit = gpu_blit_begin(cmds);
    gpu_blit(blit, texResult_->gpuTexture(), buffer->gpuTexture());
    gpu_blit_end(blit);
    gpu_destroy_encoder(blit);
    // The buffer has to learn which command buffer writes to it while that is still at hand,
    // before the commit and the destroy.
    buffer->gpuAccessedWith(cmds);
    gpu_cmdbuf_commit(cmds);
    gpu_destroy_cmdbuf(cmds);
    // A local copy keeps the function alive while it runs, even if the callee replaces the
    // controller's block. The host receives the image before the dismissal starts.
    auto block = imageBlock_;
    block(buffer->toImage());
  }
  dismissViewControllerAnimated(true);
}
