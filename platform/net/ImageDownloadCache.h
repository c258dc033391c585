#pragma once
// The image download cache: an address is loaded asynchronously into an
// image view, through a memory cache (least recently used, bounded in
// pixel bytes) and a disk cache (one file per address, named by the MD5
// of the address), and the completion, always on the main thread, says
// where the image came from. Each image view shows only its latest
// address: a load that finishes after the view was given another address
// is dropped, so a slow old image never replaces a newer one.
//
//   cache->loadImage(view, "https://…/a.png", [](auto image, ImageCacheType from, const std::string& url) {…});
//
// Main thread only, except the fetch and the disk work, which run on a
// global queue.
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/foundation/ns_any.h"
#include "platform/net/http_fetch.h"

class UIImage;
class UIImageView;

// Where a loaded image came from.
enum class ImageCacheType { None, Disk, Memory };  // None: fetched from the network

// How one load uses the caches.
struct ImageLoadOptions {
  // The image is kept in memory only: the disk cache is neither read nor
  // written.
  bool memoryOnly = false;
  // An image found in memory is shown and reported at once, then asked of
  // the server again; what the server gives replaces it (view, memory) and
  // is reported a second time. There is no URL cache below, so asking
  // again is a full fetch.
  bool refreshCached = false;
};

class ImageDownloadCache : public std::enable_shared_from_this<ImageDownloadCache> {
 public:
  // Receives the image (nil when the load failed), where it came from and
  // the address it was asked for.
  using Completion =
      std::function<void(const std::shared_ptr<UIImage>& image, ImageCacheType from, const std::string& url)>;
  // Fetches one address; http_fetch unless replaced.
  using Fetcher = std::function<HttpFetchResult(const std::string& url)>;

  // The disk cache lives in `diskFolder` (made when first written); the
  // memory cache holds at most `memoryLimitBytes` of decoded pixels.
  explicit ImageDownloadCache(std::string diskFolder, size_t memoryLimitBytes = 64u << 20);

  // The process-wide cache the cards load through (none until set).
  static std::shared_ptr<ImageDownloadCache> shared();
  static void setShared(std::shared_ptr<ImageDownloadCache> cache);

  // Loads `url` into `view`: the view shows the image when it arrives
  // (nothing changes when the load fails), then the completion runs. An
  // image in memory is shown and reported before this returns.
  void loadImage(const std::shared_ptr<UIImageView>& view, const std::string& url, Completion completion,
                 ImageLoadOptions options = {});
  // Loads `url` for the completion alone.
  void loadImage(const std::string& url, Completion completion);
  // Forgets the view's pending load: it will not be shown or reported.
  void cancelLoad(const UIImageView* view);

  std::shared_ptr<UIImage> imageFromMemory(const std::string& url);
  void clearMemory();
  // Removes the disk cache's files on a global queue; `done` runs on the
  // main thread afterwards.
  void clearDisk(std::function<void()> done = nullptr);
  // Removes, on a background queue, the disk cache's files last written
  // more than maxDiskAge seconds ago; `done` runs on the main thread.
  void removeExpiredDiskFiles(std::function<void()> done = nullptr);
  static constexpr double kDefaultMaxDiskAge = 7 * 24 * 3600;  // a week
  double maxDiskAge() const { return maxDiskAge_; }
  void setMaxDiskAge(double seconds) { maxDiskAge_ = seconds; }
  const std::string& diskFolder() const { return folder_; }
  std::string diskPathForURL(const std::string& url) const;
  size_t memoryBytes() const { return memoryBytes_; }
  void setFetcher(Fetcher fetcher) { fetcher_ = std::move(fetcher); }

  // The image in bytes from the network or the disk (PNG, JPEG or GIF);
  // nil when they do not decode.
  static std::shared_ptr<UIImage> decodeImage(const NSAny& data);

 private:
  struct Loaded {
    std::shared_ptr<UIImage> image;
    ImageCacheType from = ImageCacheType::None;
  };
  // Runs off the main thread: the disk file, else the network (stored on disk).
  Loaded loadOffMain(const std::string& url, ImageLoadOptions options) const;
  void remember(const std::string& url, const std::shared_ptr<UIImage>& image);
  void start(const std::string& url, ImageLoadOptions options, std::function<void(const Loaded&)> then);
  // Fetches `url` for `view`, whose latest load this is (`token`).
  void startForView(const std::shared_ptr<UIImageView>& view, uint64_t token, const std::string& url,
                    ImageLoadOptions options, Completion completion);

  struct MemoryEntry {
    std::string url;
    std::shared_ptr<UIImage> image;
    size_t cost = 0;
  };
  struct ViewLoad {
    std::weak_ptr<UIImageView> view;
    uint64_t token = 0;
  };
  std::string folder_;
  size_t memoryLimit_;
  double maxDiskAge_ = kDefaultMaxDiskAge;
  size_t memoryBytes_ = 0;
  std::list<MemoryEntry> lru_;  // most recent first
  std::unordered_map<std::string, std::list<MemoryEntry>::iterator> memory_;
  std::unordered_map<const UIImageView*, ViewLoad> viewLoads_;
  uint64_t nextToken_ = 0;
  Fetcher fetcher_;
};
