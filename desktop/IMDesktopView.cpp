#include "desktop/IMDesktopView.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "canvas/SketchView.h"
#include "platform/uikit/UITouch.h"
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

// ---- touches ----

void IMDesktopView::touchesBegan(const UITouchSet& touches, const std::shared_ptr<UIEvent>&) {
  const auto canvas = sketchView();
  for (const auto& touch : touches) {
    if (!canvas) {
      addGestureTouch(touch);
    } else if (!drawingTouch_ && gestureTouches_.empty()) {
      drawingTouch_ = touch;
      canvas->inputBegan(touch);
    } else if (drawingTouch_ && canvas->canCancel()) {
      // A second finger early in a stroke: the stroke gives way to a gesture.
      canvas->inputCancel();
      addGestureTouch(std::exchange(drawingTouch_, nullptr));
      addGestureTouch(touch);
    } else {
      addGestureTouch(touch);
    }
  }
}

void IMDesktopView::touchesMoved(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) {
  const auto canvas = sketchView();
  for (const auto& touch : touches)
    if (touch == drawingTouch_ && canvas) canvas->inputMoved(touch, event);
}

void IMDesktopView::touchesEnded(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) {
  const auto canvas = sketchView();
  for (const auto& touch : touches) {
    if (touch != drawingTouch_) continue;
    drawingTouch_.reset();
    if (canvas) canvas->inputEnded(touch, event);
  }
  removeGestureTouches(touches);
}

void IMDesktopView::touchesCancelled(const UITouchSet& touches, const std::shared_ptr<UIEvent>&) {
  const auto canvas = sketchView();
  for (const auto& touch : touches) {
    if (touch != drawingTouch_) continue;
    drawingTouch_.reset();
    if (canvas) canvas->inputCancel();
  }
  removeGestureTouches(touches);
}

void IMDesktopView::touchesEstimatedPropertiesUpdated(const UITouchSet& touches) {
  if (const auto canvas = sketchView()) canvas->inputEstimatedPropertiesUpdated(touches);
}

void IMDesktopView::addGestureTouch(const std::shared_ptr<UITouch>& touch) {
  const auto at = std::lower_bound(gestureTouches_.begin(), gestureTouches_.end(), touch,
                                   [](const auto& a, const auto& b) { return a->compareAddress(*b) < 0; });
  gestureTouches_.insert(at, touch);
}

void IMDesktopView::removeGestureTouches(const UITouchSet& touches) {
  std::erase_if(gestureTouches_, [&](const auto& t) { return std::find(touches.begin(), touches.end(), t) != touches.end(); });
}
