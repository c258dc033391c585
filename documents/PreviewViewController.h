#pragma once
// The preview of a drawing document that the file browser shows without
// opening the application: the thumbnail large at the top and, along the
// bottom, the animated time-lapse beside three lines (title, resolution,
// size). It only reads the document. Anything it cannot show becomes the
// logo; the preview always completes, once and without an error.
//
//   auto preview = PreviewViewController::make();
//   preview->view()->setFrame(CGRectMake(0, 0, 1024, 768));
//   preview->preparePreviewOfFileAtURL(path, [](const NSErrorPtr&) {});
//   preview->view()->layoutIfNeeded();
//
// Layout: the text block is centred along the bottom; the margin around the
// thumbnail grows by 20 points until the thumbnail fits 512 points in at
// least one direction.
#include <memory>
#include <string>

#include "platform/uikit/QLPreviewingController.h"
#include "platform/uikit/UIViewController.h"

class NSAny;
class UIImageView;
class UILabel;

class PreviewViewController : public UIViewController, public QLPreviewingController {
 public:
  static constexpr double kDefaultSketchWidth = 768;
  static constexpr double kDefaultSketchHeight = 1024;

  PreviewViewController();
  static std::shared_ptr<PreviewViewController> make() { return std::make_shared<PreviewViewController>(); }
  std::string className() const override { return "PreviewViewController"; }

  // Fills the views from the document at `url` (a path) and asks for a new
  // layout; calls `handler` once, always without an error, before returning.
  void preparePreviewOfFileAtURL(const std::string& url, Completion handler) override;

  void viewDidLoad() override;
  void viewDidLayoutSubviews() override;

  const std::shared_ptr<UIImageView>& imageView() const { return imageView_; }
  const std::shared_ptr<UILabel>& titleLabel() const { return titleLabel_; }
  const std::shared_ptr<UILabel>& resolutionLabel() const { return resolutionLabel_; }
  const std::shared_ptr<UILabel>& sizeLabel() const { return sizeLabel_; }
  const std::shared_ptr<UIImageView>& wips() const { return wips_; }

  // The canvas size that gives the time-lapse its proportions; 0 when the
  // document's size is unusable (the time-lapse then has no width).
  virtual double sketchWidth() const { return sketchWidth_; }
  virtual void setSketchWidth(double width) { sketchWidth_ = width; }
  virtual double sketchHeight() const { return sketchHeight_; }
  virtual void setSketchHeight(double height) { sketchHeight_ = height; }

  // The margin the last layout settled on.
  double margin() const { return margin_; }

 private:
  void showLogo();
  // Settings to texts and proportions; false when they are not a dictionary.
  bool applySettings(const NSAny& settings);
  void layoutWithMargin(double margin);

  std::shared_ptr<UIImageView> imageView_;
  std::shared_ptr<UILabel> titleLabel_, resolutionLabel_, sizeLabel_;
  std::shared_ptr<UIImageView> wips_;
  double sketchWidth_ = kDefaultSketchWidth;
  double sketchHeight_ = kDefaultSketchHeight;
  double margin_ = 0;
};
