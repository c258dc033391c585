// The three-way export of the canvas into the photo library. The sample
// images are drawn here: a disc on white for the opaque forms and on a
// checkerboard for the transparent one.
#include "gallery/ExportToPhotosViewController.h"

#include "canvas/SketchView.h"
#include "panels/ActivityView.h"
#include "panels/IMAlertController.h"
#include "platform/cg/cg_context.h"
#include "platform/dispatch/dispatch.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/uikit/CALayer.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIGraphics.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIPhotoLibrary.h"
#include "platform/uikit/UITapGestureRecognizer.h"
#include "util/UIColorAdditions.h"
#include "util/image.h"

namespace {

constexpr CGFloat kSample = 120;
constexpr uint32_t kHighlight = 0x0270ED;

std::shared_ptr<UIImage> sampleImage(bool transparent) {
  UIGraphicsBeginImageContextWithOptions(CGSizeMake(kSample, kSample), false, 1);
  CGContextRef ctx = UIGraphicsGetCurrentContext();
  const CGRect whole = CGRectMake(0, 0, kSample, kSample);
  if (transparent) {
    CGContextDrawImage(ctx, whole, checkerboard_image_create(uint32_t(kSample), uint32_t(kSample)));
  } else {
    CGContextSetFillColorWithColor(ctx, UIColor::whiteColor()->CGColor());
    CGContextFillRect(ctx, whole);
  }
  CGContextSetFillColorWithColor(ctx, color_from_rgb_hex(0xDC69A3)->CGColor());
  CGContextFillEllipseInRect(ctx, CGRectInset(whole, 20, 20));
  auto image = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return image;
}

std::shared_ptr<UIImageView> choice(const std::shared_ptr<UIView>& container, CGFloat x, bool transparent,
                                    const std::string& caption) {
  auto view = UIImageView::make(CGRectMake(x, 20, kSample, kSample));
  view->setImage(sampleImage(transparent));
  container->addSubview(view);
  auto label = UILabel::make(CGRectMake(x, 20 + kSample + 6, kSample, 20));
  label->setText(NSLocalizedString(caption, ""));
  label->setTextAlignment(NSTextAlignmentCenter);
  container->addSubview(label);
  return view;
}

}  // namespace

std::shared_ptr<ExportToPhotosViewController> ExportToPhotosViewController::initWithNibName(const std::string&,
                                                                                           const std::string&) {
  return std::make_shared<ExportToPhotosViewController>();
}

void ExportToPhotosViewController::loadView() {
  auto root = UIView::make(CGRectMake(0, 0, 460, 260));
  root->setBackgroundColor(UIColor::whiteColor());
  containerView_ = UIView::make(CGRectMake(0, 40, 460, 180));
  root->addSubview(containerView_);
  imageViewJPG_ = choice(containerView_, 20, false, "JPEG");
  imageViewPNG_ = choice(containerView_, 170, false, "PNG");
  imageViewPNGAlpha_ = choice(containerView_, 320, true, "PNG with transparency");
  cancelButton_ = UIButton::buttonWithType(UIButtonTypeSystem);
  cancelButton_->setTitle(NSLocalizedString("Cancel", ""), UIControlStateNormal);
  cancelButton_->setFrame(CGRectMake(10, 6, 80, 30));
  std::weak_ptr<UIResponder> weak = weak_from_this();
  cancelButton_->addTarget(
      cancelButton_,
      [weak](UIControl&, const std::shared_ptr<UIEvent>&) {
        if (auto self = std::dynamic_pointer_cast<ExportToPhotosViewController>(weak.lock())) self->cancelTapped();
      },
      UIControlEventTouchUpInside);
  root->addSubview(cancelButton_);
  setView(root);
}

void ExportToPhotosViewController::viewDidLoad() {
  std::weak_ptr<UIResponder> weak = weak_from_this();
  for (const auto& view : {imageViewJPG_, imageViewPNG_, imageViewPNGAlpha_}) {
    view->setUserInteractionEnabled(true);
    view->addGestureRecognizer(std::make_shared<UITapGestureRecognizer>(nullptr, [weak](UIGestureRecognizer& g) {
      if (auto self = std::dynamic_pointer_cast<ExportToPhotosViewController>(weak.lock())) self->imageViewTapped(g);
    }));
  }
}

void ExportToPhotosViewController::cancelTapped() { dismissViewControllerAnimated(true); }

void ExportToPhotosViewController::imageViewTapped(UIGestureRecognizer& recognizer) {
  auto tapped = std::dynamic_pointer_cast<UIImageView>(recognizer.view());
  if (!tapped) return;
  for (const auto& view : {imageViewJPG_, imageViewPNG_, imageViewPNGAlpha_}) view->layer()->setShadowOpacity(0);
  tapped->layer()->setShadowColor(color_from_rgb_hex(kHighlight)->CGColor());
  tapped->layer()->setShadowOffset(CGSizeMake(0, 0));
  tapped->layer()->setShadowOpacity(1.0f);
  tapped->layer()->setShadowRadius(8);
  cancelButton_->setEnabled(false);
  ActivityView::showActivityForView(view(), NSLocalizedString("Exporting...", ""), false);
  exportFrom(tapped);
}

void ExportToPhotosViewController::exportFrom(const std::shared_ptr<UIImageView>& tapped) {
  const bool jpeg = tapped == imageViewJPG_, transparent = tapped == imageViewPNGAlpha_;
  auto canvas = sketchView_;
  auto self = std::static_pointer_cast<ExportToPhotosViewController>(sharedController());
  dispatch_async(dispatch_get_global_queue(0, 0), [self, canvas, jpeg, transparent]() mutable {
    auto image = canvas ? canvas->getSaveImageAutoRotated(true, transparent) : nullptr;
    // The canvas goes back to the main thread, where its textures must go.
    dispatch_async(dispatch_get_main_queue(), [keep = std::move(canvas)] {});
    const NSAny data = !image ? NSAny() : jpeg ? UIImageJPEGRepresentation(image, 1.0) : UIImagePNGRepresentation(image);
    if (!data.isData()) {
      auto error = NSError::errorWithDomain("com.inkmoor", 1, "The drawing could not be encoded.");
      dispatch_async(dispatch_get_main_queue(), [self = std::move(self), error] { self->writerDidFinish(error); });
      return;
    }
    UIPhotoLibrary::sharedPhotoLibrary()->saveImageData(
        data.bytes(), jpeg ? "public.jpeg" : "public.png",
        [self](bool, const NSErrorPtr& error) { self->writerDidFinish(error); });
    // The screen too is let go on the main thread: its canvas's textures
    // must go there if this is the last hold on it.
    dispatch_async(dispatch_get_main_queue(), [keep = std::move(self)] {});
  });
}

void ExportToPhotosViewController::writerDidFinish(const NSErrorPtr& error) {
  cancelButton_->setEnabled(true);
  ActivityView::removeViewAnimated(true);
  if (!error) return dismissViewControllerAnimated(true);
  IMAlertController::alertWithTitle(NSLocalizedString("Error", ""), error->localizedDescription());
}
