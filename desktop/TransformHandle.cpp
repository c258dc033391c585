// The transform tool's drag handle: it moves with the finger only after
// its delegate accepted the drag, so a handle never moves while another
// drag or a touch gesture owns the tool.
#include "desktop/TransformHandle.h"

#include "platform/cg/cg_context.h"
#include "platform/cg/cg_gradient.h"
#include "platform/uikit/UIGraphics.h"
#include "platform/uikit/UILongPressGestureRecognizer.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UITouch.h"

namespace {

std::shared_ptr<UIImage> drawHandleImage() {
  const CGFloat s = TransformHandle::kSize;
  UIGraphicsBeginImageContextWithOptions(CGSizeMake(s, s), false, UIScreen::mainScreen()->scale());
  CGContextRef c = UIGraphicsGetCurrentContext();
  const CGRect circle = CGRectInset(CGRectMake(0, 0, s, s), 1, 1);
  CGContextSetAlpha(c, 0.75);
  CGContextSaveGState(c);
  CGContextAddEllipseInRect(c, circle);
  CGContextClip(c);
  // Opaque white at the top to 90 % grey at half alpha at the bottom.
  const CGFloat stops[8] = {1, 1, 1, 1, 0.9, 0.9, 0.9, 0.5};
  CGGradientRef gradient = CGGradientCreateWithColorComponents(CGColorSpaceCreateDeviceRGB(), stops, nullptr, 2);
  CGContextDrawLinearGradient(c, gradient, CGPointMake(0, 0), CGPointMake(0, s), 0);
  CGContextRestoreGState(c);
  CGContextSetRGBStrokeColor(c, 0, 0, 0, 0.25);
  CGContextSetLineWidth(c, 1);
  CGContextStrokeEllipseInRect(c, circle);
  std::shared_ptr<UIImage> image = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return image;
}

CGPoint inContainer(const UITouchSet& touches, const UIView& handle) {
  return touches.empty() ? CGPointZero : touches.front()->locationInView(handle.superview());
}

}  // namespace

TransformHandle::TransformHandle() : UIImageView(handleImage()) {
  setFrame(CGRectMake(0, 0, kSize, kSize));
  setUserInteractionEnabled(true);
}

std::shared_ptr<TransformHandle> TransformHandle::make(size_t index, std::weak_ptr<TransformHandleDelegate> delegate) {
  auto handle = std::make_shared<TransformHandle>();
  handle->index_ = index;
  handle->delegate_ = std::move(delegate);
  std::weak_ptr<TransformHandle> weak = handle;
  auto press = std::make_shared<UILongPressGestureRecognizer>(handle, [weak](UIGestureRecognizer& sender) {
    if (auto h = weak.lock()) h->longPress(sender);
  });
  press->setCancelsTouchesInView(false);
  handle->addGestureRecognizer(press);
  return handle;
}

std::shared_ptr<UIImage> TransformHandle::handleImage() {
  static std::shared_ptr<UIImage> image = drawHandleImage();
  return image;
}

void TransformHandle::longPress(UIGestureRecognizer& sender) {
  if (sender.state() != UIGestureRecognizerStateBegan) return;
  if (auto d = delegate_.lock()) d->transformHandleLongPress(index_);
}

void TransformHandle::touchesBegan(const UITouchSet& touches, const std::shared_ptr<UIEvent>&) {
  centerStart_ = center();
  touchStart_ = inContainer(touches, *this);
  auto d = delegate_.lock();
  active_ = d && d->transformHandleBegin(index_);
}

void TransformHandle::touchesMoved(const UITouchSet& touches, const std::shared_ptr<UIEvent>&) {
  if (!active_) return;
  const CGPoint p = inContainer(touches, *this);
  setCenter(CGPointMake(centerStart_.x + p.x - touchStart_.x, centerStart_.y + p.y - touchStart_.y));
  if (auto d = delegate_.lock()) d->transformHandleMoved(index_);
}

void TransformHandle::touchesEnded(const UITouchSet&, const std::shared_ptr<UIEvent>&) {
  if (!active_) return;
  active_ = false;
  if (auto d = delegate_.lock()) d->transformHandleEnd();
}

void TransformHandle::touchesCancelled(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) {
  touchesEnded(touches, event);
}
