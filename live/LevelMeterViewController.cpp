// The level meter's controller: the meter is made with the view and
// detached (queue none, out of the view) before it could outlive its queue.
#include "live/LevelMeterViewController.h"

#include "platform/media/AudioQueueLevelMeterView.h"
#include "platform/uikit/CALayer.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIView.h"

std::shared_ptr<LevelMeterViewController> LevelMeterViewController::make() {
  return std::make_shared<LevelMeterViewController>();
}

LevelMeterViewController::~LevelMeterViewController() { detachMeter(); }

void LevelMeterViewController::loadView() {
  UIViewController::loadView();
  view()->setFrame(CGRectMake(0, 0, kWidth, kHeight));
  meter_ = std::make_shared<AudioQueueLevelMeterView>(CGRectMake(0, 0, kWidth, kHeight));
  meter_->setContentScaleFactor(UIScreen::mainScreen()->scale());
  meter_->setBackgroundColor(UIColor::colorWithRed(0.195, 0.22, 0.285, 1));
  meter_->layer()->setBorderColor(UIColor::colorWithWhite(0, 0.5)->CGColor());
  view()->addSubview(meter_);
}

void LevelMeterViewController::setAudioQueue(AudioQueueRef queue) {
  view();  // the meter comes with the view
  if (meter_) meter_->setAudioQueue(queue);
}

void LevelMeterViewController::viewWillDisappear(bool animated) {
  UIViewController::viewWillDisappear(animated);
  detachMeter();
}

void LevelMeterViewController::detachMeter() {
  if (!meter_) return;
  meter_->setAudioQueue(nullptr);
  meter_->removeFromSuperview();
}
