// Shapes: a drag turned into a line, ellipse, rectangle or equilateral
// triangle, drawn with the current brush as one synthetic stroke (at 375
// canvas pixels a second, full pressure) or, with the Select tool, made the
// selection. Both stroke styles get the same points; the older style
// receives progress (0..1) as time, the newer one seconds. Shapes too small
// for the step rule still get a short finite stroke: an ellipse at least
// two points, a triangle side at least one step.
#include <algorithm>
#include <array>
#include <cmath>

#include "brushes/Brush.h"
#include "brushes/tools/BrushVector.h"
#include "canvas/SketchView.h"
#include "canvas/SketchViewShapePaths.h"
#include "platform/foundation/ns_user_defaults.h"
#include "raster/IMCompositor.h"
#include "raster/IMStage.h"

namespace {

// Converts a finished drag into points along a shape and feeds them to the brush, or hands the
// outline to the selection code. shapeEnded passes the drag to drawShapeFrom, which snaps it and
// then picks either the selection or drawShapeStroke. The latter works out the point spacing and
// calls one draw function per shape. Those functions share ShapeStroke, which hides the two brush
// interfaces and must be driven in order: begin, then moves, then end. Progress runs from 0
// towards 1 along the shape, whatever its size.
constexpr double kShapeSpeed = 375;  // canvas pixels a second
constexpr float kSnapPoints = 40;    // screen points
constexpr uint32_t kBatchPoints = 16;
constexpr double kShapeHalfSqrt3 = 0.8660254;

double distance(CGPoint a, CGPoint b) { return std::hypot(b.x - a.x, b.y - a.y); }
CGPoint lerp(CGPoint a, CGPoint b, double f) { return CGPointMake(a.x + f * (b.x - a.x), a.y + f * (b.y - a.y)); }

// Feeds one synthetic stroke to the brush in either style.
class ShapeStroke {
 public:
  // `seconds` is the newer style's time at progress 1.
  ShapeStroke(Brush& brush, double seconds) : brush_(brush), newer_(brush.useNewStrokeStyle()), seconds_(seconds) {}
  ~ShapeStroke() { br_stroke_free(stroke_); }

  void begin(CGPoint p, double length) {
    if (newer_) {
      stroke_ = br_stroke_new();
      br_stroke_begin(stroke_, point(p, 0));
      brush_.strokeNewBegin(stroke_);
      return;
    }
    brush_.strokePressure(1, float(kShapeSpeed));
    brush_.strokeBegin(p, 0);
    brush_.strokeWillEndAtTime(1, float(length));
    brush_.strokeBatchBegin();
  }
  // A loop's points are counted from 0; the older style's batches close
  // after every 16 of them.
  void startLoop() { counted_ = 0; }
  void move(CGPoint p, double progress) {
    if (newer_) {
      // Progress is scaled to seconds here: a line of 750 pixels lasts 2 seconds, so its midpoint
      // gets time 1. The point is only added to the stroke; the brush is not told of it until end.
      br_stroke_add_point(stroke_, point(p, progress * seconds_));
      return;
    }
    brush_.strokePressure(1, float(kShapeSpeed));
    brush_.strokeMove(p, progress);
    // Closing a batch opens the next at once, so one is open whenever move returns and end can
    // close it without checking.
    if (++counted_ % kBatchPoints == 0) {
      brush_.strokeBatchEnd();
      brush_.strokeBatchBegin();
    }
  }
  // A triangle's side opens a batch of its own.
  void sideBatch() {
    if (!newer_) brush_.strokeBatchEnd();
    brush_.strokeBatchBegin();
  }
  void end() {
    if (newer_) {
      br_stroke_end(stroke_, nullptr);
      // A single update after the stroke is complete gives the brush all the points together, and
      // it has to come before strokeNewEnd.
      brush_.strokeNewUpdate(stroke_);
      brush_.strokeNewEnd(stroke_);
      return;
    }
    brush_.strokeBatchEnd();
    brush_.strokeEnd();
  }

 private:
  static br_cp_s* point(CGPoint p, double time) {
    br_cp_s* cp = br_cp_new();
    cp->pos_x = float(p.x);
    cp->pos_y = float(p.y);
    cp->pressure = 1;
    cp->time = time;
    return cp;
  }

  Brush& brush_;
  const bool newer_;
  const double seconds_;
  br_stroke_s* stroke_ = nullptr;
  uint32_t counted_ = 0;
};

struct StepRule {
  float maxSteps, rate;
  uint32_t steps(double length) const {
    // One step is the minimum, because callers divide by the count. A length of 100 at rate 2
    // gives 50 steps unless maxSteps is lower, and fractions are cut off.
    return uint32_t(std::max(1.0, std::min(double(maxSteps), length / rate)));
  }
};

void drawLine(Brush& brush, CGPoint s, CGPoint e, uint32_t n, double length) {
  ShapeStroke stroke(brush, distance(s, e) / kShapeSpeed);
  stroke.begin(s, length);
  stroke.startLoop();
  for (uint32_t i = 1; i < n; i++) stroke.move(lerp(s, e, double(i) / n), double(i) / n);
  stroke.end();
}

void drawEllipse(Brush& brush, BrushVector* vector, CGPoint s, CGPoint e, uint32_t n, double length) {
  // The angle is divided by n - 1, so a single point would divide by zero.
  n = std::max<uint32_t>(n, 2);
  const double a0 = std::atan2(e.y - s.y, e.x - s.x);
  const double rx = std::fabs(s.x - e.x), ry = std::fabs(s.y - e.y);
  ShapeStroke stroke(brush, distance(s, e) * 2 * M_PI / kShapeSpeed);
  auto at = [&](uint32_t i) {
    // The walk starts at the angle of the drag and covers a full turn, so the last point meets the
    // first. For a drag of (30, 40) the radii are 30 and 40, and the first point lies at (18, 32)
    // from the centre.
    const double a = a0 + 2 * M_PI * i / (n - 1);
    return CGPointMake(s.x + rx * std::cos(a), s.y + ry * std::sin(a));
  };
  stroke.begin(at(0), length);
  stroke.startLoop();
  for (uint32_t i = 1; i + 1 < n; i++) stroke.move(at(i), double(i) / (n - 1));
  if (vector) vector->gradientOverrideStart(s, e);
  stroke.move(at(n - 1), 1);
  stroke.end();
}

void drawRectangle(Brush& brush, BrushVector* vector, CGPoint s, CGPoint e, const StepRule& rule, double length) {
  const double x0 = std::round(std::min(s.x, e.x)), x1 = std::round(std::max(s.x, e.x));
  const double y0 = std::round(std::min(s.y, e.y)), y1 = std::round(std::max(s.y, e.y));
  // Step counts come from the drag as given, while the corners are rounded to whole pixels.
  const uint32_t nx = rule.steps(std::fabs(e.x - s.x)), ny = rule.steps(std::fabs(e.y - s.y));
  const double perimeter = 2 * (x1 - x0) + 2 * (y1 - y0);
  ShapeStroke stroke(brush, perimeter / kShapeSpeed);
  stroke.begin(CGPointMake(x0, y0), length);
  const std::array<CGPoint, 5> corners = {CGPointMake(x0, y0), CGPointMake(x1, y0), CGPointMake(x1, y1),
                                          CGPointMake(x0, y1), CGPointMake(x0, y0)};
  for (uint32_t side = 0; side < 4; side++) {
    const uint32_t count = side % 2 ? ny : nx;
    stroke.startLoop();
    for (uint32_t i = 0; i <= count; i++) {
      const double f = double(i) / count;
      // Each side takes a quarter of the progress however long it is. A 300 by 100 rectangle lasts
      // 800 / 375, about 2.13 seconds, so its long and short sides both get about 0.53. Corners
      // are sent twice, as the end of one side and the start of the next, with equal progress.
      stroke.move(lerp(corners[side], corners[side + 1], f), 0.25 * side + 0.25 * f);
    }
  }
  if (vector) vector->gradientOverrideStart(s, e);
  stroke.end();
}

void drawTriangle(Brush& brush, CGPoint s, CGPoint e, float rate, double length) {
  const std::array<CGPoint, 3> v = sketch_triangle_vertices(s, e);
  const double side = distance(v[0], v[1]);
  // The length is the whole perimeter, so a third of it is one side. A radius of 100 gives sides
  // of 173.2, and at rate 2 that makes 86 steps.
  const uint32_t k = std::max<uint32_t>(1, uint32_t(length / 3 / rate));
  ShapeStroke stroke(brush, 3 * side / kShapeSpeed);
  stroke.begin(v[0], length);
  for (uint32_t j = 0; j < 3; j++) {
    stroke.sideBatch();
    stroke.startLoop();
    for (uint32_t i = 0; i <= k; i++) {
      const double f = double(i) / k;
      // The modulo leads the third side back to the first corner, closing the outline.
      stroke.move(lerp(v[j], v[(j + 1) % 3], f), j / 3.0 + f / 3);
    }
  }
  stroke.end();
}

}  // namespace

void SketchView::shapeSnapStart(CGPoint* start, CGPoint* end) const {
  if (_shapeMode != kShapeEllipse && _shapeMode != kShapeRectangle) return;
  if (!NSUserDefaults::standardUserDefaults()->boolForKey("shape_snapping")) return;
  const double zoom = calculateCanvasScale();
  const double dx = end->x - start->x, dy = end->y - start->y;
  // The tolerance is fixed on screen, so it shrinks in canvas pixels as the zoom grows. At zoom 1
  // a drag of (100, -80) differs by 20, under 40, and becomes (90, -90), keeping its direction. At
  // zoom 4 the limit is 10 and the same drag is left alone. The zoom test also rejects NaN and
  // keeps the division valid.
  if (!(zoom > 0) || std::fabs(std::fabs(dx) - std::fabs(dy)) >= kSnapPoints / zoom) return;
  const double m = (std::fabs(dx) + std::fabs(dy)) / 2;
  *end = CGPointMake(start->x + std::copysign(m, dx), start->y + std::copysign(m, dy));
}

void SketchView::drawShapeFrom(CGPoint s, CGPoint e) {
  shapeSnapStart(&s, &e);
  if (_tool == kToolSelect) {
    // The band gives a line an area to select, which a bare segment lacks. applySelection takes
    // the outline from _selectPath and clears it, so the path must be set first.
    _selectPath = sketch_shape_path(_shapeMode, s, e, true, nullptr);
    applySelection();
    updateOverlay();
    return;
  }
  drawShapeStroke(s, e);
}

void SketchView::drawShapeStroke(CGPoint s, CGPoint e) {
  const std::shared_ptr<Brush> brush = Brush::sharedInstance();
  if (!brush) return;
  auto* vector = _tool == kToolVector ? dynamic_cast<BrushVector*>(brush.get()) : nullptr;
  float rate = _tool == kToolVector ? 1 : brush->getInterpolationRate();
  // Written as a negation so that NaN is replaced as well as zero and negative rates; the step
  // counts divide by this value.
  if (!(rate > 0)) rate = 1;
  const StepRule rule{32 * brush->getMaxInterpolation(), rate};
  const double d = distance(s, e);
  switch (_shapeMode) {
    case kShapeLine:
      drawLine(*brush, s, e, rule.steps(d), d);
      break;
    case kShapeEllipse:
      drawEllipse(*brush, vector, s, e, rule.steps(d * M_PI), d * M_PI);
      break;
    case kShapeRectangle:
      drawRectangle(*brush, vector, s, e, rule, 2 * std::fabs(e.x - s.x) + 2 * std::fabs(e.y - s.y));
      break;
    case kShapeTriangle:
      drawTriangle(*brush, s, e, rate, d * kShapeHalfSqrt3 * 2 * 3);
      break;
    default:
      return;
  }
  if (vector) vector->gradientOverrideStart(s, e);
}

void SketchView::shapeMoved() { updateOverlay(); }

void SketchView::shapeEnded(CGPoint location) {
  // A drag that ends exactly where it began draws nothing and leaves the selection as it was.
  if (CGPointEqualToPoint(location, _strokeStart)) return;
  drawShapeFrom(_strokeStart, location);
  if (auto stage = _compositor->stage()) stage->flush();
}
