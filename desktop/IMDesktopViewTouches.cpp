// The desktop view's touch routing: each touch sequence draws, moves the
// canvas or is swallowed. The stylus adapter sees every touch first; the
// begin points of the fingers are the base of each transform step.
#include <algorithm>
#include <cmath>

#include "canvas/SketchView.h"
#include "desktop/IMButtonFloater.h"
#include "desktop/IMDesktopView.h"
#include "desktop/TouchView.h"
#include "desktop/ZoomStatus.h"
#include "desktop/TouchView.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/uikit/UIEvent.h"
#include "platform/uikit/UITouch.h"
#include "util/clock.h"

namespace {

constexpr double kHudDelay = 1.0, kHudFade = 0.25;
constexpr CGFloat kHudAlpha = 0.75;
constexpr double kRestingHandSeconds = 0.5, kPinchThirdFingerSeconds = 0.5;
constexpr CGFloat kPalmRatio = 15, kMoveSlop = 4;

bool holds(const UITouchSet& touches, const UITouch* touch) {
  return std::any_of(touches.begin(), touches.end(), [touch](const auto& t) { return t.get() == touch; });
}

}  // namespace

// ---- state ----

void IMDesktopView::setInputState(int state) {
  const auto canvas = sketchView();
  if (state == kTransforming) {
    if (!zoomStatus_) zoomStatus_ = std::make_shared<ZoomStatus>();
    auto hud = zoomStatus_->view();
    zoomStatus_->viewWillAppear(false);
    addSubview(hud);
    zoomStatus_->center();
    hud->setAlpha(0);
    std::weak_ptr<UIView> weak = hud;
    UIView::animateWithDuration(
        kHudFade, kHudDelay, UIViewAnimationOptionBeginFromCurrentState,
        [weak] {
          if (auto v = weak.lock()) v->setAlpha(kHudAlpha);
        },
        nullptr);
    touchDrawing_.reset();
  } else if (state == kIgnoring) {
    if (zoomStatus_ && zoomStatus_->isViewLoaded()) zoomStatus_->view()->removeFromSuperview();
    clearRotationBookkeeping();
    if (canvas) {
      canvas->setTransform(originalTransform_);
      if (canvas->strokeInProgress()) {
        canvas->inputCancel();
        touchDrawing_.reset();
      }
    }
  }
  inputState_ = state;
}

void IMDesktopView::clearRotationBookkeeping() {
  delayRotation_ = rotationOffset_ = rotationUnsnapped_ = 0;
  multiTouchingInProgress_ = false;
}

void IMDesktopView::hideZoomStatus() {
  if (zoomStatus_ && zoomStatus_->isViewLoaded()) {
    std::weak_ptr<UIView> weak = zoomStatus_->view();
    UIView::animateWithDuration(
        kHudFade,
        [weak] {
          if (auto v = weak.lock()) v->setAlpha(0);
        },
        [weak](bool) {
          if (auto v = weak.lock()) v->removeFromSuperview();
        });
  }
  clearRotationBookkeeping();
}

void IMDesktopView::postMessage(const std::string& text) {
  NSNotificationCenter::defaultCenter()->postNotificationName(IMAppDesktopNotification,
                                                              NSAny::dictionary({{"message", NSAny::string(text)}}));
}

void IMDesktopView::holdTouches(const UITouchSet& touches) {
  for (const auto& t : touches)
    if (!holds(viewTouches_, t.get())) viewTouches_.push_back(t);
}

void IMDesktopView::releaseTouches(const UITouchSet& touches) {
  std::erase_if(viewTouches_, [&](const auto& t) { return holds(touches, t.get()); });
}

// ---- begin points ----

void IMDesktopView::cacheBeginPointForTouches(const UITouchSet& touches) {
  const auto me = sharedView();
  for (const auto& t : touches) {
    const CGPoint p = t->locationInView(me);
    const auto at = std::find_if(beginPoints_.begin(), beginPoints_.end(),
                                 [&](const auto& e) { return e.first == t.get(); });
    if (at != beginPoints_.end())
      at->second = p;
    else
      beginPoints_.emplace_back(t.get(), p);
  }
}

void IMDesktopView::removeTouchesFromCache(const UITouchSet& touches) {
  std::erase_if(beginPoints_, [&](const auto& e) { return holds(touches, e.first); });
}

bool IMDesktopView::beginPoint(const UITouch& touch, CGPoint* point) const {
  for (const auto& [t, p] : beginPoints_)
    if (t == &touch) {
      *point = p;
      return true;
    }
  return false;
}

void IMDesktopView::updateOriginalTransformForTouches(const UITouchSet& touches) {
  const auto canvas = sketchView();
  if (touches.empty() || !canvas) return;
  setConstrainedTransform(CGAffineTransformConcat(originalTransform_, incrementalTransformWithTouches(touches)),
                          touches);
  originalTransform_ = canvas->transform();
}

// ---- began ----

void IMDesktopView::touchesBegan(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) {
  if (touches.empty()) return;
  holdTouches(touches);
  const size_t n = viewTouches_.size();
  const auto canvas = sketchView();
  if (canvas && touches.size() == n) originalTransform_ = canvas->transform();
  sketch_stylus().touchesBegan(touches, event, sharedView());
  routeBegan(touches, n, event);
  updateTouchView();
  if (inputState_ != kIdle && inputState_ != kTransforming) return;
  if (touches.size() < n) {
    UITouchSet others;
    for (const auto& t : viewTouches_)
      if (!holds(touches, t.get())) others.push_back(t);
    updateOriginalTransformForTouches(others);
    cacheBeginPointForTouches(others);
  }
  cacheBeginPointForTouches(touches);
}

void IMDesktopView::routeBegan(const UITouchSet& began, size_t n, const std::shared_ptr<UIEvent>& event) {
  SketchStylus& stylus = sketch_stylus();
  const auto canvas = sketchView();
  const auto& touch = began.front();
  switch (inputState_) {
    case kIdle:
      if (n == 2) {
        if (stylus.ignoreGestures())
          postMessage("Ignoring touches for stylus");
        else
          setInputState(kTransforming);
      } else if (n >= 3 && stylus.stylusAvailable()) {
        setInputState(kIgnoring);
      } else {
        offerToFloaters(began, event);
        const bool isStylus = stylus.touchIsStylus(*touch);
        if (isStylus || !stylus.ignoreTouches()) startDrawing(touch, isStylus);
      }
      break;
    case kIgnoring:
      if (stylus.touchIsStylus(*touch)) startDrawing(touch, true);
      break;
    case kFingerDrawing:
      if (!canvas || !canvas->canCancel()) break;
      if (stylus.ignoreGestures()) {
        postMessage("Ignoring touches for stylus");
      } else {
        canvas->inputCancel();
        touchDrawing_.reset();
        setInputState(kTransforming);
      }
      break;
    case kTransforming:
      if (stylus.stylusAvailable() && clock_seconds() - pinchStartTime_ < kPinchThirdFingerSeconds)
        setInputState(kIgnoring);
      break;
    default: break;
  }
}

void IMDesktopView::offerToFloaters(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) {
  for (const auto& button : floaterButtons_)
    if (!button->underCanvas()) button->touchesBegan(touches, event);
  if (isTouchObscured(*touches.front())) return;
  if (sizeFloater_) sizeFloater_->touchesBegan(touches, event);
  for (const auto& button : floaterButtons_)
    if (button->underCanvas()) button->touchesBegan(touches, event);
}

void IMDesktopView::startDrawing(const std::shared_ptr<UITouch>& touch, bool stylus) {
  setInputState(stylus ? kStylusDrawing : kFingerDrawing);
  touchDrawing_ = touch;
  if (const auto canvas = sketchView()) canvas->inputBegan(touch);
}

// ---- moved ----

void IMDesktopView::touchesMoved(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) {
  SketchStylus& stylus = sketch_stylus();
  stylus.touchesMoved(touches, event, sharedView());
  if (inputState_ == kIdle || inputState_ == kFingerDrawing) {
    for (const auto& t : touches) {
      if (!stylus.touchIsStylus(*t)) continue;
      setInputState(kStylusDrawing);
      if (const auto canvas = sketchView()) canvas->inputCancel();
      touchDrawing_ = t;
      if (const auto canvas = sketchView()) canvas->inputBegan(t);
      break;
    }
  }
  if (inputState_ == kIdle && stylus.stylusAvailable() && hasBeginPoints()) setInputState(kIgnoring);
  if (inputState_ == kTransforming) {
    moveTransform(touches);
    return;
  }
  // Only a move of the drawing touch feeds the canvas: a resting finger's
  // event would hand it the same sample again.
  if (touchDrawing_ && holds(touches, touchDrawing_.get())) touchMove(touchDrawing_, event);
}

void IMDesktopView::moveTransform(const UITouchSet& moved) {
  SketchStylus& stylus = sketch_stylus();
  const bool palm = std::any_of(viewTouches_.begin(), viewTouches_.end(), [](const auto& t) {
    return t->majorRadiusTolerance() > 0 && t->majorRadius() / t->majorRadiusTolerance() > kPalmRatio;
  });
  if (palm && stylus.stylusAvailable() && !stylus.pencilIsConnected()) {
    setInputState(kIgnoring);
    return;
  }
  const auto me = sharedView();
  CGFloat d = 0;
  for (const auto& t : moved) {
    CGPoint b;
    if (!beginPoint(*t, &b)) continue;
    const CGPoint q = t->locationInView(me);
    d = std::max(d, std::hypot(q.x - b.x, q.y - b.y));
  }
  multiTouchingInProgress_ = d > kMoveSlop;
  setConstrainedTransform(CGAffineTransformConcat(originalTransform_, incrementalTransformWithTouches(viewTouches_)),
                          viewTouches_);
}

void IMDesktopView::touchMove(const std::shared_ptr<UITouch>& touch, const std::shared_ptr<UIEvent>& event) {
  const auto canvas = sketchView();
  if (canvas && (inputState_ == kStylusDrawing || (inputState_ == kFingerDrawing && !sketch_stylus().ignoreTouches())))
    canvas->inputMoved(touch, event);
  updateTouchViewWithEvent(event);
}

// ---- ended and cancelled ----

void IMDesktopView::touchesEnded(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) {
  const size_t before = viewTouches_.size();
  releaseTouches(touches);
  const size_t remaining = viewTouches_.size();
  const auto canvas = sketchView();
  if ((inputState_ == kFingerDrawing || inputState_ == kStylusDrawing) && touchDrawing_ &&
      holds(touches, touchDrawing_.get())) {
    const double now = event ? event->timestamp() : touchDrawing_->timestamp();
    const bool pencil = sketch_stylus().pencilIsConnected();
    if (inputState_ == kFingerDrawing && pencil && now - lastPencilStrokeEnd_ < kRestingHandSeconds && canvas &&
        canvas->canCancel()) {
      // A finger stroke just after a pencil stroke is the resting hand.
      inputState_ = kIdle;
      canvas->inputCancel();
      touchDrawing_.reset();
      if (touchView_) touchView_->setHidden(true);
      finishEnded(touches, event, remaining);
      return;
    }
    if (inputState_ == kStylusDrawing && pencil) lastPencilStrokeEnd_ = now;
    if (canvas) canvas->inputEnded(touchDrawing_, event);
    touchDrawing_.reset();
    inputState_ = kIdle;
  }
  if (inputState_ == kTransforming) endTransform(touches, before, remaining);
  finishEnded(touches, event, remaining);
}

void IMDesktopView::endTransform(const UITouchSet& ended, size_t before, size_t remaining) {
  const auto canvas = sketchView();
  if (before >= 2) {
    UITouchSet all = viewTouches_;
    all.insert(all.end(), ended.begin(), ended.end());
    updateOriginalTransformForTouches(all);
  }
  cacheBeginPointForTouches(viewTouches_);
  if (remaining > 1) return;
  hideZoomStatus();
  if (canvas) originalTransform_ = canvas->transform();
  inputState_ = kIgnoring;
  if (rotationSoftSnap_) softSnapForTouches(ended);
}

void IMDesktopView::finishEnded(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event, size_t remaining) {
  sketch_stylus().touchesEnded(touches, event, sharedView());
  removeTouchesFromCache(touches);
  updateTouchViewWithEvent(event);
  if (remaining == 0) {
    inputState_ = kIdle;
    removeAllTouchesFromCache();
  }
}

void IMDesktopView::touchesCancelled(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) {
  sketch_stylus().touchesCancelled(touches, event, sharedView());
  releaseTouches(touches);
  const auto canvas = sketchView();
  if (touchDrawing_) {
    if (!holds(touches, touchDrawing_.get())) return;
    if (canvas) {
      if (canvas->canCancel())
        canvas->inputCancel();
      else
        canvas->inputEnded(touchDrawing_, event);
    }
    touchDrawing_.reset();
    if (touchView_) touchView_->setHidden(true);
    // Once no touch of the view remains, the next touch starts afresh (a
    // state left at drawing would keep every later finger from drawing).
    if (viewTouches_.empty()) {
      inputState_ = kIdle;
      removeAllTouchesFromCache();
    }
    return;
  }
  hideZoomStatus();
  inputState_ = kIdle;
  removeTouchesFromCache(touches);
  updateTouchView();
}

void IMDesktopView::touchesEstimatedPropertiesUpdated(const UITouchSet& touches) {
  if (const auto canvas = sketchView()) canvas->inputEstimatedPropertiesUpdated(touches);
}
