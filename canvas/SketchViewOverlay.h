#pragma once
// What the canvas asks of the drawing screen's outline view: the selection
// outline and the shape preview, each a path in the coordinates of the
// canvas view's superview, or none. The drawing screen fills it
// (desktop/SketchOverlay) and hands it to the canvas, which holds it weakly.
#include "platform/cg/cg_path.h"

class SketchViewOverlay {
 public:
  virtual ~SketchViewOverlay() = default;
  virtual void setSelection(const CGPathRef& path) = 0;
  virtual void setPath(const CGPathRef& path) = 0;
};
