#include "desktop/IMDesktopView.h"

#include <algorithm>
#include <cmath>

#include "canvas/SketchView.h"
#include "util/image.h"
#include "util/screen.h"

IMDesktopView::IMDesktopView(CGRect frame) : UIView(frame) {
  setExclusiveTouch(false);
  setMultipleTouchEnabled(true);
  setUserInteractionEnabled(true);
}

void IMDesktopView::setSketchView(const std::shared_ptr<SketchView>& sketchView) {
  sketchView_ = sketchView;
  resetTransform();
}

float IMDesktopView::zoomToFitScale() const {
  const auto canvas = sketchView();
  if (!canvas) return 1;
  const CGSize window = key_window_size();
  // Without a window there is nothing to fit into.
  if (!(window.width > 0 && window.height > 0)) return 1;
  CGSize size = canvas->getCanvasSize();
  if (orientation_swaps_axes(int(canvas->savedOrientation()))) std::swap(size.width, size.height);
  const double d = std::max(size.width / window.width, size.height / window.height);
  if (!(d > 0)) return 1;
  return float(1 / d);
}

void IMDesktopView::resetTransform() {
  const auto canvas = sketchView();
  if (!canvas) return;
  const float scale = zoomToFitScale();
  const CGAffineTransform target = CGAffineTransformConcat(
      orientation_transform(int(canvas->savedOrientation()), 0, 0), CGAffineTransformMakeScale(scale, scale));
  originalTransform_ = target;
  canvas->setTransform(target);
}
