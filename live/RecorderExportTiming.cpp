// How long the exported video lasts: the recorded time divided by the
// chosen speed, squeezed to a song shorter than the recording, or a custom
// duration between one second and one hour. Only the video track's time
// is scaled; a song plays at its own pace, cut where the video ends.
#include <cmath>
#include <cstdlib>

#include "live/RecorderExport.h"
#include "panels/IMAlertController.h"
#include "platform/base/im_log.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UISegmentedControl.h"
#include "platform/uikit/UISlider.h"

namespace {

std::string Lt(const std::string& key) { return NSLocalizedString(key, ""); }

}  // namespace

float RecorderExport::speedFromSegment() const {
  return speedForSegment(speedSegments_ ? speedSegments_->selectedSegmentIndex() : 1);
}

void RecorderExport::speedChanged() { applyMediaItem(song_); }

void RecorderExport::scaleVideoTo(CMTime d) {
  if (!videoTrack_ || !CMTIME_IS_VALID(duration_)) return;
  videoTrack_->scaleTimeRange(CMTimeRangeMake(kCMTimeZero, duration_), d);
  setDuration(d);
}

void RecorderExport::applyMediaItem(const std::shared_ptr<MPMediaItem>& item) {
  song_ = item;
  std::shared_ptr<AVURLAsset> music;
  if (item) music = AVURLAsset::URLAssetWithURL(item->assetURL());
  if (audioTrack_) {
    composition_->removeTrack(audioTrack_);
    audioTrack_.reset();
  }
  if (!videoTrack_) return;  // the parts have not loaded yet
  if (music && CMTIME_IS_VALID(music->duration()) &&
      CMTimeGetSeconds(music->duration()) < CMTimeGetSeconds(totalVideoSourceDuration_)) {
    scaleVideoTo(music->duration());
  } else {
    const float f = speedFromSegment();
    scaleVideoTo(CMTimeMultiplyByFloat64(totalVideoSourceDuration_, double(1.0f / f)));
  }
  if (music) {
    const auto tracks = music->tracksWithMediaType(AVMediaTypeAudio);
    if (!tracks.empty()) {
      audioTrack_ = composition_->addMutableTrackWithMediaType(AVMediaTypeAudio, kCMPersistentTrackID_Invalid);
      NSErrorPtr error;
      if (!audioTrack_->insertTimeRange(CMTimeRangeMake(kCMTimeZero, duration_), tracks.front(), kCMTimeZero, &error))
        im_log("Error inserting the music: %s", error ? error->localizedDescription().c_str() : "");
    }
  }
  if (musicTable_) musicTable_->reloadData();
  replacePlayerItem();
  player_->pause();
  player_->seekToTime(kCMTimeZero);
  player_->play();
}

void RecorderExport::play() {
  if (!player_) return;
  player_->seekToTime(kCMTimeZero);
  player_->play();
}

void RecorderExport::sliderChanged() {
  if (player_ && slider_) player_->seekToTime(CMTimeMake(int64_t(slider_->value()), 1));
}

void RecorderExport::selectMusicTapped() {
  auto picker = std::make_shared<MPMediaPickerController>(MPMediaTypeMusic);
  picker->setDelegate(std::static_pointer_cast<RecorderExport>(shared_from_this()));
  picker->setAllowsPickingMultipleItems(false);
  picker->setShowsCloudItems(false);
  picker->setPrompt(Lt("Select music"));
  presentViewController(picker, true);
}

void RecorderExport::mediaPicker(const std::shared_ptr<MPMediaPickerController>& picker,
                                 const std::shared_ptr<MPMediaItemCollection>& collection) {
  applyMediaItem(collection && collection->count() ? collection->items().front() : nullptr);
  picker->dismissViewControllerAnimated(true);
}

void RecorderExport::mediaPickerDidCancel(const std::shared_ptr<MPMediaPickerController>& picker) {
  applyMediaItem(nullptr);
  picker->dismissViewControllerAnimated(true);
}

void RecorderExport::onTimeTapped() {
  std::weak_ptr<RecorderExport> weak = std::static_pointer_cast<RecorderExport>(shared_from_this());
  IMAlertController::promptForTextWithTitle(Lt("Custom duration"), Lt("Please enter a duration for the video in seconds."),
                                            durationLabel_ ? durationLabel_->text() : "", self(),
                                            [weak](const std::string& answer) {
                                              if (auto s = weak.lock()) s->applyCustomDuration(answer);
                                            });
}

double RecorderExport::parseDuration(const std::string& answer) {
  std::vector<std::string> parts;
  size_t from = 0;
  for (size_t colon; (colon = answer.find(':', from)) != std::string::npos; from = colon + 1)
    parts.push_back(answer.substr(from, colon - from));
  parts.push_back(answer.substr(from));
  static const double unit[] = {1, 60, 3600};
  double total = 0;
  for (size_t k = 0; k < 3 && k < parts.size(); ++k) {
    const std::string& part = parts[parts.size() - 1 - k];
    // Read as a float: leading spaces, then as much of a number as there
    // is; no number reads as 0.
    total += double(std::strtof(part.c_str(), nullptr)) * unit[k];
  }
  return total;
}

void RecorderExport::applyCustomDuration(const std::string& answer) {
  const double t = parseDuration(answer);
  // A total that is not a number ("nan", "inf") is refused with the
  // shortest answers rather than scaling the video to it.
  if (!std::isfinite(t) || t <= 0) {
    IMAlertController::alertWithTitle(Lt("Invalid time"), Lt("Custom duration must be at least a second"));
    return;
  }
  if (t > 3600) {
    IMAlertController::alertWithTitle(Lt("Invalid time"), Lt("Custom duration must be less than an hour"));
    return;
  }
  scaleVideoTo(CMTimeMakeWithSeconds(t, CMTIME_IS_VALID(duration_) ? duration_.timescale : 600));
}
