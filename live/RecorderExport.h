#pragma once
// The recording export screen: joins every recorded part into one video
// track, previews it, lets the person choose a speed, a custom duration or
// a song to play under it, and exports the result ("Final.mov" in the
// temporary folder) to the photo library. "Resume" goes back to drawing
// (the parts stay); Cancel, once saved or confirmed, deletes the parts.
//
//   auto screen = RecorderExport::initWithNibName(RecorderExport::kPadLayout);
//   screen->setDelegate(drawingScreen);
//   nav = UINavigationController::make(screen); present(nav);
//
// Main thread: loading and export completions come back to the main queue.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/media/AVMutableComposition.h"
#include "platform/media/AVPlayer.h"
#include "platform/media/MPMediaPickerController.h"
#include "platform/uikit/UITableView.h"
#include "platform/uikit/UIViewController.h"
#include "util/IMTemporaryFiles.h"

class AVAssetExportSession;
class FieldView;
class NSTimer;
class PlayerView;
class SketchView;
class UIButton;
class UILabel;
class UISegmentedControl;
class UISlider;

// The drawing screen, told when this screen is done.
class RecorderExportDelegate {
 public:
  virtual ~RecorderExportDelegate() = default;
  // Dismiss this screen without animation and resume recording.
  virtual void recorderResumeRecording() = 0;
  // Dismiss this screen, animated.
  virtual void recorderExportFinished() = 0;
};

class RecorderExport : public UIViewController,
                       public MPMediaPickerControllerDelegate,
                       public UITableViewDataSource,
                       public UITableViewDelegate {
 public:
  enum StateBits : uint32_t { kDurationsLoaded = 1, kTracksLoaded = 2 };
  static constexpr const char* kOutputName = "Final.mov";

  // A new screen, which becomes the one isVisible() asks about.
  static std::shared_ptr<RecorderExport> make();
  // The layouts: on a tablet the controls keep to a centred column under
  // the full-width preview; on a phone they span the screen.
  static constexpr const char* kPadLayout = "RecorderExportPad";
  static constexpr const char* kPhoneLayout = "RecorderExportPod";
  static constexpr CGFloat kPadColumnWidth = 540;
  // make() with one of the layouts (any other name lays out as a phone).
  static std::shared_ptr<RecorderExport> initWithNibName(const std::string& layout);
  const std::string& nibName() const { return nibName_; }
  // The last screen made still exists.
  static bool isVisible();
  // "<temporary folder>/Final.mov".
  static std::string outputPath();
  // The factor of a speed segment: 0.5, 1, 2, 4, 8; 1 for any other index.
  static float speedForSegment(long index);

  RecorderExport() = default;
  ~RecorderExport() override;
  std::string className() const override { return "RecorderExport"; }
  bool prefersStatusBarHidden() const override { return true; }

  std::weak_ptr<RecorderExportDelegate> delegate() const { return delegate_; }
  void setDelegate(std::weak_ptr<RecorderExportDelegate> d) { delegate_ = std::move(d); }
  std::shared_ptr<SketchView> sketchView() const { return sketchView_.lock(); }
  void setSketchView(const std::shared_ptr<SketchView>& v) { sketchView_ = v; }

  const std::shared_ptr<AVMutableComposition>& composition() const { return composition_; }
  const std::shared_ptr<AVMutableCompositionTrack>& videoTrack() const { return videoTrack_; }
  const std::shared_ptr<AVMutableCompositionTrack>& audioTrack() const { return audioTrack_; }
  uint32_t videoParts() const { return videoParts_; }
  uint32_t state() const { return state_; }
  CMTime totalVideoSourceDuration() const { return totalVideoSourceDuration_; }
  CMTime duration() const { return duration_; }
  const std::shared_ptr<MPMediaItem>& song() const { return song_; }
  const std::shared_ptr<AVAssetExportSession>& exportSession() const { return exportSession_; }
  const std::shared_ptr<AVPlayer>& player() const { return player_; }

  const std::shared_ptr<PlayerView>& playerView() const { return playerView_; }
  const std::shared_ptr<UIButton>& playButton() const { return playButton_; }
  const std::shared_ptr<UISlider>& slider() const { return slider_; }
  const std::shared_ptr<UILabel>& durationLabel() const { return durationLabel_; }
  const std::shared_ptr<UISegmentedControl>& speedSegments() const { return speedSegments_; }
  const std::shared_ptr<UITableView>& musicTable() const { return musicTable_; }
  const std::shared_ptr<UIButton>& buttonExport() const { return buttonExport_; }
  const std::shared_ptr<UIButton>& buttonMusic() const { return buttonMusic_; }
  const std::shared_ptr<UIButton>& buttonUpload() const { return buttonUpload_; }
  const std::shared_ptr<FieldView>& controlsField() const { return controlsField_; }

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidLayoutSubviews() override;

  // Actions.
  void play();
  void sliderChanged();
  void speedChanged();
  void selectMusicTapped();
  void exportToPhotosTapped();
  void backTapped();
  void cancelTapped();
  void onTimeTapped();
  // The custom duration typed in the prompt.
  void applyCustomDuration(const std::string& answer);
  // Seconds of a "h:m:s" answer (parts from the right: seconds, minutes,
  // hours); NaN where a part reads as a non-number.
  static double parseDuration(const std::string& answer);

  // Steps.
  void setDuration(CMTime d);
  void updateState(uint32_t bits);
  void applyMediaItem(const std::shared_ptr<MPMediaItem>& item);
  float speedFromSegment() const;
  void syncUI();
  void reportExportSessionFailure();
  // The photo library's answer for the saved video.
  void videoDidFinishSaving(const NSErrorPtr& error);

  // Music picker.
  void mediaPicker(const std::shared_ptr<MPMediaPickerController>& picker,
                   const std::shared_ptr<MPMediaItemCollection>& collection) override;
  void mediaPickerDidCancel(const std::shared_ptr<MPMediaPickerController>& picker) override;

  // The music table: one row naming the song (or none); a tap picks one.
  long numberOfRowsInSection(UITableView&, long) override { return 1; }
  std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(UITableView& table, NSIndexPath indexPath) override;
  void didSelectRowAtIndexPath(UITableView& table, NSIndexPath indexPath) override;

 private:
  void loadParts();
  void partLoaded(const std::shared_ptr<AVURLAsset>& asset, uint32_t index);
  void joinParts();
  void replacePlayerItem();
  void removeObservers();
  void scaleVideoTo(CMTime d);
  void discardRecording();
  void exportFinished();
  std::shared_ptr<RecorderExport> self();

  std::shared_ptr<AVMutableComposition> composition_;
  std::shared_ptr<AVMutableCompositionTrack> videoTrack_;
  std::shared_ptr<AVMutableCompositionTrack> audioTrack_;
  std::vector<std::shared_ptr<AVURLAsset>> videoAsset_;
  uint32_t videoParts_ = 0;
  uint32_t videoDurationsLoaded_ = 0, videoTracksLoaded_ = 0;
  uint32_t state_ = 0;
  CMTime totalVideoSourceDuration_ = kCMTimeZero;
  CMTime duration_ = kCMTimeInvalid;
  std::shared_ptr<MPMediaItem> song_;
  std::shared_ptr<AVAssetExportSession> exportSession_;
  std::unique_ptr<IMTemporaryFileHold> outputHold_;  // "Final.mov", from the export until saved or failed
  std::shared_ptr<NSTimer> progressTimer_;
  int playerObserver_ = 0;
  int statusObserver_ = 0;
  std::shared_ptr<AVPlayer> player_;
  std::shared_ptr<AVPlayerItem> playerItem_;

  std::shared_ptr<PlayerView> playerView_;
  std::shared_ptr<UIButton> playButton_;
  std::shared_ptr<UISlider> slider_;
  std::shared_ptr<UILabel> durationLabel_;
  std::shared_ptr<UISegmentedControl> speedSegments_;
  std::shared_ptr<UITableView> musicTable_;
  std::shared_ptr<UIButton> buttonExport_, buttonMusic_, buttonUpload_;
  std::shared_ptr<FieldView> controlsField_;
  std::weak_ptr<SketchView> sketchView_;
  std::weak_ptr<RecorderExportDelegate> delegate_;
  std::string nibName_ = kPhoneLayout;
};
