// Previews decode on demand: a picture is found by mapping the time
// through the video track's segments to a source file and time, seeking
// there and decoding up to the last frame at or before it. One reader is
// kept open per source file while the item lives.
#include "platform/media/AVPlayer.h"

#include <algorithm>
#include <cmath>

#include "platform/base/im_clock.h"
#include "platform/dispatch/NSTimer.h"
#include "platform/dispatch/dispatch.h"
#include "platform/media/AVMutableComposition.h"
#include "platform/media/ff_media_input.h"

namespace {

constexpr double kPlayerTick = 1.0 / 20;

// A decoded picture as an opaque native image.
CGImageRef imageFromFrame(const FFLibrary& ff, const AVFrame* f) {
  SwsContext* sws = ff.sws_getCachedContext(nullptr, f->width, f->height, AVPixelFormat(f->format), f->width,
                                            f->height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!sws) return nullptr;
  std::vector<uint8_t> bytes(size_t(f->width) * size_t(f->height) * 4);
  uint8_t* dst[4] = {bytes.data(), nullptr, nullptr, nullptr};
  const int stride[4] = {f->width * 4, 0, 0, 0};
  ff.sws_scale(sws, f->data, f->linesize, 0, f->height, dst, stride);
  ff.sws_freeContext(sws);
  return cg_image_from_native_bytes(std::move(bytes), size_t(f->width), size_t(f->height), true);
}

}  // namespace

std::shared_ptr<AVPlayerItem> AVPlayerItem::playerItemWithAsset(const std::shared_ptr<AVAsset>& asset) {
  auto item = std::make_shared<AVPlayerItem>(asset);
  // Reads what the asset holds now; the item hears of it on the main queue.
  auto report = [weak = std::weak_ptr<AVPlayerItem>(item), asset] {
    const bool hasMedia = asset && !asset->tracks().empty();
    const CMTime duration = asset ? asset->duration() : kCMTimeInvalid;
    dispatch_async(dispatch_get_main_queue(), [weak, duration, hasMedia] {
      if (auto item = weak.lock()) item->becomeReady(duration, hasMedia);
    });
  };
  // A file's asset may have to read its file first. A composition belongs
  // to the thread that edits it: it is read here, as it is now.
  if (std::dynamic_pointer_cast<AVURLAsset>(asset))
    dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), report);
  else
    report();
  return item;
}

AVPlayerItem::AVPlayerItem(std::shared_ptr<AVAsset> asset) : asset_(std::move(asset)) {}
AVPlayerItem::~AVPlayerItem() = default;

void AVPlayerItem::becomeReady(CMTime duration, bool hasMedia) {
  duration_ = duration;
  status_ = hasMedia && CMTIME_IS_NUMERIC(duration) ? AVPlayerItemStatusReadyToPlay : AVPlayerItemStatusFailed;
  if (status_ == AVPlayerItemStatusFailed)
    error_ = av_make_error(AVErrorFileFailedToParse, "Cannot Open", "the item has nothing to play");
  auto observers = observers_;  // an observer may remove itself
  for (auto& [token, fn] : observers) fn(status_);
}

int AVPlayerItem::addStatusObserver(std::function<void(AVPlayerItemStatus)> observer) {
  observers_[nextToken_] = std::move(observer);
  return nextToken_++;
}

void AVPlayerItem::removeStatusObserver(int token) { observers_.erase(token); }

FFMediaInput* AVPlayerItem::reader(const std::string& path) {
  auto& slot = readers_[path];
  if (!slot) {
    slot = std::make_unique<FFMediaInput>();
    if (!slot->open(path, false, nullptr)) slot.reset();
  }
  return slot.get();
}

CGImageRef AVPlayerItem::copyImageAtTime(CMTime time) {
  const FFLibrary* ff = ff_library();
  auto tracks = asset_ ? asset_->tracksWithMediaType(AVMediaTypeVideo) : std::vector<std::shared_ptr<AVAssetTrack>>();
  if (!ff || tracks.empty()) return nullptr;
  for (const auto& seg : tracks.front()->segments()) {
    if (seg.isEmpty() || !CMTimeRangeContainsTime(seg.targetRange, time)) continue;
    const CMTime at = CMTimeAdd(seg.sourceRange.start, av_time_scaled(CMTimeSubtract(time, seg.targetRange.start),
                                                                      seg.sourceRange.duration, seg.targetRange.duration));
    FFMediaInput* in = reader(seg.source->media().path);
    if (!in) return nullptr;
    const int index = seg.source->media().streamIndex;
    AVRational tb{1, 1};
    for (const auto& s : in->streams())
      if (s.index == index) tb = s.timeBase;
    const auto target = int64_t(std::floor(CMTimeGetSeconds(at) * tb.den / tb.num + 1e-6));
    AVFrame* shown = nullptr;  // the last frame at or before the time
    in->decode(index, target, [&](const AVFrame* f, int64_t pts) {
      if (pts > target && shown) return false;
      ff->av_frame_free(&shown);
      shown = ff->av_frame_clone(f);
      return pts < target;
    }, nullptr);
    CGImageRef image = shown ? imageFromFrame(*ff, shown) : nullptr;
    ff->av_frame_free(&shown);
    return image;
  }
  return nullptr;
}

std::shared_ptr<AVPlayer> AVPlayer::playerWithPlayerItem(const std::shared_ptr<AVPlayerItem>& item) {
  auto player = std::make_shared<AVPlayer>();
  player->item_ = item;
  return player;
}

AVPlayer::~AVPlayer() {
  if (timer_) timer_->invalidate();
}

double AVPlayer::now() const { return im_clock_now(); }

CMTime AVPlayer::currentTime() const {
  double t = position_;
  if (playing_) t += now() - playedFrom_;
  if (item_ && CMTIME_IS_NUMERIC(item_->duration())) t = std::min(t, CMTimeGetSeconds(item_->duration()));
  return CMTimeMakeWithSeconds(t, 600);
}

void AVPlayer::replaceCurrentItemWithPlayerItem(const std::shared_ptr<AVPlayerItem>& item) {
  item_ = item;
  position_ = 0;
  playedFrom_ = now();
  showFrame();
}

void AVPlayer::play() {
  if (playing_) return;
  playing_ = true;
  playedFrom_ = now();
  startTimer();
}

void AVPlayer::pause() {
  if (!playing_) return;
  position_ = CMTimeGetSeconds(currentTime());
  playing_ = false;
  if (timer_) timer_->invalidate();
  timer_.reset();
}

void AVPlayer::seekToTime(CMTime time) {
  position_ = CMTIME_IS_NUMERIC(time) ? std::max(0.0, CMTimeGetSeconds(time)) : 0;
  if (item_ && CMTIME_IS_NUMERIC(item_->duration())) position_ = std::min(position_, CMTimeGetSeconds(item_->duration()));
  playedFrom_ = now();
  for (auto& [token, o] : observers_) {
    o.last = position_;
    o.block(currentTime());
  }
  showFrame();
}

int AVPlayer::addPeriodicTimeObserverForInterval(CMTime interval, std::function<void(CMTime)> block) {
  const double seconds = CMTIME_IS_NUMERIC(interval) ? std::max(1e-3, CMTimeGetSeconds(interval)) : 0.1;
  observers_[nextToken_] = Observer{seconds, CMTimeGetSeconds(currentTime()), std::move(block)};
  return nextToken_++;
}

void AVPlayer::removeTimeObserver(int token) { observers_.erase(token); }

void AVPlayer::attach(const std::shared_ptr<AVPlayerLayer>& layer) {
  layers_.push_back(layer);
  showFrame();
}

void AVPlayer::startTimer() {
  if (timer_) return;
  std::weak_ptr<AVPlayer> weak = weak_from_this();
  timer_ = NSTimer::scheduledTimerWithTimeInterval(kPlayerTick, true, [weak](NSTimer& t) {
    if (auto player = weak.lock())
      player->tick();
    else
      t.invalidate();
  });
}

void AVPlayer::tick() {
  const double t = CMTimeGetSeconds(currentTime());
  for (auto& [token, o] : std::map<int, Observer>(observers_)) {
    if (t - o.last + 1e-9 < o.interval) continue;
    observers_[token].last = t;
    o.block(currentTime());
  }
  showFrame();
  if (item_ && CMTIME_IS_NUMERIC(item_->duration()) && t >= CMTimeGetSeconds(item_->duration())) pause();  // the end
}

void AVPlayer::showFrame() {
  layers_.erase(std::remove_if(layers_.begin(), layers_.end(), [](auto& w) { return w.expired(); }), layers_.end());
  if (layers_.empty() || !item_ || item_->status() != AVPlayerItemStatusReadyToPlay) return;
  CGImageRef image = item_->copyImageAtTime(currentTime());
  for (auto& w : layers_)
    if (auto layer = w.lock()) layer->setContents(image);
}

std::shared_ptr<AVPlayerLayer> AVPlayerLayer::playerLayerWithPlayer(const std::shared_ptr<AVPlayer>& player) {
  auto layer = std::make_shared<AVPlayerLayer>();
  layer->setPlayer(player);
  return layer;
}

void AVPlayerLayer::setPlayer(const std::shared_ptr<AVPlayer>& player) {
  player_ = player;
  if (player) player->attach(std::static_pointer_cast<AVPlayerLayer>(shared_from_this()));
}
