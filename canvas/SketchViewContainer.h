#pragma once
// What the canvas asks of the view that holds it (its superview, which
// owns the zoom, rotation and panning of the canvas). The drawing desktop
// implements it; the canvas finds it by asking its superview for it, so it
// never names the desktop's classes.
class SketchViewContainer {
 public:
  virtual ~SketchViewContainer() = default;
  // Zoom, rotation and panning back to the initial fit of the canvas.
  virtual void resetTransform() = 0;
};
