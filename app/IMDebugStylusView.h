#pragma once
// A floating read-out of the stylus adapter's pressure, raw pressure and
// tilt, for diagnosing styluses; the drawing screen toggles it. It reads
// the adapter 30 times a second while it is in a view, and stops when it
// leaves its superview.
//
//   auto readout = IMDebugStylusView::make();
//   readout->sizeToFit();                       // 160 x 75
//   view->addSubview(readout);
#include <memory>

#include "panels/IMDockPanel.h"

class NSTimer;
class UILabel;

class IMDebugStylusView : public IMDockPanel {
 public:
  static constexpr double kInterval = 1.0 / 30;

  static std::shared_ptr<IMDebugStylusView> make();
  IMDebugStylusView();
  ~IMDebugStylusView() override;
  std::string className() const override { return "IMDebugStylusView"; }

  void layoutSubviews() override;
  CGSize sizeThatFits(CGSize size) const override;
  // The values as "%0.0f%%" of 100 times the adapter's readings.
  void onTimer();
  // Leaving the superview stops the timer.
  void willMoveToSuperview(const std::shared_ptr<UIView>& superview) override;

  const std::shared_ptr<UILabel>& pressureValue() const { return pressureValue_; }
  const std::shared_ptr<UILabel>& rawPressureValue() const { return rawPressureValue_; }
  const std::shared_ptr<UILabel>& tiltValue() const { return tiltValue_; }
  const std::shared_ptr<NSTimer>& timer() const { return timer_; }

 private:
  std::shared_ptr<UILabel> pressureLabel_, pressureValue_, rawPressureLabel_, rawPressureValue_, tiltLabel_, tiltValue_;
  std::shared_ptr<NSTimer> timer_;
};
