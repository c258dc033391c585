#pragma once
// The vector tool (tool 12): records a stroke's points while previewing a
// polyline on the stage; at stroke end replaces the preview by a clean
// path (the polyline of a geometric shape, or Bezier segments fitted to a
// free-hand stroke) drawn as an outline, a filled area or a filled area
// fading along the stroke.
//
//   vector->touchBegan();
//   vector->strokeBegin(p0, t);  vector->strokeMove(p1, t); ...
//   vector->strokeEnd();                     // the final path lies on the stage
//   CGRect r = vector->getFinalInvalidateRect();
//
// While a filled stroke is drawn, the canvas calls renderToAccum at each
// redraw. Main thread only.
#include <memory>
#include <vector>

#include "brushes/Brush.h"
#include "platform/cg/cg_path.h"

class BrushVectorSettings;

class BrushVector : public Brush {
 public:
  // At most this many recorded points are refitted at stroke end.
  static constexpr size_t kMaxPoints = 16383;

  BrushVector();

  std::shared_ptr<BrushSettingsBase> getSettings() override;
  std::shared_ptr<BrushVectorSettings> settings() const { return _settings; }
  float getInterpolationRate() override { return 8; }
  float getTouchPreviewRadius() override;
  float getOpacity() override;
  CGRect getFinalInvalidateRect() override { return _finalInvalidateRect; }

  void touchBegan() override;
  void strokeBegin(CGPoint point, double time) override;
  void strokeMove(CGPoint point, double time) override;
  void strokeEnd() override;

  // Queues the current path on the stage as outline, fill or gradient fill.
  virtual void renderPath();
  // Redraws the fill preview: the rectangle cleared and redrawn, or the null
  // rectangle when nothing is filled.
  CGRect renderToAccum();
  // The gradient runs from the far side of the shape to `end` (a dragged
  // shape); equal points remove the override.
  void gradientOverrideStart(CGPoint start, CGPoint end);

  // The current path (nullptr between strokes), for the canvas and tests.
  const CGMutablePathRef& path() const { return _path; }
  const std::vector<CGPoint>& points() const { return _points; }

 private:
  CGRect moveRect(CGPoint point) const;
  bool buildFinalPath(const std::vector<CGPoint>& pts);

  CGPoint _accumulatedDeltas = CGPointZero;
  CGRect _finalInvalidateRect = CGRectZero;
  CGPoint _gradientStart = CGPointZero, _gradientEnd = CGPointZero;
  CGMutablePathRef _path;
  std::vector<CGPoint> _points;
  std::shared_ptr<BrushVectorSettings> _settings;
};
