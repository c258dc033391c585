#pragma once
// A thin line between two points: one colour, or white dashes on black
// that can march along the line (30 steps a second through eight shared
// patterns, each one point further). The patterns are shared by all live
// lines: made when needed, released with the last line.
#include <memory>

#include "platform/uikit/UIView.h"

class NSTimer;

class IMDashedLineView : public UIView {
 public:
  static constexpr int kPatternCount = 8;

  // A dashed line (alpha 0.85, pattern 0).
  IMDashedLineView();
  // A line in one colour (the patterns are made only when it animates).
  explicit IMDashedLineView(std::shared_ptr<UIColor> color);
  ~IMDashedLineView() override;
  std::string className() const override { return "IMDashedLineView"; }

  // Centre between a and b, length |ab| (height the screen's scale), turned along ab.
  void placeFrom(CGPoint a, CGPoint b);
  bool animated() const { return animated_; }
  void setAnimated(bool animated);
  int32_t animIndex() const { return animIndex_; }
  bool isTimerRunning() const { return timer_ != nullptr; }
  void animate();

  static int32_t liveCount();
  // The shared pattern colours (empty while none exist).
  static bool patternsExist();

 private:
  std::shared_ptr<NSTimer> timer_;
  int32_t animIndex_ = 0;
  bool animated_ = false;
};
