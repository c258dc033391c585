// The memory cache and the per-view bookkeeping live on the main thread,
// so they need no lock; only the fetch, the decode and the disk files are
// touched on a global queue, and each address has its own file, written
// atomically, so concurrent loads of one address at worst write it twice.
#include "platform/net/ImageDownloadCache.h"

#include <chrono>
#include <filesystem>
#include <system_error>

#include "platform/base/im_log.h"
#include "platform/dispatch/dispatch.h"
#include "platform/foundation/ns_data_file.h"
#include "platform/foundation/ns_file_manager.h"
#include "platform/foundation/ns_md5.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIImageView.h"

namespace {

std::shared_ptr<ImageDownloadCache>& sharedSlot() {
  static std::shared_ptr<ImageDownloadCache> cache;
  return cache;
}

// The decoded pixels an image holds (what the memory limit counts).
size_t pixelCost(const UIImage& image) {
  CGSize s = image.size();
  double scale = image.scale();
  return static_cast<size_t>(std::max(1.0, s.width * scale) * std::max(1.0, s.height * scale) * 4);
}

}  // namespace

ImageDownloadCache::ImageDownloadCache(std::string diskFolder, size_t memoryLimitBytes)
    : folder_(std::move(diskFolder)), memoryLimit_(memoryLimitBytes) {
  fetcher_ = [](const std::string& url) { return http_fetch(url); };
}

std::shared_ptr<ImageDownloadCache> ImageDownloadCache::shared() { return sharedSlot(); }
void ImageDownloadCache::setShared(std::shared_ptr<ImageDownloadCache> cache) { sharedSlot() = std::move(cache); }

std::shared_ptr<UIImage> ImageDownloadCache::decodeImage(const NSAny& data) { return UIImage::imageWithData(data); }

std::string ImageDownloadCache::diskPathForURL(const std::string& url) const {
  return folder_ + "/" + ns_md5_hex_upper(url.data(), url.size());
}

std::shared_ptr<UIImage> ImageDownloadCache::imageFromMemory(const std::string& url) {
  auto it = memory_.find(url);
  if (it == memory_.end()) return nullptr;
  lru_.splice(lru_.begin(), lru_, it->second);  // now the most recent
  return it->second->image;
}

void ImageDownloadCache::remember(const std::string& url, const std::shared_ptr<UIImage>& image) {
  if (auto it = memory_.find(url); it != memory_.end()) {
    memoryBytes_ -= it->second->cost;
    lru_.erase(it->second);
    memory_.erase(it);
  }
  const size_t cost = pixelCost(*image);
  if (cost > memoryLimit_) return;  // would push out everything else
  lru_.push_front({url, image, cost});
  memory_[url] = lru_.begin();
  memoryBytes_ += cost;
  while (memoryBytes_ > memoryLimit_ && !lru_.empty()) {
    memoryBytes_ -= lru_.back().cost;
    memory_.erase(lru_.back().url);
    lru_.pop_back();
  }
}

void ImageDownloadCache::clearMemory() {
  lru_.clear();
  memory_.clear();
  memoryBytes_ = 0;
}

void ImageDownloadCache::clearDisk(std::function<void()> done) {
  std::string folder = folder_;
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_BACKGROUND, 0), [folder, done] {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    if (done) dispatch_async(dispatch_get_main_queue(), done);
  });
}

void ImageDownloadCache::removeExpiredDiskFiles(std::function<void()> done) {
  std::string folder = folder_;
  const auto maxAge = std::chrono::duration_cast<std::filesystem::file_time_type::duration>(
      std::chrono::duration<double>(maxDiskAge_));
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_BACKGROUND, 0), [folder, maxAge, done] {
    const auto oldest = std::filesystem::file_time_type::clock::now() - maxAge;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code fileError;
      if (!it->is_regular_file(fileError)) continue;
      if (it->last_write_time(fileError) < oldest && !fileError) std::filesystem::remove(it->path(), fileError);
    }
    if (done) dispatch_async(dispatch_get_main_queue(), done);
  });
}

ImageDownloadCache::Loaded ImageDownloadCache::loadOffMain(const std::string& url, ImageLoadOptions options) const {
  const std::string path = diskPathForURL(url);
  std::error_code ec;
  const auto size = options.memoryOnly ? 0 : std::filesystem::file_size(path, ec);
  if (!options.memoryOnly && !ec && size <= HttpFetchOptions{}.maxBytes) {
    if (auto image = decodeImage(ns_data_with_contents_of_file(path))) return {image, ImageCacheType::Disk};
  }
  HttpFetchResult reply = fetcher_(url);
  if (!reply.ok()) {
    im_log("Image download failed: %s (%s)", url.c_str(), reply.error.c_str());
    return {};
  }
  auto image = decodeImage(reply.body);
  if (!image) {
    im_log("Image download is no image: %s", url.c_str());
    return {};
  }
  // A cache that cannot be written still shows the image.
  if (!options.memoryOnly && NSFileManager::defaultManager()->createDirectoryAtPath(folder_, true)) {
    ns_data_write_to_file(reply.body, path, true);
  }
  return {image, ImageCacheType::None};
}

void ImageDownloadCache::start(const std::string& url, ImageLoadOptions options,
                               std::function<void(const Loaded&)> then) {
  std::weak_ptr<ImageDownloadCache> weak = weak_from_this();
  auto self = shared_from_this();  // the fetch keeps the cache's settings alive
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [self, url, options, then, weak] {
    Loaded loaded = self->loadOffMain(url, options);
    dispatch_async(dispatch_get_main_queue(), [weak, url, loaded, then] {
      if (auto cache = weak.lock(); cache && loaded.image) cache->remember(url, loaded.image);
      then(loaded);
    });
  });
}

void ImageDownloadCache::loadImage(const std::string& url, Completion completion) {
  if (auto image = imageFromMemory(url)) {
    if (completion) completion(image, ImageCacheType::Memory, url);
    return;
  }
  start(url, {}, [url, completion](const Loaded& loaded) {
    if (completion) completion(loaded.image, loaded.from, url);
  });
}

void ImageDownloadCache::loadImage(const std::shared_ptr<UIImageView>& view, const std::string& url,
                                   Completion completion, ImageLoadOptions options) {
  if (!view) return loadImage(url, std::move(completion));
  const uint64_t token = ++nextToken_;
  if (auto image = imageFromMemory(url)) {
    viewLoads_.erase(view.get());
    view->setImage(image);
    if (completion) completion(image, ImageCacheType::Memory, url);
    if (!options.refreshCached) return;
  }
  startForView(view, token, url, options, std::move(completion));
}

void ImageDownloadCache::startForView(const std::shared_ptr<UIImageView>& view, uint64_t token,
                                      const std::string& url, ImageLoadOptions options, Completion completion) {
  viewLoads_[view.get()] = {view, token};
  std::weak_ptr<ImageDownloadCache> weak = weak_from_this();
  const UIImageView* key = view.get();
  const bool refreshing = options.refreshCached && memory_.count(url);
  start(url, options, [weak, key, token, url, refreshing, completion](const Loaded& loaded) {
    auto cache = weak.lock();
    if (!cache) return;
    auto it = cache->viewLoads_.find(key);
    // Another address (or a cancel) came after this one: drop the result.
    if (it == cache->viewLoads_.end() || it->second.token != token) return;
    auto target = it->second.view.lock();
    cache->viewLoads_.erase(it);
    if (!target) return;
    // A failed refresh leaves the image already shown and reported.
    if (refreshing && !loaded.image) return;
    if (loaded.image) target->setImage(loaded.image);
    if (completion) completion(loaded.image, loaded.from, url);
  });
}

void ImageDownloadCache::cancelLoad(const UIImageView* view) { viewLoads_.erase(view); }
