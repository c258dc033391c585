#include "panels/IMDashedLineView.h"

#include <array>
#include <cmath>

#include "platform/dispatch/NSTimer.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIGraphics.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIScreen.h"

namespace {
struct Shared {
  int32_t live = 0;
  std::array<std::shared_ptr<UIColor>, IMDashedLineView::kPatternCount> patterns;
};
Shared& shared() {
  static Shared s;
  return s;
}

// Pattern i: a 16 × 1 opaque black image with white 4-on-4-off round-capped
// dashes stroked from (i − 16, 0.5) to (32, 0.5).
std::shared_ptr<UIColor> makePattern(int i) {
  UIGraphicsBeginImageContextWithOptions({16, 1}, true, 1);
  auto ctx = UIGraphicsGetCurrentContext();
  CGContextSetRGBFillColor(ctx, 0, 0, 0, 1);
  CGContextFillRect(ctx, CGRectMake(0, 0, 16, 1));
  CGContextSetLineCap(ctx, kCGLineCapRound);
  const CGFloat dash[] = {4, 4};
  CGContextSetLineDash(ctx, 0, dash, 2);
  CGContextSetRGBStrokeColor(ctx, 1, 1, 1, 1);
  CGContextSetLineWidth(ctx, 1);
  CGContextBeginPath(ctx);
  CGContextMoveToPoint(ctx, i - 16, 0.5);
  CGContextAddLineToPoint(ctx, 32, 0.5);
  CGContextStrokePath(ctx);
  auto image = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return UIColor::colorWithPatternImage(image);
}

// Makes the patterns whenever they are missing (a line made with a colour
// may be the first to animate).
void ensurePatterns() {
  auto& s = shared();
  for (int i = 0; i < IMDashedLineView::kPatternCount; ++i)
    if (!s.patterns[static_cast<size_t>(i)]) s.patterns[static_cast<size_t>(i)] = makePattern(i);
}
}  // namespace

IMDashedLineView::IMDashedLineView() : UIView(CGRectZero) {
  setOpaque(false);
  setAlpha(0.85);
  ensurePatterns();
  ++shared().live;
  setBackgroundColor(shared().patterns[0]);
}

IMDashedLineView::IMDashedLineView(std::shared_ptr<UIColor> color) : UIView(CGRectZero) {
  setBackgroundColor(std::move(color));
  ++shared().live;
}

IMDashedLineView::~IMDashedLineView() {
  if (timer_) timer_->invalidate();
  auto& s = shared();
  if (--s.live == 0) s.patterns = {};
}

void IMDashedLineView::placeFrom(CGPoint a, CGPoint b) {
  float ax = static_cast<float>(a.x), ay = static_cast<float>(a.y);
  float bx = static_cast<float>(b.x), by = static_cast<float>(b.y);
  setCenter({(ax + bx) / 2, (ay + by) / 2});
  float length = std::sqrt((ax - bx) * (ax - bx) + (ay - by) * (ay - by));
  CGFloat height = UIDevice::currentDevice()->systemVersionValue() >= 12 ? UIScreen::mainScreen()->scale() : 1;
  setBounds(CGRectMake(0, 0, length, height));
  setTransform(CGAffineTransformMakeRotation(std::atan2(by - ay, bx - ax)));
}

void IMDashedLineView::setAnimated(bool animated) {
  animated_ = animated;
  if (animated && !timer_) {
    std::weak_ptr<UIView> weak = sharedView();
    timer_ = NSTimer::scheduledTimerWithTimeInterval(1.0 / 30, true, [weak](NSTimer&) {
      if (auto self = std::static_pointer_cast<IMDashedLineView>(weak.lock())) self->animate();
    });
  } else if (!animated && timer_) {
    timer_->invalidate();
    timer_.reset();
  }
}

void IMDashedLineView::animate() {
  ensurePatterns();
  animIndex_ = (animIndex_ + 1) % kPatternCount;
  setBackgroundColor(shared().patterns[static_cast<size_t>(animIndex_)]);
}

int32_t IMDashedLineView::liveCount() { return shared().live; }

bool IMDashedLineView::patternsExist() { return shared().patterns[0] != nullptr; }
