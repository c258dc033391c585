// The document preview. Settings come from outside: a size or orientation
// that is missing, zero or not a number leaves the resolution line empty
// and the time-lapse without width, and no value read here is ever divided
// by or converted without a range check.
#include "documents/PreviewViewController.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>

#include "documents/IMSketchFileReader.h"
#include "documents/stats/SketchStats.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_formatters.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIFont.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIView.h"
#include "util/image.h"

namespace {

constexpr double kFirstMargin = 20;
constexpr double kMarginStep = 20;
constexpr double kLargestThumbnail = 512;
constexpr double kLineGap = 2.5;
constexpr double kTimeLapseGap = 10;
constexpr double kTextInset = 48;

// An integer setting within 32-bit range, truncated like the platform's
// intValue; nothing for Booleans, strings and other non-numbers.
std::optional<int64_t> settings_integer(const NSAny& value) {
  constexpr double kLimit = std::numeric_limits<int32_t>::max();
  if (value.isInteger()) {
    if (value.isUnsignedInteger()) {
      const uint64_t v = value.unsignedLongLongValue();
      return v <= uint64_t(kLimit) ? std::optional<int64_t>(int64_t(v)) : std::nullopt;
    }
    const int64_t v = value.integerValue();
    return std::abs(double(v)) <= kLimit ? std::optional<int64_t>(v) : std::nullopt;
  }
  if (value.isFloat()) {
    const double v = std::trunc(value.doubleValue());
    return std::isfinite(v) && std::abs(v) <= kLimit ? std::optional<int64_t>(int64_t(v)) : std::nullopt;
  }
  return std::nullopt;
}

// A canvas edge: a whole number of at least one pixel; 0 when unusable.
int64_t settings_edge(const NSAny& value) {
  const auto edge = settings_integer(value);
  return edge && *edge >= 1 ? *edge : 0;
}

std::shared_ptr<UIImage> logo_image() {
  return UIImage::imageWithContentsOfFile(NSBundle::mainBundle()->pathForResource("InkmoorLogo", "png"));
}

}  // namespace

PreviewViewController::PreviewViewController()
    : imageView_(UIImageView::make()),
      titleLabel_(UILabel::make()),
      resolutionLabel_(UILabel::make()),
      sizeLabel_(UILabel::make()),
      wips_(UIImageView::make()) {}

void PreviewViewController::viewDidLoad() {
  auto root = view();
  // The previewing system runs from version 13, where the background
  // follows the system's (the light appearance here).
  if (UIDevice::currentDevice()->systemVersionValue() >= 13) root->setBackgroundColor(UIColor::whiteColor());
  imageView_->setContentMode(UIViewContentModeScaleAspectFit);
  wips_->setContentMode(UIViewContentModeScaleToFill);
  titleLabel_->setFont(UIFont::boldSystemFontOfSize(18));
  resolutionLabel_->setFont(UIFont::systemFontOfSize(16));
  sizeLabel_->setFont(UIFont::systemFontOfSize(16));
  for (const std::shared_ptr<UIView>& v : {std::static_pointer_cast<UIView>(imageView_),
                                           std::static_pointer_cast<UIView>(wips_),
                                           std::static_pointer_cast<UIView>(titleLabel_),
                                           std::static_pointer_cast<UIView>(resolutionLabel_),
                                           std::static_pointer_cast<UIView>(sizeLabel_)})
    root->addSubview(v);
}

void PreviewViewController::showLogo() { imageView_->setImage(logo_image()); }

bool PreviewViewController::applySettings(const NSAny& settings) {
  if (!settings.isDictionary()) return false;
  const int64_t width = settings_edge(settings["Width"]);
  const int64_t height = settings_edge(settings["Height"]);
  setSketchWidth(double(width));
  setSketchHeight(double(height));
  bool known = width > 0 && height > 0;
  int64_t shownWidth = width, shownHeight = height;
  const NSAny orientation = settings["Orientation"];
  if (!orientation.isNil()) {
    const auto code = settings_integer(orientation);
    known = known && code.has_value();
    const int degrees = code ? orientation_code_value(int(*code)) : 0;
    if (degrees < 0 || (degrees != 0 && degrees != 180)) std::swap(shownWidth, shownHeight);
  }
  const NSAny title = settings["Title"];
  titleLabel_->setText(title.isString() ? title.stringValue() : "");
  char text[48] = "";
  if (known) std::snprintf(text, sizeof text, "%lld x %lld", (long long)shownWidth, (long long)shownHeight);
  resolutionLabel_->setText(text);
  return true;
}

void PreviewViewController::preparePreviewOfFileAtURL(const std::string& url, Completion handler) {
  loadViewIfNeeded();
  const auto reader = IMSketchFileReader::load(url);
  const NSAny settings = reader ? reader->readSettings() : NSAny();
  const auto thumbnail = reader ? UIImage::imageWithData(reader->readThumbnail()) : nullptr;
  if (!thumbnail || !applySettings(settings)) {
    showLogo();
    if (handler) handler(nullptr);
    return;
  }
  const NSData statsData = reader->readStats();
  if (statsData.isData()) {
    auto stats = std::make_shared<SketchStats>();
    stats->loadFromData(statsData.bytes());  // a failed digest still leaves the snapshots
    if (stats->snapshotCount() > 0) stats->snapshotGetAnimatedImage(wips_);
  }
  imageView_->setImage(thumbnail);
  const uint64_t size = reader->getSize();
  sizeLabel_->setText(NSByteCountFormatter::stringFromByteCount(
      int64_t(std::min<uint64_t>(size, uint64_t(std::numeric_limits<int64_t>::max()))),
      NSByteCountFormatterCountStyleFile));
  view()->setNeedsLayout();
  if (handler) handler(nullptr);
}

void PreviewViewController::viewDidLayoutSubviews() {
  const CGSize bounds = view()->bounds().size;
  if (!std::isfinite(bounds.width) || !std::isfinite(bounds.height)) return;
  titleLabel_->sizeToFit();
  resolutionLabel_->sizeToFit();
  sizeLabel_->sizeToFit();
  // Each step takes 40 points off the thumbnail's width, so this ends.
  double margin = kFirstMargin;
  for (;;) {
    layoutWithMargin(margin);
    const CGSize thumb = imageView_->frame().size;
    if (!(thumb.width > kLargestThumbnail && thumb.height > kLargestThumbnail)) break;
    margin += kMarginStep;
  }
  margin_ = margin;
}

void PreviewViewController::layoutWithMargin(double m) {
  const CGSize b = view()->bounds().size;
  const CGSize title = titleLabel_->bounds().size;
  const CGSize resolution = resolutionLabel_->bounds().size;
  const CGSize size = sizeLabel_->bounds().size;
  const double widest = std::max({title.width, resolution.width, size.width});
  const double tw = std::max(0.0, std::min(widest, b.width - 2 * m - kTextInset));
  const double th = title.height + resolution.height + size.height + 2 * kLineGap;
  // As tall as the text and in the canvas's proportions; none without them.
  const double lw = sketchWidth() > 0 && sketchHeight() > 0 ? sketchWidth() * th / sketchHeight() : 0;
  const double x = std::trunc(b.width - (tw + lw + kTimeLapseGap)) / 2;
  const double y = b.height - m - th;
  wips_->setFrame(CGRectMake(x, y, lw, th));
  const double textX = x + lw + kTimeLapseGap;
  titleLabel_->setFrame(CGRectMake(textX, y, tw, title.height));
  const double resolutionY = y + title.height + kLineGap;
  resolutionLabel_->setFrame(CGRectMake(textX, resolutionY, tw, resolution.height));
  sizeLabel_->setFrame(CGRectMake(textX, resolutionY + resolution.height + kLineGap, tw, size.height));
  imageView_->setFrame(CGRectMake(m, m, std::max(0.0, b.width - 2 * m), std::max(0.0, y - m - kTimeLapseGap)));
}
