#include "platform/net/UIImageViewURL.h"

#include "platform/foundation/ns_url.h"
#include "platform/net/ImageDownloadCache.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIImageView.h"

void setImage(const std::shared_ptr<UIImageView>& imageView, const std::optional<std::string>& urlString,
              const std::shared_ptr<UIView>& layoutView) {
  if (!imageView) return;
  imageView->setAlpha(0);
  auto cache = ImageDownloadCache::shared();
  if (cache) cache->cancelLoad(imageView.get());  // an older address must not arrive later
  if (!urlString || urlString->empty()) return;
  std::weak_ptr<UIView> weakLayout = layoutView;
  std::weak_ptr<UIImageView> weakView = imageView;
  auto arrived = [weakLayout, weakView](const std::shared_ptr<UIImage>& image, ImageCacheType from) {
    if (auto layout = weakLayout.lock()) layout->layoutSubviews();
    auto view = weakView.lock();
    if (!view || !image) return;
    if (from == ImageCacheType::Memory)
      view->setAlpha(1);
    else
      UIView::animateWithDuration(0.25, [view] { view->setAlpha(1); });
  };
  auto url = NSURL::URLWithString(*urlString);
  if (!url || !cache) {
    arrived(nullptr, ImageCacheType::None);
    return;
  }
  imageView->setImage(std::make_shared<UIImage>(CGImageRef{}, 1, UIImageOrientationUp));  // the placeholder
  cache->loadImage(
      imageView, url->absoluteString(),
      [arrived](const std::shared_ptr<UIImage>& image, ImageCacheType from, const std::string&) { arrived(image, from); },
      ImageLoadOptions{.memoryOnly = true, .refreshCached = true});
}
