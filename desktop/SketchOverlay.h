#pragma once
// The drawing screen's outline view over the canvas: it keeps the
// selection outline (white dashes on black, so it shows on any colour) and
// the shape preview (a thin dark line) that the canvas pushes, in its
// superview's coordinates, and draws them. It lies over the canvas with the
// canvas's superview's bounds and takes no touches.
#include "canvas/SketchViewOverlay.h"
#include "platform/uikit/UIView.h"

class SketchOverlay : public UIView, public SketchViewOverlay {
 public:
  explicit SketchOverlay(CGRect frame = CGRectZero);
  std::string className() const override { return "SketchOverlay"; }

  void setSelection(const CGPathRef& path) override;
  void setPath(const CGPathRef& path) override;
  const CGPathRef& selection() const { return selection_; }
  const CGPathRef& path() const { return path_; }

  bool drawsContent() const override { return true; }
  void drawRect(CGRect rect) override;

 private:
  CGPathRef selection_;
  CGPathRef path_;
};
