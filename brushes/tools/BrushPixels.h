#pragma once
// The pixel tool (tool 5): paints a fixed grid of cells. Every point of a
// stroke fills the whole cell that contains it: squares (with an optional
// bevel), triangles, hexagons, circles or jittered Voronoi cells, lined up
// with the canvas origin so that cells of different strokes match. Shapes
// are queued on the stage's vector queue; the canvas applies the stage at
// stroke end.
//
//   auto pixels = std::make_shared<BrushPixels>();
//   pixels->setStrokeParams(params);        // with a stage vector queue
//   pixels->strokePressure(1, 0);
//   pixels->strokeMove(CGPointMake(23, 47), 0);   // the cell (20, 40, 10, 10) at size 10
//
// Main thread only. The first Voronoi cell reseeds the C library's shared
// generator (srand(4919)), so its pattern is the same in every run.
#include <memory>
#include <vector>

#include "brushes/Brush.h"

class BrushPixelsSettings;

class BrushPixels : public Brush {
 public:
  BrushPixels();

  std::shared_ptr<BrushSettingsBase> getSettings() override;
  std::shared_ptr<BrushPixelsSettings> settings() const { return _settings; }
  // A quarter cell: every cell a stroke passes gets a point.
  float getInterpolationRate() override;
  float getTouchPreviewRadius() override;
  float getOpacity() override;
  // Paints the cell under the point.
  void strokeMove(CGPoint point, double time) override;

  // The corners of the Voronoi cell of canvas point (x, y) with the given
  // inset (0..1), in canvas units; empty when nothing would be drawn.
  std::vector<CGPoint> voronoiCell(float x, float y, float inset);

 private:
  void drawSquare(CGPoint p, float g, float l, float a, bool circle);
  void drawTriangle(CGPoint p, float g, float l, float a);
  void drawHexagon(CGPoint p, float g, float l, float a);
  void drawPolygon(const CGPoint* pts, size_t count, float a);

  std::shared_ptr<BrushPixelsSettings> _settings;
};
