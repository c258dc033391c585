#pragma once
// The drawing desktop's view around the canvas. It owns the canvas's zoom,
// rotation and panning; the canvas asks it to put them back to the initial
// fit (resetTransform): the sketch's saved orientation, scaled so that the
// whole canvas fits the key window. It also receives the fingers on the
// canvas: the first one draws (the canvas's input operations); a second
// one landing while the canvas can still give the stroke up cancels it,
// and the fingers then belong to the gesture code.
//
//   auto desktop = IMDesktopView::make(window->bounds());
//   desktop->addSubview(canvas);
//   desktop->setSketchView(canvas);        // also fits the canvas
//
// Main thread only.
#include <memory>
#include <vector>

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

  // ---- touches ----
  void touchesBegan(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
  void touchesMoved(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
  void touchesEnded(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
  void touchesCancelled(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
  void touchesEstimatedPropertiesUpdated(const UITouchSet& touches) override;
  // The touch drawing now, or none.
  std::shared_ptr<UITouch> drawingTouch() const { return drawingTouch_; }
  // The fingers that are not drawing, in address order (a pair keeps its
  // order from event to event).
  const UITouchSet& gestureTouches() const { return gestureTouches_; }

 private:
  void addGestureTouch(const std::shared_ptr<UITouch>& touch);
  void removeGestureTouches(const UITouchSet& touches);

  std::weak_ptr<SketchView> sketchView_;
  CGAffineTransform originalTransform_ = CGAffineTransformIdentity;
  std::shared_ptr<UITouch> drawingTouch_;
  UITouchSet gestureTouches_;
};
