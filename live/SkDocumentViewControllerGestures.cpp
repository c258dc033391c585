// The live drawing screen's recognizers: two- and three-finger taps undo
// and redo unless a pinch, rotation or pan takes the touches; those three
// move the canvas view about the fingers, and only touches that start on
// the screen's own view or the canvas reach them and the stroke gesture.
#include <algorithm>
#include <cmath>

#include "live/SkDocument.h"
#include "live/SkDocumentViewController.h"
#include "live/SkStrokeGesture.h"
#include "platform/cg/cg_affine_transform.h"
#include "platform/uikit/MTKView.h"
#include "platform/uikit/UIPanGestureRecognizer.h"
#include "platform/uikit/UIPinchGestureRecognizer.h"
#include "platform/uikit/UIRotationGestureRecognizer.h"
#include "platform/uikit/UITapGestureRecognizer.h"
#include "platform/uikit/UITouch.h"

namespace {

// T followed by `step` taken about the point p.
CGAffineTransform about_point(CGAffineTransform t, CGAffineTransform step, CGPoint p) {
  // Order matters: p is moved to the origin, step acts there, and p is moved back, so p stays
  // fixed on screen. With p = (10, 0) and a scale of 2, (10, 0) returns to itself while (15, 0)
  // goes to (5, 0), then (10, 0), and ends at (20, 0). Since t is applied first, p must be given
  // in the space t maps into.
  const CGAffineTransform there = CGAffineTransformConcat(CGAffineTransformMakeTranslation(-p.x, -p.y), step);
  return CGAffineTransformConcat(t, CGAffineTransformConcat(there, CGAffineTransformMakeTranslation(p.x, p.y)));
}

}  // namespace

void SkDocumentViewController::addRecognizers() {
  auto me = sharedController();
  using Handler = void (SkDocumentViewController::*)(UIGestureRecognizer&);
  std::weak_ptr<SkDocumentViewController> weak = self();
  // Each closure holds the controller weakly, because the controller holds the recognizers and a
  // strong pointer would form a cycle. Once the controller is gone, the action does nothing.
  auto bound = [weak](Handler h) {
    return [weak, h](UIGestureRecognizer& sender) {
      if (auto screen = weak.lock()) (screen.get()->*h)(sender);
    };
  };
  strokeGesture_ = std::make_shared<SkStrokeGesture>(me, nullptr);
  undoGesture_ = std::make_shared<UITapGestureRecognizer>(me, bound(&SkDocumentViewController::handleUndoGesture));
  undoGesture_->setNumberOfTouchesRequired(2);
  redoGesture_ = std::make_shared<UITapGestureRecognizer>(me, bound(&SkDocumentViewController::handleRedoGesture));
  redoGesture_->setNumberOfTouchesRequired(3);
  view()->addGestureRecognizer(undoGesture_);
  view()->addGestureRecognizer(redoGesture_);
  // The pan must stay third, since the cast below picks it by index.
  const std::shared_ptr<UIGestureRecognizer> movers[] = {
      std::make_shared<UIPinchGestureRecognizer>(me, bound(&SkDocumentViewController::gesturePinchAction)),
      std::make_shared<UIRotationGestureRecognizer>(me, bound(&SkDocumentViewController::gestureRotationAction)),
      std::make_shared<UIPanGestureRecognizer>(me, bound(&SkDocumentViewController::gesturePanAction))};
  // With a minimum of two touches, a single finger is left to the stroke gesture.
  std::static_pointer_cast<UIPanGestureRecognizer>(movers[2])->setMinimumNumberOfTouches(2);
  for (const auto& g : movers) {
    // The delegate methods at the end of this file answer for the movers; by UIKit's default they
    // would shut each other out.
    g->setDelegate(self());
    view()->addGestureRecognizer(g);
    // A tap waits until this mover has failed, so two fingers that begin a pinch don't also undo.
    undoGesture_->requireGestureRecognizerToFail(g);
    redoGesture_->requireGestureRecognizerToFail(g);
    simultaneousGestures_.push_back(g);
  }
  simultaneousGestures_.push_back(strokeGesture_);
}

void SkDocumentViewController::handleUndoGesture(UIGestureRecognizer& sender) {
  // Acts only on the ended state, so one tap is one undo.
  if (sender.state() == UIGestureRecognizerStateEnded && document_) document_->undo();
}

void SkDocumentViewController::handleRedoGesture(UIGestureRecognizer& sender) {
  if (sender.state() == UIGestureRecognizerStateEnded && document_) document_->redo();
}

// The determinant of a uniform scale s with any rotation is s squared. For a scale of 2 turned by
// 90 degrees, a = 0, b = 2, c = -2 and d = 0 give 4, hence 2, where reading a alone would give 0.
CGFloat SkDocumentViewController::zoomOf(CGAffineTransform t) { return std::sqrt(t.a * t.d - t.b * t.c); }

void SkDocumentViewController::gesturePinchAction(UIGestureRecognizer& sender) {
  if (!canvas_) return;
  auto& pinch = static_cast<UIPinchGestureRecognizer&>(sender);
  const CGAffineTransform t = canvas_->transform();
  const CGFloat z = zoomOf(t);
  // The limits apply to the resulting zoom, not to the pinch's own factor.
  const CGFloat zoomed = std::clamp(z * pinch.scale(), kMinZoom, kMaxZoom);
  // k is the part of the pinch that the limits allow: at z = 2 and a scale of 1.1 inside the
  // limits it is 1.1, and at a limit it becomes 1, so the canvas stops growing. A zero zoom also
  // takes 1, which avoids the division.
  const CGFloat k = z > 0 ? zoomed / z : 1;
  canvas_->setTransform(about_point(t, CGAffineTransformMakeScale(k, k), pinch.locationInView(view())));
  // The scale is cumulative, so it is reset once applied. Readings of 1.1 and then 1.2 would
  // otherwise multiply to 1.32 instead of ending at 1.2.
  pinch.setScale(1);
}

void SkDocumentViewController::gestureRotationAction(UIGestureRecognizer& sender) {
  if (!canvas_) return;
  auto& rotation = static_cast<UIRotationGestureRecognizer&>(sender);
  canvas_->setTransform(about_point(canvas_->transform(), CGAffineTransformMakeRotation(rotation.rotation()),
                                    rotation.locationInView(view())));
  // Reset for the same reason as the pinch's scale: the next call must bring only the further
  // turn.
  rotation.setRotation(0);
}

void SkDocumentViewController::gesturePanAction(UIGestureRecognizer& sender) {
  if (!canvas_) return;
  auto& pan = static_cast<UIPanGestureRecognizer&>(sender);
  const CGPoint d = pan.translationInView(view());
  // The shift comes after the current transform, so it is in the view's points whatever the zoom:
  // a 10-point drag moves the canvas 10 points.
  canvas_->setTransform(CGAffineTransformConcat(canvas_->transform(), CGAffineTransformMakeTranslation(d.x, d.y)));
  pan.setTranslation(CGPointMake(0, 0), view());
}

void SkDocumentViewController::resetCanvasTransform(CGSize size) {
  if (!canvas_) return;
  // This replaces the transform, dropping earlier zoom, turn and pan, and isn't held to the zoom
  // limits. The shift follows the scale and so isn't scaled: a 400 by 800 size moves the canvas by
  // (200, 400).
  const CGFloat s = size.width / kFitWidth;
  canvas_->setTransform(
      CGAffineTransformConcat(CGAffineTransformMakeScale(s, s), CGAffineTransformMakeTranslation(size.width / 2, size.height / 2)));
}

bool SkDocumentViewController::gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(
    UIGestureRecognizer& a, UIGestureRecognizer& b) {
  // Compares by identity, so only the very recognizers stored in addRecognizers count.
  auto listed = [this](const UIGestureRecognizer& g) {
    return std::any_of(simultaneousGestures_.begin(), simultaneousGestures_.end(),
                       [&g](const auto& s) { return s.get() == &g; });
  };
  // Both must be listed. The undo and redo taps are not, so this never lets a tap run beside a
  // mover.
  return listed(a) && listed(b);
}

bool SkDocumentViewController::gestureRecognizerShouldReceiveTouch(UIGestureRecognizer&,
                                                                   const std::shared_ptr<UITouch>& touch) {
  auto touched = touch ? touch->view() : nullptr;
  // Asking isViewLoaded first keeps a touch query from loading the view.
  auto mine = isViewLoaded() ? view() : nullptr;
  return touched == mine || touched == std::static_pointer_cast<UIView>(canvas_);
}
