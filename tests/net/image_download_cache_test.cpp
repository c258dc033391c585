// The image download cache against a loopback HTTP server: where each
// image comes from (network, disk, memory), that a view shows only its
// latest address, that failures change nothing, and the fetch's limits.
#include "platform/net/ImageDownloadCache.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "platform/base/im_thread.h"
#include "platform/dispatch/run_loop.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIImageView.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/solid_png.h"
#include "tests/support/test_support.h"

namespace {

using namespace inkmoor_test;

struct Result {
  bool done = false;
  std::shared_ptr<UIImage> image;
  ImageCacheType from = ImageCacheType::None;
};

class ImageDownloadCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    im_set_main_thread();
    server_.serve("/red.png", solidPng(8, 4, 0xff0000));
    server_.serve("/blue.png", solidPng(6, 6, 0x0000ff));
    server_.serve("/text", {'h', 'i'});
    cache_ = std::make_shared<ImageDownloadCache>((dir_ / "cache").string());
  }

  ImageDownloadCache::Completion into(Result* r) {
    return [r](const std::shared_ptr<UIImage>& image, ImageCacheType from, const std::string&) {
      *r = {true, image, from};
    };
  }
  static void wait(const Result& r) { ASSERT_TRUE(im_run_loop_run_until([&] { return r.done; }, 10)); }

  TempDir dir_;
  LoopbackHttpServer server_;
  std::shared_ptr<ImageDownloadCache> cache_;
};

TEST_F(ImageDownloadCacheTest, NetworkThenMemoryThenDisk) {
  auto view = UIImageView::make();
  Result first, second, third;
  cache_->loadImage(view, server_.url("/red.png"), into(&first));
  EXPECT_FALSE(first.done);  // asynchronous
  wait(first);
  ASSERT_TRUE(first.image);
  EXPECT_EQ(first.from, ImageCacheType::None);
  EXPECT_EQ(view->image(), first.image);
  EXPECT_EQ(first.image->size().width, 8);

  cache_->loadImage(view, server_.url("/red.png"), into(&second));
  EXPECT_TRUE(second.done);  // from memory, before the call returns
  EXPECT_EQ(second.from, ImageCacheType::Memory);
  EXPECT_EQ(server_.requests("/red.png"), 1);

  // A fresh cache on the same folder finds the file.
  auto again = std::make_shared<ImageDownloadCache>(cache_->diskFolder());
  again->loadImage(server_.url("/red.png"), into(&third));
  wait(third);
  EXPECT_EQ(third.from, ImageCacheType::Disk);
  EXPECT_EQ(server_.requests("/red.png"), 1);
  EXPECT_TRUE(std::filesystem::exists(cache_->diskPathForURL(server_.url("/red.png"))));
}

TEST_F(ImageDownloadCacheTest, AViewShowsOnlyItsLatestAddress) {
  auto view = UIImageView::make();
  server_.hold("/red.png");
  Result slow, fast;
  cache_->loadImage(view, server_.url("/red.png"), into(&slow));
  ASSERT_TRUE(server_.waitForRequests("/red.png", 1));
  cache_->loadImage(view, server_.url("/blue.png"), into(&fast));
  wait(fast);
  auto blue = view->image();
  server_.release("/red.png");
  // The red image reaches the cache but neither the view nor its completion.
  ASSERT_TRUE(im_run_loop_run_until([&] { return cache_->imageFromMemory(server_.url("/red.png")) != nullptr; }, 10));
  EXPECT_FALSE(slow.done);
  EXPECT_EQ(view->image(), blue);
  EXPECT_EQ(blue->size().width, 6);
}

TEST_F(ImageDownloadCacheTest, FailedLoadsChangeNothing) {
  auto view = UIImageView::make();
  Result ok;
  cache_->loadImage(view, server_.url("/blue.png"), into(&ok));
  wait(ok);
  for (const char* path : {"/missing.png", "/text"}) {
    Result failed;
    cache_->loadImage(view, server_.url(path), into(&failed));
    wait(failed);
    EXPECT_FALSE(failed.image) << path;
    EXPECT_EQ(view->image(), ok.image) << path;
    EXPECT_FALSE(std::filesystem::exists(cache_->diskPathForURL(server_.url(path)))) << path;
  }
}

TEST_F(ImageDownloadCacheTest, FetchLimits) {
  HttpFetchOptions small;
  small.maxBytes = 10;
  EXPECT_FALSE(http_fetch(server_.url("/red.png"), small).ok());
  EXPECT_TRUE(http_fetch(server_.url("/text"), small).ok());
  HttpFetchResult missing = http_fetch(server_.url("/nothing"));
  EXPECT_EQ(missing.status, 404);
  EXPECT_TRUE(missing.body.isNil());
  // Only http and https: a file address reads nothing.
  EXPECT_FALSE(http_fetch("file:///etc/hostname").ok());
}

TEST_F(ImageDownloadCacheTest, MemoryKeepsTheMostRecentWithinItsLimit) {
  // 8×4 and 6×6 pixels cost 128 and 144 bytes; 300 holds two of them.
  auto small = std::make_shared<ImageDownloadCache>((dir_ / "small").string(), 300);
  for (const char* path : {"/red.png", "/blue.png", "/red.png"}) {
    Result r;
    small->loadImage(server_.url(path), into(&r));
    if (!r.done) wait(r);
  }
  EXPECT_EQ(small->memoryBytes(), 128u + 144u);
  server_.serve("/green.png", solidPng(6, 4, 0x00ff00));
  Result g;
  small->loadImage(server_.url("/green.png"), into(&g));
  wait(g);
  // Blue was the least recently used.
  EXPECT_FALSE(small->imageFromMemory(server_.url("/blue.png")));
  EXPECT_TRUE(small->imageFromMemory(server_.url("/red.png")));
}

TEST_F(ImageDownloadCacheTest, ClearingTheDiskForgetsTheFiles) {
  Result r;
  cache_->loadImage(server_.url("/red.png"), into(&r));
  wait(r);
  bool cleared = false;
  cache_->clearDisk([&] { cleared = true; });
  ASSERT_TRUE(im_run_loop_run_until([&] { return cleared; }, 10));
  cache_->clearMemory();
  Result again;
  cache_->loadImage(server_.url("/red.png"), into(&again));
  wait(again);
  EXPECT_EQ(again.from, ImageCacheType::None);
  EXPECT_EQ(server_.requests("/red.png"), 2);
}

TEST_F(ImageDownloadCacheTest, ExpiredDiskFilesGoAndFreshOnesStay) {
  Result red, blue;
  cache_->loadImage(server_.url("/red.png"), into(&red));
  cache_->loadImage(server_.url("/blue.png"), into(&blue));
  wait(red);
  wait(blue);
  const std::string old = cache_->diskPathForURL(server_.url("/red.png"));
  const std::string fresh = cache_->diskPathForURL(server_.url("/blue.png"));
  ASSERT_TRUE(std::filesystem::exists(old));
  ASSERT_TRUE(std::filesystem::exists(fresh));
  // Written eight days ago: older than the default week.
  std::filesystem::last_write_time(old, std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 8));
  std::filesystem::create_directory(cache_->diskFolder() + "/folder");  // not a cache file: kept
  bool removed = false;
  cache_->removeExpiredDiskFiles([&] { removed = true; });
  ASSERT_TRUE(im_run_loop_run_until([&] { return removed; }, 10));
  EXPECT_FALSE(std::filesystem::exists(old));
  EXPECT_TRUE(std::filesystem::exists(fresh));
  EXPECT_TRUE(std::filesystem::exists(cache_->diskFolder() + "/folder"));

  // A cache whose folder was never made has nothing to remove.
  auto empty = std::make_shared<ImageDownloadCache>((dir_ / "never").string());
  bool done = false;
  empty->removeExpiredDiskFiles([&] { done = true; });
  EXPECT_TRUE(im_run_loop_run_until([&] { return done; }, 10));
}

}  // namespace
