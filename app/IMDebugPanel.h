#pragma once
// A dock panel for developers: the process's memory figures (refreshed
// every half second), the canvas colour-space switch, a GPU capture
// toggle, and the stroke bench, which draws 32 weaving strokes on the
// canvas through its normal input methods. The bench runs on a worker
// queue and reaches the canvas only through blocks on the main queue, in
// order, waiting at the end of every stroke. No screen opens the panel.
//
//   auto panel = IMDebugPanel::make(CGRectZero);
//   panel->sizeToFit();                          // 320 x 240
//   panel->setSketchView(sketchView);
//   view->addSubview(panel);
#include <functional>
#include <memory>

#include "panels/IMDockPanel.h"
#include "util/device.h"

class NSTimer;
class SketchView;
class UIButton;
class UILabel;
class UIStackView;
class UISwitch;
class UIToolbar;
class UITouch;

// The canvas input the stroke bench drives, one block per phase; each is
// called on the main thread.
struct IMStrokeBenchInput {
  std::function<void(const std::shared_ptr<UITouch>&)> began, moved, ended;
};

enum IMStrokeBenchPhase { IMStrokeBenchBegan, IMStrokeBenchMoved, IMStrokeBenchEnded };

class IMDebugPanel : public IMDockPanel {
 public:
  static constexpr double kRefreshInterval = 0.5;
  static constexpr double kBenchMovePause = 1.0 / 1440;
  static constexpr int kBenchRows = 4, kBenchColumns = 8;
  using MemoryQuery = std::function<task_memory_info_s()>;
  using BenchPointVisitor = std::function<void(int stroke, IMStrokeBenchPhase phase, CGPoint at)>;

  // Built and laid out, with the memory timer running.
  static std::shared_ptr<IMDebugPanel> make(CGRect frame = CGRectZero);
  // The controls only: not laid out, no timer.
  static std::shared_ptr<IMDebugPanel> makeWithCoder();
  explicit IMDebugPanel(CGRect frame = CGRectZero);
  ~IMDebugPanel() override;
  std::string className() const override { return "IMDebugPanel"; }

  CGSize sizeThatFits(CGSize size) const override;
  void layoutSubviews() override;

  const std::shared_ptr<SketchView>& sketchView() const { return sketchView_; }
  void setSketchView(std::shared_ptr<SketchView> view) { sketchView_ = std::move(view); }

  void handleRecord();
  void handleSRGBChange();
  // Starts the bench on a worker queue; nothing without a canvas.
  void handleStrokeBench();
  void handleClose() {}
  // Reads the memory figures into the three labels.
  void refreshMemory();

  // The bench's points in order, stroke by stroke, for a canvas of
  // `canvasSize` pixels: 4 rows of 8 columns, each stroke a began, one move
  // per pixel of a quarter of the height, and an ended.
  static void strokeBenchPoints(CGSize canvasSize, const BenchPointVisitor& visit);
  // Draws the bench's strokes on a canvas of `canvasSize` pixels from the
  // calling thread (not the main thread), sleeping `pause` seconds after
  // every move; prints each stroke's number and a closing line.
  static void runStrokeBench(CGSize canvasSize, const IMStrokeBenchInput& input, double pause);
  // The pause between the bench's moves (tests and benchmarks shorten it).
  double benchMovePause() const { return benchMovePause_; }
  void setBenchMovePause(double seconds) { benchMovePause_ = seconds; }
  // Replaces the memory query (nullptr: the process's own).
  static void setMemoryQuery(MemoryQuery query);

  const std::shared_ptr<UILabel>& memAvailLabel() const { return memAvailLabel_; }
  const std::shared_ptr<UILabel>& memUsedLabel() const { return memUsedLabel_; }
  const std::shared_ptr<UILabel>& memPeakLabel() const { return memPeakLabel_; }
  const std::shared_ptr<UIButton>& recordButton() const { return recordButton_; }
  const std::shared_ptr<UIButton>& benchButton() const { return benchButton_; }
  const std::shared_ptr<UISwitch>& sRGBSwitch() const { return sRGBSwitch_; }
  const std::shared_ptr<UILabel>& sRGBLabel() const { return sRGBLabel_; }
  const std::shared_ptr<UIToolbar>& toolbar() const { return toolbar_; }
  const std::shared_ptr<NSTimer>& updateTimer() const { return updateTimer_; }

 private:
  void buildControls();
  void buildToolbar();
  void startTimer();

  std::shared_ptr<UIToolbar> toolbar_;
  std::shared_ptr<UILabel> memAvailLabel_, memUsedLabel_, memPeakLabel_, sRGBLabel_;
  std::shared_ptr<UIButton> recordButton_, benchButton_;
  std::shared_ptr<UISwitch> sRGBSwitch_;
  std::shared_ptr<UIStackView> row_, stack_;
  std::shared_ptr<NSTimer> updateTimer_;
  std::shared_ptr<SketchView> sketchView_;
  double benchMovePause_ = kBenchMovePause;
};
