// Curve card: reading and writing the scope, the graph, and the touches
// that add, drag, snap and remove points.
#include "panels/IMCardCurve.h"

#include <cmath>

#include "panels/IMDeck.h"
#include "panels/IMStyle.h"
#include "platform/cg/cg_text.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIFont.h"
#include "platform/uikit/UIGestureRecognizer.h"
#include "platform/uikit/UIGraphics.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UITouch.h"
#include "util/json_get.h"

namespace {

// The key inside "{{key}}"; empty for any other form (no braces, a filter,
// nested braces), which leaves the card without a key to read or write.
std::string keyOf(const std::string& expression) {
  // A length over 4 means at least one character between the braces, so "{{}}" gives no key and
  // the substr below never gets a negative length.
  if (expression.size() <= 4 || expression.compare(0, 2, "{{") != 0 ||
      expression.compare(expression.size() - 2, 2, "}}") != 0) {
    return "";
  }
  // "{{curve}}" has 9 characters: substr(2, 5) gives "curve".
  std::string key = expression.substr(2, expression.size() - 4);
  return key.find_first_of("{}|") == std::string::npos ? key : "";
}

// A title that is missing or is not a string counts as empty, and drawAxisTitles then skips it.
std::string stringOrEmpty(const NSAny& v) { return v.isString() ? v.string() : ""; }

}  // namespace

// The card owns curve_; setCurve frees the one it replaces, this the last one.
IMCardCurve::~IMCardCurve() { curve_free(curve_); }

void IMCardCurve::initWithJson(const NSAny& node, const std::shared_ptr<IMDeck>& deck) {
  IMCard::initWithJson(node, deck);
  setOpaque(false);
  // Without a "curve" entry the expression is the bare word "curve", which has no braces, so keyOf
  // gives "" and the card is read-only.
  curveExpression_ = json_get_string(node, "curve", "curve");
  curveName_ = keyOf(curveExpression_);
  draggingPointIndex_ = -1;
  // Comes after curveName_ is set, since update asks editable() before it looks up the curve.
  update();
}

// Takes ownership of `curve`. It must not be the pointer already held, which is freed first.
void IMCardCurve::setCurve(curve_s* curve) {
  curve_free(curve_);
  curve_ = curve;
}

// Throws away the curve in hand, with edits not yet written by updateScope, for a new one built
// from the scope. Without a deck the old curve and titles stay.
void IMCardCurve::update() {
  IMCard::update();
  auto deck = this->deck();
  if (!deck) return;
  const NSAny& scope = deck->scope();
  // A read-only card gets null here instead of a lookup with an empty path.
  setCurve(editable() ? curve_from_dict(IMCardExpression::variableLookup(curveName_, scope)) : nullptr);
  axisLabelX_ = stringOrEmpty(scope.objectForKey("x-axis"));
  axisLabelY_ = stringOrEmpty(scope.objectForKey("y-axis"));
  setNeedsDisplay();
}

void IMCardCurve::updateScope() {
  auto deck = this->deck();
  if (!deck || !editable()) return;
  // The deck is given the whole "{{key}}" expression, not the bare key.
  deck->update(curveExpression_, curve_to_dict(curve_));
}

// Curve y grows upwards and view y downwards, hence 1 - y. On a 320 × 240 card the graph is 280 ×
// 200 at (20, 20), so (0.25, 0.75) lands at (90, 70).
CGPoint IMCardCurve::curvePointToScreen(CGPoint p) const {
  CGRect g = graphRect();
  return {g.origin.x + p.x * g.size.width, g.origin.y + (1 - p.y) * g.size.height};
}

// The inverse of curvePointToScreen, without clamping: a point in the margin gives values outside
// 0..1. moveDrag therefore snaps before it converts.
CGPoint IMCardCurve::curvePointFromScreen(CGPoint p) const {
  CGRect g = graphRect();
  return {(p.x - g.origin.x) / g.size.width, 1 - (p.y - g.origin.y) / g.size.height};
}

int IMCardCurve::hitTest(CGPoint p) const {
  for (int i = 0; i < curve_point_count(curve_); ++i) {
    CGPoint v = curvePointToScreen({curve_->points[i].x, curve_->points[i].y});
    const CGFloat dx = v.x - p.x, dy = v.y - p.y;
    // Compares squares, so no root is needed. The limit is strict: an offset of (12, 16) gives
    // 400, not below 400, and misses. Where handles overlap the lowest index wins, not the
    // nearest.
    if (dx * dx + dy * dy < kHitDistance * kHitDistance) return i;
  }
  return -1;
}

CGPoint IMCardCurve::snap(CGPoint p) const {
  const CGFloat W = bounds().size.width, H = bounds().size.height;
  // Each axis snaps by itself. On a 320 wide card x = 33 goes to 20, 290 to 300, and 45 stays. A
  // point well off the card, such as x = -5, is left alone, so moveDrag can still see that it is
  // outside.
  if (std::fabs(p.x - kInset) < kInset) p.x = kInset;
  else if (std::fabs(p.x - (W - kInset)) < kInset) p.x = W - kInset;
  if (std::fabs(p.y - kInset) < kInset) p.y = kInset;
  else if (std::fabs(p.y - (H - kInset)) < kInset) p.y = H - kInset;
  return p;
}

// ------------------------------------------------------------------ drawing

void IMCardCurve::drawRect(CGRect) {
  drawGraph(graphRect());
  drawAxisTitles();
}

void IMCardCurve::drawGraph(CGRect g) {
  CGContextRef ctx = UIGraphicsGetCurrentContext();
  if (!ctx) return;
  CGContextSetFillColorWithColor(ctx, IMStyle::color(kIMStyleBodyBg)->colorWithAlphaComponent(1)->CGColor());
  CGContextFillRect(ctx, g);
  CGContextSetStrokeColorWithColor(ctx, IMStyle::color(kIMStyleTextColor)->colorWithAlphaComponent(0.25)->CGColor());
  // One device pixel: half a point on a screen of scale 2.
  CGContextSetLineWidth(ctx, 1 / UIScreen::mainScreen()->scale());
  CGContextBeginPath(ctx);
  // Five lines each way, at every quarter, with the graph's own edges as the first and last.
  for (int i = 0; i <= 4; ++i) {
    const CGFloat x = g.origin.x + g.size.width * i / 4, y = g.origin.y + g.size.height * i / 4;
    CGContextMoveToPoint(ctx, x, g.origin.y);
    CGContextAddLineToPoint(ctx, x, g.origin.y + g.size.height);
    CGContextMoveToPoint(ctx, g.origin.x, y);
    CGContextAddLineToPoint(ctx, g.origin.x + g.size.width, y);
  }
  CGContextStrokePath(ctx);
  const int n = curve_point_count(curve_);
  if (n > 0) {
    auto accent = IMStyle::color(kIMStyleAccent);
    const CGFloat bottom = g.origin.y + g.size.height;
    // Turns a view x into a 0..1 curve input and the curve's output into a view y, where output 1
    // is the top edge.
    auto sampleAt = [&](CGFloat x) {
      return g.origin.y + (1 - curve_evaluate(curve_, static_cast<float>((x - g.origin.x) / g.size.width))) *
                              g.size.height;
    };
    CGContextBeginPath(ctx);
    // Starting and ending on the bottom edge makes the filled shape the area under the curve.
    CGContextMoveToPoint(ctx, g.origin.x, bottom);
    for (CGFloat x = g.origin.x; x < g.origin.x + g.size.width; x += 1) CGContextAddLineToPoint(ctx, x, sampleAt(x));
    CGContextAddLineToPoint(ctx, g.origin.x + g.size.width, bottom);
    CGContextClosePath(ctx);
    CGContextSetFillColorWithColor(ctx, accent->colorWithAlphaComponent(accent->alpha() / 4)->CGColor());
    CGContextFillPath(ctx);
    // Filling consumed the path, so the samples are walked again, this time without the bottom
    // edge, which must not be stroked.
    CGContextBeginPath(ctx);
    for (CGFloat x = g.origin.x; x < g.origin.x + g.size.width; x += 1) {
      if (x == g.origin.x) CGContextMoveToPoint(ctx, x, sampleAt(x));
      else CGContextAddLineToPoint(ctx, x, sampleAt(x));
    }
    CGContextSetStrokeColorWithColor(ctx, accent->CGColor());
    CGContextSetLineWidth(ctx, 1.5);
    CGContextStrokePath(ctx);
  }
  auto thumb = IMStyle::color(kIMStyleSliderThumb);
  CGFloat r = 0, gr = 0, b = 0, a = 1;
  thumb->getRed(&r, &gr, &b, &a);
  CGContextSetFillColorWithColor(ctx, thumb->CGColor());
  // The rim is the thumb colour at three quarters of each component: 0.8 becomes 0.6.
  CGContextSetStrokeColorWithColor(ctx, UIColor::colorWithRed(r * 0.75, gr * 0.75, b * 0.75, a)->CGColor());
  CGContextSetLineWidth(ctx, 0.75);
  // Handles come last so that they lie over the curve.
  for (int i = 0; i < n; ++i) {
    CGPoint v = curvePointToScreen({curve_->points[i].x, curve_->points[i].y});
    const CGFloat d = kHandleDiameter;
    CGRect disc = CGRectMake(v.x - d / 2, v.y - d / 2, d, d);
    CGContextFillEllipseInRect(ctx, disc);
    CGContextStrokeEllipseInRect(ctx, disc);
  }
}

// The x title centred under the graph, the y title reading upwards along
// the left margin.
void IMCardCurve::drawAxisTitles() {
  CGContextRef ctx = UIGraphicsGetCurrentContext();
  if (!ctx) return;
  const CGFloat W = bounds().size.width, H = bounds().size.height;
  auto font = UIFont::fontWithName(IMStyle::defaultFontFace(), 12);
  NSStringAttributes attributes{font ? font : UIFont::systemFontOfSize(12), IMStyle::color(kIMStyleTextColor)->CGColor(),
                                {NSTextAlignmentCenter, NSLineBreakByTruncatingTail}};
  if (!axisLabelX_.empty()) drawInRect(axisLabelX_, CGRectMake(0, H - kInset, W, kInset), attributes);
  if (axisLabelY_.empty()) return;
  CGContextSaveGState(ctx);
  // With the origin at the bottom left and a quarter turn, local x runs up the card and local y to
  // the right. Local (x, y) lands at (y, H - x), so an H × 20 rectangle covers the left margin.
  CGContextTranslateCTM(ctx, 0, H);
  CGContextRotateCTM(ctx, -M_PI / 2);
  drawInRect(axisLabelY_, CGRectMake(0, 0, H, kInset), attributes);
  CGContextRestoreGState(ctx);
}

// ------------------------------------------------------------------ touches

CGPoint IMCardCurve::touchLocation(const UITouchSet& touches, const std::shared_ptr<UIEvent>&) {
  auto touch = touches.empty() ? nullptr : touches.front();
  if (!touch) return {0, 0};
  // preciseLocationInView exists from iOS 9.1 on; older systems get the plain location.
  if (UIDevice::currentDevice()->systemVersionValue() >= 9.1) return touch->preciseLocationInView(sharedView());
  return touch->locationInView(sharedView());
}

void IMCardCurve::touchesBegan(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) {
  IMCard::touchesBegan(touches, event);
  if (!editable() || touches.empty()) return;
  // The scope may hold no curve yet; the first touch then starts one.
  if (!curve_) curve_ = curve_new();
  CGPoint p = touches.front()->locationInView(sharedView());
  int hit = hitTest(p);
  if (hit >= 0) {
    draggingPointIndex_ = hit;
  } else {
    CGPoint c = curvePointFromScreen(p);
    // The new point is dragged at once. It reaches the scope only when touchesEnded writes the
    // curve.
    draggingPointIndex_ = curve_point_insert(curve_, static_cast<float>(c.x), static_cast<float>(c.y));
  }
  setNeedsDisplay();
}

// The dragged point is taken out and put in again where the finger is
// (snapped), so the points stay sorted; off the card it stays out.
void IMCardCurve::moveDrag(CGPoint location) {
  // Only -1 stops here. -2 goes on, so a point that left the card can come back.
  if (draggingPointIndex_ == -1 || !curve_) return;
  CGPoint p = snap(location);
  if (draggingPointIndex_ >= 0) curve_point_remove(curve_, draggingPointIndex_);
  const CGFloat W = bounds().size.width, H = bounds().size.height;
  if (p.x >= 0 && p.x <= W && p.y >= 0 && p.y <= H) {
    CGPoint c = curvePointFromScreen(p);
    // The index is taken anew at each move, because a point dragged past a neighbour changes its
    // place in the order.
    draggingPointIndex_ = curve_point_insert(curve_, static_cast<float>(c.x), static_cast<float>(c.y));
  } else {
    draggingPointIndex_ = -2;
  }
  setNeedsDisplay();
}

void IMCardCurve::touchesMoved(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) {
  IMCard::touchesMoved(touches, event);
  if (!editable() || touches.empty()) return;
  moveDrag(touchLocation(touches, event));
}

void IMCardCurve::touchesEnded(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) {
  IMCard::touchesEnded(touches, event);
  if (!editable() || touches.empty()) return;
  // One last move makes the lifting position count, and snaps a point that was only tapped in. It
  // must run before the index is reset, or moveDrag would do nothing.
  moveDrag(touchLocation(touches, event));
  draggingPointIndex_ = -1;
  updateScope();
}

void IMCardCurve::touchesCancelled(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) {
  IMCard::touchesCancelled(touches, event);
  draggingPointIndex_ = -1;
  // Reloads the scope's curve, which undoes the points added or moved by this touch.
  update();
}

bool IMCardCurve::gestureRecognizerShouldBegin(UIGestureRecognizer& recognizer) {
  // Without touches there is no location to test.
  if (recognizer.numberOfTouches() == 0) return true;
  CGPoint p = recognizer.locationInView(sharedView());
  const CGFloat W = bounds().size.width, H = bounds().size.height;
  // On a 320 × 240 card a gesture at (15, 120) may begin, one at (20, 120) may not: from there
  // inwards touches edit the curve.
  return p.x < kInset || p.y < kInset || p.x > W - kInset || p.y > H - kInset;
}

void IMCardCurve::dumpInto(NSAny& entry) const {
  // The same form that updateScope writes. Only the x title is added as "text".
  entry.setObject(curve_to_dict(curve_), "value");
  if (!axisLabelX_.empty()) entry.setObject(axisLabelX_, "text");
}
