#pragma once
// The drawing desktop's view around the canvas. It owns the canvas's zoom,
// rotation and panning; the canvas asks it to put them back to the initial
// fit (resetTransform): the sketch's saved orientation, scaled so that the
// whole canvas fits the key window.
//
//   auto desktop = IMDesktopView::make(window->bounds());
//   desktop->addSubview(canvas);
//   desktop->setSketchView(canvas);        // also fits the canvas
//
// Main thread only.
#include <memory>

#include "canvas/SketchViewContainer.h"
#include "platform/cg/cg_affine_transform.h"
#include "platform/uikit/UIView.h"

class SketchView;

class IMDesktopView : public UIView, public SketchViewContainer {
 public:
  explicit IMDesktopView(CGRect frame = CGRectZero);
  static std::shared_ptr<IMDesktopView> make(CGRect frame) { return std::make_shared<IMDesktopView>(frame); }
  std::string className() const override { return "IMDesktopView"; }

  std::shared_ptr<SketchView> sketchView() const { return sketchView_.lock(); }
  // Keeps the canvas (weakly; the controller adds it as a subview) and fits it.
  void setSketchView(const std::shared_ptr<SketchView>& sketchView);

  // The transform the canvas was last fitted with.
  CGAffineTransform originalTransform() const { return originalTransform_; }
  // The canvas in its saved orientation at the fitting zoom, at once.
  void resetTransform() override;
  // 1 / the larger of canvas width / window width and canvas height /
  // window height (sides exchanged when the saved orientation turns the
  // canvas a quarter); 1 when that cannot be had (no window, no canvas).
  float zoomToFitScale() const;

 private:
  std::weak_ptr<SketchView> sketchView_;
  CGAffineTransform originalTransform_ = CGAffineTransformIdentity;
};
