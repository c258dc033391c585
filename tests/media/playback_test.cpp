// Previews: the picture at a time, through a composition's segments; the
// player's clock, observers and layers; the music picker over a folder.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <fstream>

#include "platform/base/im_clock.h"
#include "platform/cg/cg_image_codec.h"
#include "platform/base/im_thread.h"
#include "platform/dispatch/run_loop.h"
#include "platform/media/AVMutableComposition.h"
#include "platform/media/AVPlayer.h"
#include "platform/media/MPMediaPickerController.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIWindow.h"
#include "tests/media/media_probe.h"
#include "tests/media/movie_frames.h"

namespace {

using namespace media_test;
using inkmoor_test::TempDir;

std::string writeClip(const TempDir& dir, const std::string& name, int frames) {
  const std::string path = (dir / name).string();
  EXPECT_TRUE(writeMovie(path, 96, 64, frames, 0));
  return path;
}

// PSNR of an opaque native image against argbFrame(96, 64, k).
double psnrAgainstFrame(const CGImageRef& image, int k) {
  const auto px = cg_image_native_pixels(image);
  const auto want = argbFrame(96, 64, k);
  if (px.size() != want.size() / 4) return 0;
  double sum = 0;
  for (size_t i = 0; i < px.size(); ++i)
    for (int c = 0; c < 3; ++c) {
      const double got = double((px[i] >> (16 - 8 * c)) & 0xff), d = got - double(want[i * 4 + 1 + size_t(c)]);
      sum += d * d;
    }
  return 10 * std::log10(255.0 * 255.0 / std::max(1e-9, sum / double(px.size() * 3)));
}

std::shared_ptr<AVPlayerItem> readyItem(const std::shared_ptr<AVAsset>& asset) {
  auto item = AVPlayerItem::playerItemWithAsset(asset);
  std::vector<AVPlayerItemStatus> seen;
  item->addStatusObserver([&](AVPlayerItemStatus s) { seen.push_back(s); });
  EXPECT_TRUE(im_run_loop_run_until([&] { return !seen.empty(); }, 30));
  EXPECT_EQ(seen, std::vector<AVPlayerItemStatus>{AVPlayerItemStatusReadyToPlay});
  return item;
}

class Playback : public testing::Test {
 protected:
  void SetUp() override { im_set_main_thread(); }
  void TearDown() override { im_clock_set(nullptr); }
};

TEST_F(Playback, PictureAtATimeIsTheFrameShowingThen) {
  TempDir dir;
  auto asset = AVURLAsset::URLAssetWithURL(NSURL::fileURLWithPath(writeClip(dir, "a.mov", 20)));
  auto item = readyItem(asset);
  EXPECT_DOUBLE_EQ(CMTimeGetSeconds(item->duration()), 1.0);
  for (auto [seconds, frame] : {std::pair{0.0, 0}, std::pair{0.33, 6}, std::pair{0.35, 7}, std::pair{0.99, 19}}) {
    auto image = item->copyImageAtTime(CMTimeMakeWithSeconds(seconds, 600));
    ASSERT_TRUE(image) << seconds;
    // Its own frame (4:2:0 at this small size blurs the square's edges),
    // clearly not a neighbour.
    const double own = psnrAgainstFrame(image, frame);
    EXPECT_GT(own, 27) << seconds;
    EXPECT_GT(own, psnrAgainstFrame(image, frame + 1) + 5) << seconds;
    if (frame > 0) {
      EXPECT_GT(own, psnrAgainstFrame(image, frame - 1) + 5) << seconds;
    }
  }
  EXPECT_FALSE(item->copyImageAtTime(CMTimeMake(2, 1)));  // past the end
  std::vector<uint8_t> png;  // for a person to look at
  if (cg_png_encode(item->copyImageAtTime(CMTimeMakeWithSeconds(0.33, 600)), png))
    std::ofstream(inkmoor_test::outputPath("media-preview-frame6.png"), std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), long(png.size()));
}

TEST_F(Playback, CompositionShowsItsScaledSegments) {
  TempDir dir;
  auto a = AVURLAsset::URLAssetWithURL(NSURL::fileURLWithPath(writeClip(dir, "a.mov", 20)));
  auto b = AVURLAsset::URLAssetWithURL(NSURL::fileURLWithPath(writeClip(dir, "b.mov", 20)));
  auto c = AVMutableComposition::composition();
  auto video = c->addMutableTrackWithMediaType(AVMediaTypeVideo, kCMPersistentTrackID_Invalid);
  for (const auto& part : {a, b})
    ASSERT_TRUE(video->insertTimeRange(CMTimeRangeMake(kCMTimeZero, part->duration()),
                                       part->tracksWithMediaType(AVMediaTypeVideo)[0], kCMTimeInvalid, nullptr));
  video->scaleTimeRange(CMTimeRangeMake(CMTimeMake(1, 1), CMTimeMake(1, 1)), CMTimeMake(1, 2));
  auto item = readyItem(c);
  EXPECT_DOUBLE_EQ(CMTimeGetSeconds(item->duration()), 1.5);
  // 1.26 s is 0.26 s into the second part at double speed: its frame 10.
  auto image = item->copyImageAtTime(CMTimeMakeWithSeconds(1.26, 600));
  ASSERT_TRUE(image);
  EXPECT_GT(psnrAgainstFrame(image, 10), psnrAgainstFrame(image, 9) + 5);
  EXPECT_GT(psnrAgainstFrame(image, 10), psnrAgainstFrame(image, 11) + 5);
  // An item made before an edit reports the composition as it was.
  auto before = AVPlayerItem::playerItemWithAsset(c);
  video->scaleTimeRange(CMTimeRangeMake(kCMTimeZero, c->duration()), CMTimeMake(3, 1));
  ASSERT_TRUE(im_run_loop_run_until([&] { return before->status() != AVPlayerItemStatusUnknown; }, 30));
  EXPECT_EQ(before->status(), AVPlayerItemStatusReadyToPlay);
  EXPECT_DOUBLE_EQ(CMTimeGetSeconds(before->duration()), 1.5);
}

TEST_F(Playback, PlayerMovesWithTheClockAndFeedsObserversAndLayers) {
  TempDir dir;
  auto item = readyItem(AVURLAsset::URLAssetWithURL(NSURL::fileURLWithPath(writeClip(dir, "a.mov", 20))));
  auto clock = std::make_shared<ImVirtualClock>(50.0);
  im_clock_set(clock);
  auto player = AVPlayer::playerWithPlayerItem(item);
  auto layer = AVPlayerLayer::playerLayerWithPlayer(player);
  std::vector<double> times;
  const int token = player->addPeriodicTimeObserverForInterval(CMTimeMake(1, 10), [&](CMTime t) {
    times.push_back(CMTimeGetSeconds(t));
  });
  player->seekToTime(kCMTimeZero);
  ASSERT_TRUE(layer->contents());
  player->play();
  EXPECT_EQ(player->rate(), 1.f);
  im_run_loop_run_for(0.5);
  EXPECT_NEAR(CMTimeGetSeconds(player->currentTime()), 0.5, 0.06);
  EXPECT_GE(times.size(), 5u);
  EXPECT_GT(psnrAgainstFrame(layer->contents(), int(std::floor(CMTimeGetSeconds(player->currentTime()) * 20 + 1e-6))), 27);
  im_run_loop_run_for(1.0);  // past the end: it stops there
  EXPECT_EQ(player->rate(), 0.f);
  EXPECT_DOUBLE_EQ(CMTimeGetSeconds(player->currentTime()), 1.0);
  player->removeTimeObserver(token);
  const size_t heard = times.size();
  player->seekToTime(CMTimeMake(1, 4));
  EXPECT_EQ(times.size(), heard);
  EXPECT_DOUBLE_EQ(CMTimeGetSeconds(player->currentTime()), 0.25);
}

struct PickerDelegate : MPMediaPickerControllerDelegate {
  std::vector<std::string> picked;
  int cancelled = 0;
  void mediaPicker(const std::shared_ptr<MPMediaPickerController>&, const std::shared_ptr<MPMediaItemCollection>& c) override {
    for (auto& item : c->items()) picked.push_back(item->title());
  }
  void mediaPickerDidCancel(const std::shared_ptr<MPMediaPickerController>&) override { ++cancelled; }
};

TEST_F(Playback, MusicPickerOffersTheFolderAndTellsTheChoice) {
  TempDir dir;
  for (const char* name : {"b song.mp3", "a song.m4a", ".hidden.m4a", "notes.txt"}) std::ofstream(dir / name) << "x";
  MPMediaLibrary::setFolder(dir.path().string());
  UIApplication::setSharedApplication(std::make_shared<UIApplication>());
  auto window = UIWindow::make(CGRectMake(0, 0, 320, 480));
  auto root = std::make_shared<UIViewController>();
  window->setRootViewController(root);
  window->makeKeyAndVisible();
  auto delegate = std::make_shared<PickerDelegate>();
  MPMediaPickerController::setChooser([](const auto& items) -> std::optional<std::vector<size_t>> {
    EXPECT_EQ(items.size(), 2u);
    return std::vector<size_t>{1, 0};  // one item only: the first named
  });
  auto picker = std::make_shared<MPMediaPickerController>(MPMediaTypeMusic);
  picker->setAllowsPickingMultipleItems(false);
  picker->setDelegate(delegate);
  root->presentViewController(picker, false);
  im_run_loop_drain();
  EXPECT_EQ(delegate->picked, std::vector<std::string>{"b song"});
  EXPECT_EQ(picker->items()[0]->assetURL()->path(), (dir / "a song.m4a").string());
  MPMediaPickerController::setChooser([](const auto&) { return std::nullopt; });
  auto again = std::make_shared<MPMediaPickerController>(MPMediaTypeMusic);
  again->setDelegate(delegate);
  root->dismissViewControllerAnimated(false);
  root->presentViewController(again, false);
  im_run_loop_drain();
  EXPECT_EQ(delegate->cancelled, 1);
  MPMediaPickerController::setChooser(nullptr);
  MPMediaLibrary::setFolder("");
  root->dismissViewControllerAnimated(false);
  im_run_loop_drain();
  UIApplication::setSharedApplication(nullptr);
}

}  // namespace
