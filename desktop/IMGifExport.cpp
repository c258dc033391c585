// The GIF page: frames from the layers or the history, the preview that
// animates them, and the file written by the GIF writer on Done. A page
// with no frame refuses Done with an alert instead of writing an empty GIF.
#include "desktop/IMGifExport.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "canvas/SketchView.h"
#include "documents/Util.h"
#include "documents/stats/SketchStats.h"
#include "panels/ActivityView.h"
#include "panels/IMAlertController.h"
#include "panels/IMDeck.h"
#include "panels/IMDeckController.h"
#include "panels/IMStyle.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIGraphics.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UINavigationBar.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIWindow.h"
#include "raster/IMLayer.h"
#include "util/image.h"
#include "util/paths.h"

namespace {

struct GifOption {
  const char* key;
  const char* defaultsKey;
  int64_t value;
};
constexpr GifOption kGifOptions[] = {{"source", "gif-source", 1}, {"fps", "gif-fps", 2}, {"loop", "gif-loop", 1}};

UIImageRef gif_composite(const UIImageRef& backdrop, const UIImageRef& layer) {
  const CGSize size = backdrop->size();
  UIGraphicsBeginImageContextWithOptions(size, false, backdrop->scale());
  backdrop->drawInRect(CGRectMake(0, 0, size.width, size.height));
  layer->drawInRect(CGRectMake(0, 0, size.width, size.height));
  UIImageRef out = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return out;
}

}  // namespace

std::shared_ptr<IMGifExport> IMGifExport::make(const std::shared_ptr<SketchView>& canvas) {
  auto page = std::make_shared<IMGifExport>();
  page->canvas_ = canvas;
  page->degrees_ = canvas ? float(orientation_code_value(canvas->currentOrientation())) : 0;
  page->scope_ = NSAny::dictionary();
  auto defaults = NSUserDefaults::standardUserDefaults();
  for (const GifOption& o : kGifOptions) {
    int64_t value = o.value;
    if (!defaults->objectForKey(o.defaultsKey).isNil()) value = defaults->integerForKey(o.defaultsKey);
    if (std::string(o.key) == "fps") value = std::max<int64_t>(value, 0);
    page->scope_.setObject(NSAny::integer(value), o.key);
  }
  // The preview sits in a 250 x 250 holder, so the page keeps that size
  // whatever the frames' size.
  auto holder = UIView::make(CGRectMake(0, 0, 250, 250));
  page->preview_ = UIImageView::make(holder->bounds());
  page->preview_->setContentMode(UIViewContentModeScaleAspectFit);
  page->preview_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  holder->addSubview(page->preview_);
  page->scope_.setObject(NSAny::object(holder), "image");
  return page;
}

double IMGifExport::frameRate(int64_t fps) { return fps > 0 ? double(fps) * 5 : 1; }

int64_t IMGifExport::option(const char* key) const {
  const NSAny value = scope_.objectForKey(key);
  return value.isNumber() ? value.integerValue() : 0;
}

IMGifExport::Frames IMGifExport::framesFromLayers(SketchView& canvas, float degrees) {
  CGSize size = canvas.getCanvasSize();
  const double longer = std::max(size.width, size.height);
  if (longer > kMaxLayerSide) {
    const double scale = kMaxLayerSide / longer;
    size = CGSizeMake(std::floor(size.width * scale), std::floor(size.height * scale));
  }
  Frames frames;
  UIImageRef backdrop;
  for (uint32_t i = 0; i < canvas.layerCount(); ++i) {
    auto layer = canvas.getLayer(i);
    if (!layer || layer->isEmpty()) continue;
    UIImageRef image = image_rotated_by_degrees(layer->createImageWithSize(size, false, false), degrees);
    if (!image) continue;
    if (i == 0) {
      backdrop = image;
      continue;
    }
    frames.push_back(backdrop ? gif_composite(backdrop, image) : image);
  }
  return frames;
}

IMGifExport::Frames IMGifExport::framesFromHistory(SketchView& canvas, float degrees) {
  Frames frames;
  const auto& stats = canvas.getSketchStats();
  if (!stats) return frames;
  const CGSize display = stats->snapshotDisplaySize();
  const CGFloat w = std::round(display.width), h = std::round(display.height);
  for (size_t i = 0; i < stats->snapshotCount(); ++i) {
    UIImageRef snapshot = stats->snapShotImage(i);
    if (!snapshot) continue;
    if (w > 0 && h > 0) snapshot = image_scaled_to_size(snapshot, w, h);
    if (auto turned = image_rotated_by_degrees(snapshot, degrees)) frames.push_back(turned);
  }
  return frames;
}

void IMGifExport::appendLoopBack(Frames& frames, int64_t loop) {
  if (loop != 2 || frames.size() < 2) return;
  for (size_t i = frames.size(); i-- > 1;) frames.push_back(frames[i]);
}

void IMGifExport::buildFrames() {
  auto canvas = canvas_.lock();
  Frames frames;
  if (canvas) frames = option("source") == 0 ? framesFromLayers(*canvas, degrees_) : framesFromHistory(*canvas, degrees_);
  appendLoopBack(frames, option("loop"));
  preview_->stopAnimating();
  preview_->setImage(frames.empty() ? nullptr : frames.back());
  preview_->setAnimationImages(std::move(frames));
  restartPreview();
}

void IMGifExport::restartPreview() {
  preview_->stopAnimating();
  const size_t count = preview_->animationImages().size();
  preview_->setAnimationDuration(double(count) / frameRate(option("fps")));
  if (count) preview_->startAnimating();
}

void IMGifExport::present(const std::shared_ptr<UIViewController>& from, Completion completion) {
  completion_ = std::move(completion);
  buildFrames();
  auto page = IMDeckController::initWithLayout("PageGifExport.json", scope_, IMDeckOptionCancelButton | IMDeckOptionDoneButton);
  page_ = page;
  auto deck = page->deck();
  deck->digest();
  std::weak_ptr<IMGifExport> weak = weak_from_this();
  deck->setChangeBlock([weak](const std::string& key) {
    auto self = weak.lock();
    if (!self) return;
    if (key == "fps") return self->restartPreview();
    if (key == "source" || key == "loop") self->buildFrames();
  });
  // The page holds this export through its blocks while it lives.
  auto self = shared_from_this();
  page->setCancelBlock([self] { self->cancel(); });
  page->setDoneBlock([self] { self->done(); });
  page->setTitle(NSLocalizedString("Animated Gif Export", ""));
  auto nav = UINavigationController::make(page);
  IMStyle::styleNavigationBar(*nav->navigationBar());
  nav->view()->setBackgroundColor(IMStyle::color("$body-bg"));
  nav->setModalPresentationStyle(UIModalPresentationFormSheet);
  // The sheet is the page's size plus its bar (the same on a tablet, where
  // the sheet's container follows the presented size).
  const CGSize desired = deck->desiredSize();
  nav->setPreferredContentSize(CGSizeMake(desired.width, desired.height + nav->navigationBar()->frame().size.height));
  if (from) from->presentViewController(nav, true);
}

void IMGifExport::cancel() {
  auto page = page_.lock();
  if (page && page->presentingViewController()) page->presentingViewController()->dismissViewControllerAnimated(true);
  finish(std::nullopt);
}

void IMGifExport::done() {
  auto canvas = canvas_.lock();
  Frames frames = preview_->animationImages();
  if (frames.empty()) {
    IMAlertController::alertWithTitle(NSLocalizedString("Error", ""),
                                      NSLocalizedString("There is nothing to animate: choose another source.", ""));
    return;
  }
  const std::string title = canvas ? canvas->title() : std::string();
  const std::string path = unique_file_path(temporary_directory_path() + sanitize_file_name(title) + ".gif");
  auto defaults = NSUserDefaults::standardUserDefaults();
  defaults->setInteger(option("loop"), "gif-loop");
  defaults->setInteger(option("fps"), "gif-fps");
  defaults->setInteger(option("source"), "gif-source");
  auto page = page_.lock();
  if (page && page->presentingViewController()) page->presentingViewController()->dismissViewControllerAnimated(true);
  auto app = UIApplication::sharedApplication();
  ActivityView::showActivityForView(app ? app->keyWindow() : nullptr, NSLocalizedString("Exporting...", ""), true);
  ActivityView::rotateToOrientation();
  auto self = shared_from_this();
  Util::writeAnimateGif(
      std::move(frames), int(frameRate(option("fps"))), option("loop") != 0, path,
      [](float progress) { ActivityView::setProgress(progress); },
      [self, path](bool written) {
        ActivityView::removeViewAnimated(true);
        if (written) return self->finish(path);
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        IMAlertController::alertWithTitle(NSLocalizedString("Error", ""),
                                          NSLocalizedString("The animated GIF could not be written.", ""));
        self->finish(std::nullopt);
      });
}

void IMGifExport::finish(std::optional<std::string> path) {
  auto completion = std::move(completion_);
  completion_ = nullptr;
  if (completion) completion(std::move(path));
}
