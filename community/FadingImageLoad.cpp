// The view is held weakly: a row reused or gone before the picture
// arrives is left alone (the cache shows only a view's latest address).
#include "community/FadingImageLoad.h"

#include "platform/net/ImageDownloadCache.h"
#include "platform/uikit/UIImageView.h"

void loadImageFadingIn(const std::shared_ptr<UIImageView>& view, const std::string& url) {
  view->setAlpha(0);
  auto cache = ImageDownloadCache::shared();
  if (!cache) return;
  if (url.empty()) {
    // A reused row without a picture: the previous row's load must not
    // show up in it.
    cache->cancelLoad(view.get());
    view->setImage(nullptr);
    return;
  }
  std::weak_ptr<UIImageView> weak = view;
  cache->loadImage(view, url, [weak](const std::shared_ptr<UIImage>& image, ImageCacheType from, const std::string&) {
    auto v = weak.lock();
    if (!v || !image) return;
    if (from == ImageCacheType::Memory) {
      v->setAlpha(1);
    } else {
      UIView::animateWithDuration(0.25, [v] { v->setAlpha(1); });
    }
  });
}
