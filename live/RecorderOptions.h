#pragma once
// The dialog before a time-lapse recording: three resolutions (the video
// 1080, 720 or 480 pixels high, never more than the canvas), the size they
// give, and "Start recording", which hands the chosen scale to the begin
// block; the dialog starts nothing itself. The last choice is kept in
// "recPrefSize".
//
//   auto options = std::make_shared<RecorderOptions>();
//   options->setCanvasSize(CGSizeMake(2048, 1536));
//   options->setBeginBlock([](float scale) { ... });
#include <array>
#include <functional>
#include <memory>

#include "platform/uikit/UIViewController.h"

class UILabel;
class UISegmentedControl;

class RecorderOptions : public UIViewController {
 public:
  static constexpr CGSize kPreferredSize = {320, 265};
  using BeginBlock = std::function<void(float scale)>;

  ~RecorderOptions() override;
  std::string className() const override { return "RecorderOptions"; }

  const BeginBlock& beginBlock() const { return beginBlock_; }
  void setBeginBlock(BeginBlock block) { beginBlock_ = std::move(block); }
  // Canvas pixels as seen on screen.
  CGSize canvasSize() const { return canvasSize_; }
  void setCanvasSize(CGSize size) { canvasSize_ = size; }
  const std::shared_ptr<UILabel>& resolutionLabel() const { return resolutionLabel_; }
  const std::shared_ptr<UISegmentedControl>& sizeControl() const { return sizeControl_; }
  const std::shared_ptr<UILabel>& sizeLabel() const { return sizeLabel_; }

  // The scales of "High", "Medium" and "Low".
  std::array<float, 3> scales() const;

  void loadView() override;
  void viewDidLoad() override;
  void cancelTapped();
  void recordTapped();
  void sizeChanged();
  void orientationChanged();
  void didRotateFromInterfaceOrientation();
  void settingsLoad();
  void settingsSave();

 private:
  void updateSizeLabel();

  BeginBlock beginBlock_;
  CGSize canvasSize_ = CGSizeZero;
  std::shared_ptr<UILabel> resolutionLabel_;
  std::shared_ptr<UISegmentedControl> sizeControl_;
  std::shared_ptr<UILabel> sizeLabel_;
};
