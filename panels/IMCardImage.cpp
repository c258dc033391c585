// Image card: the three kinds of source, the remote load and its guard,
// and the scaled placement.
#include "panels/IMCardImage.h"

#include <cmath>
#include <mutex>

#include "panels/IMDeck.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/net/ImageDownloadCache.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIImageView.h"
#include "util/image.h"
#include "util/json_get.h"
#include "util/network_caches.h"
#include "util/paths.h"

namespace {

// Turns the card's source into an image view, from a remote address, a bundled image or an image
// object in the scope. Each update evaluates the source and picks the path: remote images load
// into the existing view through the shared cache, while local ones get a new view.
// currentImageUrl_ holds the remote address now wanted; it stops repeated loads and lets late
// results be dropped.
UIViewContentMode contentModeNamed(const std::string& name) {
  if (name == "aspectfill") return UIViewContentModeScaleAspectFill;
  if (name == "scale") return UIViewContentModeScaleToFill;
  if (name == "center") return UIViewContentModeCenter;
  return UIViewContentModeScaleAspectFit;
}

// Covers "https" too, and a bundled image whose name starts with "http" is never looked up in the
// bundle.
bool isRemote(const std::string& src) { return src.rfind("http", 0) == 0; }

}  // namespace

// Creates the shared cache on first use, unless one has already been set.
std::shared_ptr<ImageDownloadCache> IMCardImage::imageCache() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (ImageDownloadCache::shared()) return;
    ImageDownloadCache::setShared(
        std::make_shared<ImageDownloadCache>(caches_directory_path() + kImageCacheFolderName));
  });
  return ImageDownloadCache::shared();
}

// Looks for the name split at its last dot, then with "@2x", then as it is, both as png; the first
// path found stays. "star.png" is first sought as "star" of type "png", "star" as "star@2x" and
// then "star". A leading dot does not count as a split.
std::shared_ptr<UIImage> IMCardImage::resourceImage(const std::string& name) {
  if (name.empty()) return nullptr;
  auto bundle = NSBundle::mainBundle();
  size_t dot = name.rfind('.');
  std::string path = dot != std::string::npos && dot > 0 ? bundle->pathForResource(name.substr(0, dot), name.substr(dot + 1))
                                                         : "";
  for (const char* suffix : {"@2x", ""}) {
    if (path.empty()) path = bundle->pathForResource(name + suffix, "png");
  }
  return path.empty() ? nullptr : UIImage::imageWithContentsOfFile(path);
}

IMCardImage::~IMCardImage() {
  if (imageView_) {
    // Asks for the shared cache directly, so that none is created just to cancel a load.
    if (auto cache = ImageDownloadCache::shared()) cache->cancelLoad(imageView_.get());
  }
}

void IMCardImage::initWithJson(const NSAny& node, const std::shared_ptr<IMDeck>& deck) {
  IMCard::initWithJson(node, deck);
  if (!deck) return;
  src_ = json_get_string(node, "src", "");
  hidden_ = json_get_string(node, "hidden", "");
  NSAny color = json_get_string(node, "color", nullptr);
  if (!color.isNil()) color_ = IMDeck::colorFromCSS(color);
  contentMode_ = contentModeNamed(json_get_string(node, "content-mode", "aspectfit"));
  float scale = json_get_float(node, "scale", 1);
  // A scale that is not finite, negative or above 100 counts as 1; 0 is allowed and gives an empty
  // frame.
  scale_ = std::isfinite(scale) && scale >= 0 && scale <= 100 ? scale : 1;
  if (IMDeck::isExpression(src_) || IMDeck::isExpression(hidden_)) {
    deck->bindCard(std::static_pointer_cast<IMCard>(sharedView()));
  }
  update();
}

void IMCardImage::update() {
  IMCard::update();
  auto deck = this->deck();
  if (!deck) return;
  // No "src" at all shows nothing (an expression giving "" names no image).
  NSAny src = src_.empty() ? NSAny() : deck->evaluate(src_);
  if (src.isString() && isRemote(src.string())) {
    showRemote(src.string());
  } else if (src.isString()) {
    // Forgetting the address makes a late remote result fail its check, and lets the same address
    // load again later.
    currentImageUrl_.reset();
    showImage(tinted(resourceImage(src.string())));
  } else if (auto image = src.objectAs<UIImage>()) {
    currentImageUrl_.reset();
    showImage(image);
  }
  // Comes after the source is shown, because showImage replaces the view and the new one has to be
  // hidden too.
  if (imageView_) imageView_->setHidden(!hidden_.empty() && deck->evaluateBool(hidden_, false));
}

void IMCardImage::showRemote(const std::string& url) {
  if (!imageView_) makeImageView();
  if (currentImageUrl_ == url) return;
  // Set before the load starts, so the check in the callback also passes if the image is delivered
  // at once.
  currentImageUrl_ = url;
  auto cache = imageCache();
  if (!cache) return;
  // Weak references keep a pending load from holding the card or its view alive.
  std::weak_ptr<IMCardImage> weak = std::static_pointer_cast<IMCardImage>(sharedView());
  std::weak_ptr<UIImageView> target = imageView_;
  cache->loadImage(imageView_, url,
                   [weak, target](const std::shared_ptr<UIImage>& image, ImageCacheType, const std::string& loaded) {
                     auto card = weak.lock();
                     auto view = target.lock();
                     // Only the address the card shows now, into the view it shows it in.
                     if (!card || !image || !view || card->imageView_ != view || card->currentImageUrl_ != loaded) {
                       return;
                     }
                     view->setImage(card->tinted(image));
                   });
}

// Starts with a new view, which also cancels any load still aimed at the old one. A null image
// leaves an empty view.
void IMCardImage::showImage(const std::shared_ptr<UIImage>& image) {
  dropImageView();
  makeImageView();
  imageView_->setImage(image);
}

void IMCardImage::makeImageView() {
  imageView_ = UIImageView::make(bounds());
  imageView_->setContentMode(contentMode_);
  addSubview(imageView_);
  setOptions(imageView_, {.excluded = true});
  setNeedsLayout();
}

void IMCardImage::dropImageView() {
  if (!imageView_) return;
  if (auto cache = ImageDownloadCache::shared()) cache->cancelLoad(imageView_.get());
  imageView_->removeFromSuperview();
  imageView_ = nullptr;
}

// Null stays null, and without a colour the image comes back as it is.
std::shared_ptr<UIImage> IMCardImage::tinted(const std::shared_ptr<UIImage>& image) const {
  return image && color_ ? image_tinted_with_color(image, color_) : image;
}

void IMCardImage::layoutSubviews() {
  IMCard::layoutSubviews();
  if (!imageView_) return;
  CGRect b = bounds();
  // Scales about the centre: bounds of 100 by 80 at 0.5 give a 50 by 40 frame at (25, 20).
  if (scale_ != 1) {
    CGSize s = CGSizeMake(b.size.width * scale_, b.size.height * scale_);
    b = CGRectMake(CGRectGetMidX(b) - s.width / 2, CGRectGetMidY(b) - s.height / 2, s.width, s.height);
  }
  imageView_->setFrame(b);
}

void IMCardImage::dumpInto(NSAny& entry) const {
  // The remote address in use comes first, then a source that is plain text. An expression that
  // gave a local image writes nothing.
  if (currentImageUrl_) entry.setObject(*currentImageUrl_, "src");
  else if (!src_.empty() && !IMDeck::isExpression(src_)) entry.setObject(src_, "src");
}
