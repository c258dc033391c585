// The recording export screen's set-up: its layout (preview on top, then
// the playback controls, the speeds, the music row and the buttons), the
// loading of every part and, once all have loaded, the joined video track
// and its preview. Parts that fail to load count as loaded; parts without
// a picture or time are left out of the join.
#include "live/RecorderExport.h"

#include <algorithm>
#include <cmath>

#include "live/IMVideoRecorder.h"
#include "live/PlayerView.h"
#include "panels/FieldView.h"
#include "panels/IMPanelHost.h"
#include "panels/IMStyle.h"
#include "platform/base/im_log.h"
#include "platform/media/AVAssetExportSession.h"
#include "platform/dispatch/dispatch.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_file_manager.h"
#include "platform/foundation/ns_format.h"
#include "platform/foundation/ns_paths.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UISegmentedControl.h"
#include "platform/uikit/UISlider.h"
#include "platform/uikit/UITableViewCell.h"
#include "platform/uikit/UITapGestureRecognizer.h"

namespace {

std::string Le(const std::string& key) { return NSLocalizedString(key, ""); }

// Holds the screen made last. The reference is weak, so remembering the screen does not keep it
// alive.
std::weak_ptr<RecorderExport>& last_screen() {
  static std::weak_ptr<RecorderExport> screen;
  return screen;
}

constexpr CGFloat kPad = 12, kRow = 44;

}  // namespace

std::shared_ptr<RecorderExport> RecorderExport::make() {
  auto screen = std::make_shared<RecorderExport>();
  last_screen() = screen;
  return screen;
}

// The name loads nothing here; viewDidLayoutSubviews compares it with kPadLayout to choose the
// narrower column.
std::shared_ptr<RecorderExport> RecorderExport::initWithNibName(const std::string& layout) {
  auto screen = make();
  screen->nibName_ = layout;
  return screen;
}

// True from make() until that screen is destroyed, whether or not its view is on display.
bool RecorderExport::isVisible() { return !last_screen().expired(); }

std::string RecorderExport::outputPath() {
  std::string tmp = NSTemporaryDirectory();
  // The temporary directory usually ends in a slash; it is taken off so that the joined path has
  // just one.
  if (!tmp.empty() && tmp.back() == '/') tmp.pop_back();
  return tmp + "/" + kOutputName;
}

// The order must match the segment titles in loadView: index 0 is half speed and index 3 is 4×. An
// index out of range, such as -1 for no selection, gives normal speed.
float RecorderExport::speedForSegment(long index) {
  static const float factors[] = {0.5f, 1.0f, 2.0f, 4.0f, 8.0f};
  return index >= 0 && index < 5 ? factors[index] : 1.0f;
}

// Needs a shared_ptr owner, so it cannot be used in the constructor or the destructor.
std::shared_ptr<RecorderExport> RecorderExport::self() {
  return std::static_pointer_cast<RecorderExport>(shared_from_this());
}

RecorderExport::~RecorderExport() {
  // While this destructor runs, a weak reference to this screen no longer locks, so the empty case
  // covers it. If a newer screen has been registered, its entry is kept.
  if (auto screen = last_screen().lock(); !screen || screen.get() == this) last_screen().reset();
  if (progressTimer_) progressTimer_->invalidate();
  if (exportSession_) exportSession_->cancelExport();
  if (playerItem_ && statusObserver_) playerItem_->removeStatusObserver(statusObserver_);
  // AVPlayer requires a periodic time observer to be removed before the player is released.
  if (player_ && playerObserver_) player_->removeTimeObserver(playerObserver_);
}

// Builds the view tree without a layout file. The 375 × 667 frame is only a starting size;
// viewDidLayoutSubviews places the subviews.
void RecorderExport::loadView() {
  auto root = UIView::make(CGRectMake(0, 0, 375, 667));
  playerView_ = std::make_shared<PlayerView>();
  controlsField_ = std::make_shared<FieldView>();
  playButton_ = UIButton::buttonWithType(UIButtonTypeCustom);
  slider_ = UISlider::make();
  durationLabel_ = UILabel::make();
  durationLabel_->setTextAlignment(NSTextAlignmentCenter);
  speedSegments_ = std::make_shared<UISegmentedControl>(std::vector<std::string>{"½×", "1×", "2×", "4×", "8×"});
  // Index 1 is 1×, the speed that speedForSegment also falls back to.
  speedSegments_->setSelectedSegmentIndex(1);
  musicTable_ = UITableView::make(CGRectZero);
  buttonMusic_ = UIButton::buttonWithType(UIButtonTypeSystem);
  buttonUpload_ = UIButton::buttonWithType(UIButtonTypeSystem);
  buttonExport_ = UIButton::buttonWithType(UIButtonTypeSystem);
  for (const auto& v : std::vector<std::shared_ptr<UIView>>{playButton_, slider_, durationLabel_})
    controlsField_->addSubview(v);
  for (const auto& v : std::vector<std::shared_ptr<UIView>>{playerView_, controlsField_, speedSegments_, musicTable_,
                                                            buttonMusic_, buttonUpload_, buttonExport_})
    root->addSubview(v);
  setView(root);
}

void RecorderExport::viewDidLayoutSubviews() {
  const CGRect b = view()->bounds();
  const CGFloat full = b.size.width;
  // The pad layout limits the column to kPadColumnWidth and centres it. The preview and the
  // background of the controls still span the full width.
  const CGFloat w = nibName_ == kPadLayout ? std::min(full, kPadColumnWidth) : full;
  const CGFloat x = std::floor((full - w) / 2), inner = w - 2 * kPad, left = x + kPad;
  // The rows under the preview with their gaps: 44+12+32+12+44+12+44+12 = 212. A height of 667
  // leaves 455 for the preview. On a very short view the preview keeps 44 and the lower rows run
  // past the edge.
  const CGFloat below = kRow + kPad + 32 + kPad + kRow + kPad + kRow + kPad;
  const CGFloat previewH = std::max<CGFloat>(kRow, b.size.height - below);
  playerView_->setFrame(CGRectMake(0, 0, full, previewH));
  CGFloat y = previewH;
  controlsField_->setFrame(CGRectMake(0, y, full, kRow));
  playButton_->setFrame(CGRectMake(left, 0, kRow, kRow));
  durationLabel_->setFrame(CGRectMake(x + w - kPad - 64, 0, 64, kRow));
  // The slider fills the space between the button and the time, with gaps of 8. For a full width
  // of 375 it starts at 64, is 227 wide and ends at 291; the label starts at 299.
  slider_->setFrame(CGRectMake(left + kRow + 8, 0, w - 2 * kPad - kRow - 72 - 8, kRow));
  y += kRow + kPad;
  speedSegments_->setFrame(CGRectMake(left, y, inner, 32));
  y += 32 + kPad;
  musicTable_->setFrame(CGRectMake(left, y, inner, kRow));
  y += kRow + kPad;
  // Three equal buttons and two gaps of 8 fill the inner width exactly.
  const CGFloat third = (inner - 2 * 8) / 3;
  buttonMusic_->setFrame(CGRectMake(left, y, third, kRow));
  buttonUpload_->setFrame(CGRectMake(left + third + 8, y, third, kRow));
  buttonExport_->setFrame(CGRectMake(left + 2 * (third + 8), y, third, kRow));
}

void RecorderExport::viewDidLoad() {
  // The handlers below are stored in objects this screen owns, so they capture it weakly; a strong
  // reference would form a cycle and the destructor would not run.
  std::weak_ptr<RecorderExport> weak = self();
  setEdgesForExtendedLayout(UIRectEdgeNone);
  const auto& background = IMPanelHost::desktopBackground();
  // The desktop background is an optional hook; when it is unset the preview is black.
  playerView_->setBackgroundColor(background ? background() : UIColor::blackColor());
  view()->setBackgroundColor(IMStyle::color(kIMStyleBodyBg));
  controlsField_->setCornerRadius(0);
  controlsField_->setBackgroundColor(UIColor::colorWithPatternImage(UIImage::imageNamed("subtle_surface")));
  setTitle(Le("Video Export"));
  navigationItem().setRightBarButtonItem(
      UIBarButtonItem::itemWithBarButtonSystemItem(UIBarButtonSystemItemCancel, [weak](UIBarButtonItem&) {
        if (auto s = weak.lock()) s->cancelTapped();
      }));
  navigationItem().setLeftBarButtonItem(
      UIBarButtonItem::itemWithTitle(Le("Resume"), UIBarButtonItemStylePlain, [weak](UIBarButtonItem&) {
        if (auto s = weak.lock()) s->backTapped();
      }));
  // The empty title applies to the back button shown on screens pushed on top of this one.
  navigationItem().setBackBarButtonItem(UIBarButtonItem::itemWithTitle("", UIBarButtonItemStylePlain, nullptr));
  // Labels ignore touches by default, so without this the tap recognizer below would not fire.
  durationLabel_->setUserInteractionEnabled(true);
  auto tap = std::make_shared<UITapGestureRecognizer>();
  tap->addTarget(nullptr, [weak](UIGestureRecognizer& g) {
    auto s = weak.lock();
    if (s && g.state() == UIGestureRecognizerStateEnded) s->onTimeTapped();
  });
  durationLabel_->addGestureRecognizer(tap);
  IMStyle::styleLabel(*durationLabel_);
  IMStyle::styleAllButtonsInView(view());
  IMStyle::styleAllLabelsInView(view());
  IMStyle::styleSegment(*speedSegments_);
  slider_->setTintColor(IMStyle::color(kIMStyleAccent));
  if (auto image = UIImage::imageNamed("video_play"))
    playButton_->setImage(image->imageWithTintColor(IMStyle::color(kIMStyleTextColor)), UIControlStateNormal);
  // Binds a control's event to a method of this screen through the weak reference; an event that
  // arrives after the screen has gone does nothing.
  const auto wire = [&](const std::shared_ptr<UIControl>& control, unsigned events, void (RecorderExport::*action)()) {
    control->addTarget(nullptr, [weak, action](UIControl&, const std::shared_ptr<UIEvent>&) {
      if (auto s = weak.lock()) ((*s).*action)();
    }, events);
  };
  wire(playButton_, UIControlEventTouchUpInside, &RecorderExport::play);
  wire(slider_, UIControlEventValueChanged, &RecorderExport::sliderChanged);
  wire(speedSegments_, UIControlEventValueChanged, &RecorderExport::speedChanged);
  wire(buttonMusic_, UIControlEventTouchUpInside, &RecorderExport::selectMusicTapped);
  wire(buttonExport_, UIControlEventTouchUpInside, &RecorderExport::exportToPhotosTapped);
  buttonMusic_->setTitle(Le("Music"), UIControlStateNormal);
  buttonUpload_->setTitle(Le("Upload"), UIControlStateNormal);
  buttonExport_->setTitle(Le("Export"), UIControlStateNormal);
  musicTable_->setDataSource(self());
  musicTable_->setDelegate(self());
  musicTable_->setRowHeight(kRow);
  IMStyle::styleTableView(*musicTable_);
  // No player exists yet on the first load, so this switches off the play button and music
  // selection until the item is ready.
  syncUI();
  // loadParts creates composition_ at once, so the test also covers a load still in progress.
  if (!composition_) loadParts();
}

void RecorderExport::viewWillAppear(bool) {
  for (const auto& button : {buttonExport_, buttonMusic_, buttonUpload_}) IMStyle::styleButton(*button);
  // The accent colours come after styleButton, so that the general style does not replace them on
  // the export button.
  buttonExport_->setBackgroundColor(IMStyle::color(kIMStyleAccent));
  buttonExport_->setTitleColor(IMStyle::color(kIMStyleBtnAccentColor), UIControlStateNormal);
}

// Starts loading the parts and returns; partLoaded continues on the main queue. With no part on
// disk no callback comes, and the play button stays disabled.
void RecorderExport::loadParts() {
  composition_ = AVMutableComposition::composition();
  videoAsset_.clear();
  videoDurationsLoaded_ = videoTracksLoaded_ = 0;
  const auto fm = NSFileManager::defaultManager();
  std::weak_ptr<RecorderExport> weak = self();
  uint32_t i = 0;
  // Parts are numbered from 0 without gaps: if files 0, 1 and 3 exist, the search stops at 2 and
  // loads two parts.
  for (; i < IMVideoRecorder::kMaxParts && fm->fileExistsAtPath(IMVideoRecorder::getFilenameForPart(i)); ++i) {
    // Precise timing is requested because joinParts uses each duration as the length to insert.
    auto asset = AVURLAsset::URLAssetWithURL(NSURL::fileURLWithPath(IMVideoRecorder::getFilenameForPart(i)),
                                             NSAny::dictionary({{AVURLAssetPreferPreciseDurationAndTimingKey, true}}));
    videoAsset_.push_back(asset);
    asset->loadValuesAsynchronouslyForKeys({"duration", "tracks"}, [weak, asset, i] {
      // The loading callback may come on any thread. Moving to the main queue lets the counters
      // and views be used without a lock.
      dispatch_async(dispatch_get_main_queue(), [weak, asset, i] {
        if (auto s = weak.lock()) s->partLoaded(asset, i);
      });
    });
  }
  // Set after the loop, yet before any partLoaded runs: those blocks wait on the main queue until
  // this method has returned. partLoaded compares its counters with this number.
  videoParts_ = i;
}

// Runs once per part, in whatever order the parts finish. Durations and tracks are counted
// separately, and the last part to report sets the matching state bit. The index is used only in
// the log.
void RecorderExport::partLoaded(const std::shared_ptr<AVURLAsset>& asset, uint32_t index) {
  NSErrorPtr durationError, tracksError;
  const AVKeyValueStatus durationStatus = asset->statusOfValueForKey("duration", &durationError);
  const AVKeyValueStatus tracksStatus = asset->statusOfValueForKey("tracks", &tracksError);
  if (durationStatus == AVKeyValueStatusFailed)
    im_log("Part %d: The asset's duration was not loaded:\n%s", int(index),
           durationError ? durationError->localizedDescription().c_str() : "");
  if (tracksStatus == AVKeyValueStatusFailed)
    im_log("Part %d: The asset's track was not loaded:\n%s", int(index),
           tracksError ? tracksError->localizedDescription().c_str() : "");
  if (durationStatus == AVKeyValueStatusLoaded || durationStatus == AVKeyValueStatusFailed) {
    if (++videoDurationsLoaded_ == videoParts_) {
      CMTime sum = kCMTimeZero;
      // Adding an invalid time would make the whole sum invalid, and setDuration would then ignore
      // it.
      for (const auto& a : videoAsset_)
        if (CMTIME_IS_VALID(a->duration())) sum = CMTimeAdd(sum, a->duration());
      setDuration(sum);
      updateState(kDurationsLoaded);
    }
  }
  if (tracksStatus == AVKeyValueStatusLoaded || tracksStatus == AVKeyValueStatusFailed) {
    if (++videoTracksLoaded_ == videoParts_) updateState(kTracksLoaded);
  }
}

// Shows whole minutes and seconds, cut rather than rounded: 125.7 s becomes "2:05". The slider's
// maximum is in seconds, the same unit the time observer writes. An invalid time changes nothing.
void RecorderExport::setDuration(CMTime d) {
  if (!CMTIME_IS_VALID(d)) return;
  duration_ = d;
  const float seconds = float(CMTimeGetSeconds(d));
  if (durationLabel_)
    durationLabel_->setText(ns_format("%d:%02d", int(seconds / 60), int(std::fmod(seconds, 60.0f))));
  if (slider_) slider_->setMaximumValue(seconds);
}

void RecorderExport::updateState(uint32_t bits) {
  state_ |= bits;
  // Goes on only when both bits are set, in either order. The videoTrack_ test keeps a later call
  // from joining the parts a second time.
  if ((state_ & (kDurationsLoaded | kTracksLoaded)) != (kDurationsLoaded | kTracksLoaded) || videoTrack_) return;
  videoTrack_ = composition_->addMutableTrackWithMediaType(AVMediaTypeVideo, kCMPersistentTrackID_Invalid);
  // The order is needed: joinParts fills the track just added, replacePlayerItem plays the
  // finished composition and creates player_, and the observer below needs that player.
  joinParts();
  replacePlayerItem();
  if (!playerObserver_) {
    std::weak_ptr<RecorderExport> weak = self();
    // Moves the slider ten times per second of playback time.
    playerObserver_ = player_->addPeriodicTimeObserverForInterval(CMTimeMake(1, 10), [weak](CMTime time) {
      auto s = weak.lock();
      if (s && s->slider_) s->slider_->setValue(float(CMTimeGetSeconds(time)));
    });
  }
}

void RecorderExport::joinParts() {
  // Runs after all parts have been counted, so shrinking the list and videoParts_ no longer
  // affects the loading. Dropping parts without a video track also makes front() below valid.
  std::erase_if(videoAsset_, [](const std::shared_ptr<AVURLAsset>& a) {
    return a->tracksWithMediaType(AVMediaTypeVideo).empty() || !CMTIME_IS_VALID(a->duration()) ||
           a->duration().value == 0;
  });
  videoParts_ = uint32_t(videoAsset_.size());
  CMTime total = kCMTimeZero;
  for (const auto& asset : videoAsset_) {
    NSErrorPtr error;
    const auto track = asset->tracksWithMediaType(AVMediaTypeVideo).front();
    // An invalid start time tells AVFoundation to append at the end of the track: parts of 4 s and
    // 6 s start at 0 and 4, and the total is 10 s. Only the first video track of each part is
    // inserted.
    if (!videoTrack_->insertTimeRange(CMTimeRangeMake(kCMTimeZero, asset->duration()), track, kCMTimeInvalid, &error))
      im_log("Error insterting video track: %s", error ? error->localizedDescription().c_str() : "");
    total = CMTimeAdd(total, asset->duration());
  }
  totalVideoSourceDuration_ = total;
}

void RecorderExport::replacePlayerItem() {
  // The token belongs to the old item, so it is removed before playerItem_ is replaced.
  if (playerItem_ && statusObserver_) playerItem_->removeStatusObserver(statusObserver_);
  playerItem_ = AVPlayerItem::playerItemWithAsset(composition_);
  std::weak_ptr<RecorderExport> weak = self();
  statusObserver_ = playerItem_->addStatusObserver([weak](AVPlayerItemStatus) {
    if (auto s = weak.lock()) s->syncUI();
  });
  if (player_) {
    // Keeping the existing player leaves its time observer and its link to the preview layer
    // intact.
    player_->replaceCurrentItemWithPlayerItem(playerItem_);
  } else {
    player_ = AVPlayer::playerWithPlayerItem(playerItem_);
    playerView_->setPlayer(player_);
  }
}

void RecorderExport::removeObservers() {
  if (playerItem_ && statusObserver_) playerItem_->removeStatusObserver(statusObserver_);
  // Clearing the tokens keeps the destructor and replacePlayerItem from removing the same observer
  // twice.
  statusObserver_ = 0;
  if (player_ && playerObserver_) player_->removeTimeObserver(playerObserver_);
  playerObserver_ = 0;
}

// Called at set-up and on each status change of the item. The null tests let it run before the
// views or the player exist.
void RecorderExport::syncUI() {
  const bool ready = player_ && player_->currentItem() && player_->currentItem()->status() == AVPlayerItemStatusReadyToPlay;
  if (playButton_) playButton_->setEnabled(ready);
  if (musicTable_) musicTable_->setAllowsSelection(ready);
}

std::shared_ptr<UITableViewCell> RecorderExport::cellForRowAtIndexPath(UITableView& table, NSIndexPath) {
  auto cell = table.dequeueReusableCellWithIdentifier("MusicCell");
  if (!cell) cell = UITableViewCell::make(UITableViewCellStyleDefault, "MusicCell");
  cell->setBackgroundColor(nullptr);
  IMStyle::styleLabel(*cell->textLabel());
  // The text is set on every call, because a reused cell still carries its earlier title.
  cell->textLabel()->setText(song_ ? song_->title() : Le("No music"));
  return cell;
}

void RecorderExport::didSelectRowAtIndexPath(UITableView& table, NSIndexPath indexPath) {
  // Deselecting first keeps the row from staying highlighted; the tap then does the same as the
  // music button.
  table.deselectRowAtIndexPath(indexPath, true);
  selectMusicTapped();
}
