// Emptying the network caches: the shared URL cache in memory and on disk,
// the image download cache's disk store whether or not this process made
// the shared image cache (both folders kept), and the clearers registered
// on top, once each.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/base/im_thread.h"
#include "platform/foundation/ns_paths.h"
#include "platform/foundation/ns_url.h"
#include "platform/net/ImageDownloadCache.h"
#include "platform/net/NSURLCache.h"
#include "tests/support/test_support.h"
#include "util/network_caches.h"
#include "util/paths.h"

namespace {

namespace fs = std::filesystem;

void touchFile(const fs::path& path, size_t bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << std::string(bytes, 'c');
}

TEST(NetworkCaches, EmptiesTheURLCacheTheImageStoreAndRegisteredCaches) {
  im_set_main_thread();
  for (const bool imageCacheMade : {false, true}) {
    SCOPED_TRACE(imageCacheMade ? "shared image cache made" : "no shared image cache");
    inkmoor_test::TempDir home;
    ns_container_set_path(home.path().string());
    auto urls = std::make_shared<NSURLCache>(1u << 20, 1u << 20, "nsurlcache");
    NSURLCache::setSharedURLCache(urls);
    HTTPHeaderFields fields;
    fields.set("Cache-Control", "max-age=600");
    const NSURLRequest request(NSURL::URLWithString("https://h.example/api/templates"));
    urls->storeCachedResponse(std::make_shared<NSCachedURLResponse>(
                                  std::make_shared<NSHTTPURLResponse>(request.URL(), 200, fields), NSBytes(900, 'x'), 0),
                              request);
    ASSERT_GT(urls->currentDiskUsage(), 0u);
    const fs::path images = caches_directory_path() + kImageCacheFolderName;
    touchFile(images / "ab" / "cd.png", 2000);
    touchFile(images / "ef.jpg", 300);
    touchFile(caches_directory_path() + "thumbs/kept.png", 10);  // not a network cache
    if (imageCacheMade) ImageDownloadCache::setShared(std::make_shared<ImageDownloadCache>(images.string()));
    int cleared = 0;
    network_cache_register("extra", [&] { ++cleared; });

    clear_network_caches();

    EXPECT_EQ(urls->cachedResponseForRequest(request), nullptr);
    EXPECT_EQ(urls->currentMemoryUsage(), 0u);
    // Both folders stay, empty.
    EXPECT_TRUE(fs::is_directory(urls->diskPath()) && fs::is_empty(urls->diskPath())) << urls->diskPath();
    EXPECT_TRUE(fs::is_directory(images) && fs::is_empty(images));
    EXPECT_TRUE(fs::exists(caches_directory_path() + "thumbs/kept.png"));
    EXPECT_EQ(cleared, 1);

    network_cache_register("extra", nullptr);
    ImageDownloadCache::setShared(nullptr);
    NSURLCache::setSharedURLCache(nullptr);
    ns_container_set_path("");
  }
}

}  // namespace
