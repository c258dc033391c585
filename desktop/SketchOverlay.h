#pragma once
// The drawing screen's outline view over the canvas: it keeps the
// selection outline and the shape preview that the canvas pushes, in its
// superview's coordinates, and draws them. The selection is drawn as
// marching ants: black and white 4-point dashes, offset by one point every
// 0.125 s through a chain of delayed calls on the main run loop that runs
// only while there is a selection (one chain at most). The view is hidden
// while it has nothing to draw and takes no touches.
#include "canvas/SketchViewOverlay.h"
#include "platform/uikit/UIView.h"

class SketchOverlay : public UIView, public SketchViewOverlay {
 public:
  static constexpr double kAntSeconds = 0.125;
  static constexpr int kAntPhases = 8;

  explicit SketchOverlay(CGRect frame = CGRectZero);
  std::string className() const override { return "SketchOverlay"; }

  void setSelection(const CGPathRef& path) override;
  void setPath(const CGPathRef& path) override;
  const CGPathRef& selection() const { return selection_; }
  const CGPathRef& path() const { return path_; }
  int antPhase() const { return antPhase_; }
  bool antsAnimating() const { return antsAnimating_; }

  // Hidden exactly when there is neither a path nor a selection; starts
  // the ants when a selection shows and they are not running.
  void updateHidden();
  // One ant step: the next phase and the next step in 0.125 s while a
  // selection remains, else the chain ends.
  void onAntTimer();

  bool drawsContent() const override { return true; }
  void drawRect(CGRect rect) override;

 private:
  CGPathRef selection_;
  CGPathRef path_;
  int antPhase_ = 0;
  bool antsAnimating_ = false;
};
