#pragma once
// The small popover content that shows the microphone's level while a
// voice clip is recorded: a 90 × 120 point level meter on a dark blue-grey
// ground. The meter lets go of its queue when the view is about to
// disappear and when the controller goes, so it never reads a queue the
// recorder disposed of.
#include <memory>

#include "platform/media/AudioQueue.h"
#include "platform/uikit/UIGeometry.h"
#include "platform/uikit/UIViewController.h"

class AudioQueueLevelMeterView;

class LevelMeterViewController : public UIViewController {
 public:
  static constexpr CGFloat kWidth = 90, kHeight = 120;

  static std::shared_ptr<LevelMeterViewController> make();
  ~LevelMeterViewController() override;
  std::string className() const override { return "LevelMeterViewController"; }

  void setAudioQueue(AudioQueueRef queue);
  const std::shared_ptr<AudioQueueLevelMeterView>& meter() const { return meter_; }

  void loadView() override;
  void viewWillDisappear(bool animated) override;
  bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) const {
    return orientation == UIInterfaceOrientationPortrait;
  }

 private:
  void detachMeter();
  std::shared_ptr<AudioQueueLevelMeterView> meter_;
};
