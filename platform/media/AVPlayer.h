#pragma once
// Previews: a player item shows an asset (a file's or a composition) by
// decoding the picture of its first video track at a time; a player moves
// that time along the process clock while it plays, calls its periodic
// observers on the main queue, and has its layers show the current
// picture. No sound is played (there is no audio output here).
//
//   auto item = AVPlayerItem::playerItemWithAsset(composition);
//   int token = item->addStatusObserver([](AVPlayerItemStatus s) { ... });   // main queue
//   auto player = AVPlayer::playerWithPlayerItem(item);
//   auto observer = player->addPeriodicTimeObserverForInterval(CMTimeMake(1, 10), [](CMTime t) { ... });
//   playerView->layer() ... AVPlayerLayer::playerLayerWithPlayer(player);
//   player->seekToTime(kCMTimeZero);
//   player->play();
//
// Main thread only.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/cg/cg_image.h"
#include "platform/media/AVAsset.h"
#include "platform/uikit/CALayer.h"

class FFMediaInput;
class NSTimer;

enum AVPlayerItemStatus {
  AVPlayerItemStatusUnknown = 0,
  AVPlayerItemStatusReadyToPlay = 1,
  AVPlayerItemStatusFailed = 2,
};

class AVPlayerItem : public std::enable_shared_from_this<AVPlayerItem> {
 public:
  // Reads a file asset's tracks on a background queue, a composition's
  // here (later edits do not change the item's status); the status becomes
  // ready (or failed, for an asset without a video or audio track) on the
  // main queue, and the status observers hear of it there.
  static std::shared_ptr<AVPlayerItem> playerItemWithAsset(const std::shared_ptr<AVAsset>& asset);
  explicit AVPlayerItem(std::shared_ptr<AVAsset> asset);
  ~AVPlayerItem();

  const std::shared_ptr<AVAsset>& asset() const { return asset_; }
  AVPlayerItemStatus status() const { return status_; }
  NSErrorPtr error() const { return error_; }
  CMTime duration() const { return duration_; }
  // Observing "status": a token for removeStatusObserver.
  int addStatusObserver(std::function<void(AVPlayerItemStatus)> observer);
  void removeStatusObserver(int token);

  // The picture of the first video track showing at `time` (the last
  // frame at or before it), or null where the track shows nothing.
  CGImageRef copyImageAtTime(CMTime time);

 private:
  void becomeReady(CMTime duration, bool hasMedia);
  FFMediaInput* reader(const std::string& path);

  const std::shared_ptr<AVAsset> asset_;
  AVPlayerItemStatus status_ = AVPlayerItemStatusUnknown;
  NSErrorPtr error_;
  CMTime duration_ = kCMTimeInvalid;
  std::map<int, std::function<void(AVPlayerItemStatus)>> observers_;
  int nextToken_ = 1;
  std::map<std::string, std::unique_ptr<FFMediaInput>> readers_;
};

class AVPlayerLayer;

class AVPlayer : public std::enable_shared_from_this<AVPlayer> {
 public:
  static std::shared_ptr<AVPlayer> playerWithPlayerItem(const std::shared_ptr<AVPlayerItem>& item);
  ~AVPlayer();

  const std::shared_ptr<AVPlayerItem>& currentItem() const { return item_; }
  // The new item starts at time zero, paused where the old one was paused.
  void replaceCurrentItemWithPlayerItem(const std::shared_ptr<AVPlayerItem>& item);
  void play();
  void pause();
  // 1 while playing, 0 when paused.
  float rate() const { return playing_ ? 1.f : 0.f; }
  // Clamped to the item's duration.
  void seekToTime(CMTime time);
  CMTime currentTime() const;

  // Calls `block` on the main queue every `interval` of play (and at seeks),
  // with the current time. The token removes it.
  int addPeriodicTimeObserverForInterval(CMTime interval, std::function<void(CMTime)> block);
  void removeTimeObserver(int token);

  // For its layers.
  void attach(const std::shared_ptr<AVPlayerLayer>& layer);
  // Advances the time and calls observers and layers (the timer's tick).
  void tick();

 private:
  struct Observer {
    double interval;
    double last;
    std::function<void(CMTime)> block;
  };
  void startTimer();
  void showFrame();
  double now() const;

  std::shared_ptr<AVPlayerItem> item_;
  bool playing_ = false;
  double position_ = 0;   // seconds, when paused or at the last tick
  double playedFrom_ = 0;  // the clock when play started (or the last tick)
  std::map<int, Observer> observers_;
  int nextToken_ = 1;
  std::vector<std::weak_ptr<AVPlayerLayer>> layers_;
  std::shared_ptr<NSTimer> timer_;
};

class AVPlayerLayer : public CALayer {
 public:
  static std::shared_ptr<AVPlayerLayer> playerLayerWithPlayer(const std::shared_ptr<AVPlayer>& player);
  std::string className() const override { return "AVPlayerLayer"; }
  std::shared_ptr<AVPlayer> player() const { return player_; }
  void setPlayer(const std::shared_ptr<AVPlayer>& player);

 private:
  std::shared_ptr<AVPlayer> player_;
};
