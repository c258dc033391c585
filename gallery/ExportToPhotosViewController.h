#pragma once
// Saves the canvas into the photo library in one of three forms, chosen by
// tapping one of three sample images: JPEG at full quality, opaque PNG, or
// PNG with transparency. The picture is taken and encoded on a global
// queue; Cancel stays disabled until the library's writer has answered.
#include <memory>
#include <string>

#include "platform/foundation/ns_error.h"
#include "platform/uikit/UIViewController.h"

class SketchView;
class UIButton;
class UIGestureRecognizer;
class UIImageView;

class ExportToPhotosViewController : public UIViewController {
 public:
  // The view is built in code when it loads (the interface file's layout).
  static std::shared_ptr<ExportToPhotosViewController> initWithNibName(const std::string& nibName = "",
                                                                      const std::string& bundle = "");
  std::string className() const override { return "ExportToPhotosViewController"; }

  const std::shared_ptr<UIButton>& cancelButton() const { return cancelButton_; }
  const std::shared_ptr<UIView>& containerView() const { return containerView_; }
  const std::shared_ptr<UIImageView>& imageViewJPG() const { return imageViewJPG_; }
  const std::shared_ptr<UIImageView>& imageViewPNG() const { return imageViewPNG_; }
  const std::shared_ptr<UIImageView>& imageViewPNGAlpha() const { return imageViewPNGAlpha_; }
  std::shared_ptr<SketchView> sketchView() const { return sketchView_; }
  void setSketchView(std::shared_ptr<SketchView> view) { sketchView_ = std::move(view); }

  void loadView() override;
  void viewDidLoad() override;
  void cancelTapped();
  void imageViewTapped(UIGestureRecognizer& recognizer);
  bool shouldAutorotateToInterfaceOrientation(int) const { return true; }

 private:
  void exportFrom(const std::shared_ptr<UIImageView>& tapped);
  void writerDidFinish(const NSErrorPtr& error);

  std::shared_ptr<UIButton> cancelButton_;
  std::shared_ptr<UIView> containerView_;
  std::shared_ptr<UIImageView> imageViewJPG_;
  std::shared_ptr<UIImageView> imageViewPNG_;
  std::shared_ptr<UIImageView> imageViewPNGAlpha_;
  std::shared_ptr<SketchView> sketchView_;
};
