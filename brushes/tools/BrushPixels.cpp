/*
 * Turns each stroke point into one filled cell of a grid fixed to the canvas. strokeMove works out
 * the inset and opacity from the settings and the pressure, then picks a shape; the shape methods
 * find the cell under the point and shrink it by the inset. Polygons all end in drawPolygon, while
 * plain squares and circles go straight to the vector queue. The grid is derived from the point
 * and the size alone, so no state is carried between points.
 */
#include "brushes/tools/BrushPixels.h"

#include <algorithm>
#include <cmath>

#include "brushes/settings/BrushPixelsSettings.h"
#include "platform/cg/cg_path.h"
#include "raster/IMStageVector.h"

BrushPixels::BrushPixels() : _settings(BrushSettingsBase::make<BrushPixelsSettings>()) {}

std::shared_ptr<BrushSettingsBase> BrushPixels::getSettings() { return _settings; }

float BrushPixels::getInterpolationRate() { return _settings->size() * 0.25f; }

float BrushPixels::getTouchPreviewRadius() { return _settings->size(); }

float BrushPixels::getOpacity() { return _settings->opacity(); }

void BrushPixels::strokeMove(CGPoint point, double) {
  const float g = _settings->size();
  const float a = _settings->pressureOpacity() ? pressure() : 1.0f;
  float i = _settings->inset();
  // Full pressure gives the set inset and no pressure gives 1, an empty cell: inset 0.2 at
  // pressure 0.5 gives 0.6.
  if (_settings->pressureInset()) i = 1 - pressure() * (1 - _settings->inset());
  const float l = std::clamp(i, 0.0f, 1.0f);
  // An inset near 1 leaves nothing to draw, and a size of 0 would be divided by below.
  if (l > 0.999f || !(g > 0)) return;
  switch (_settings->shape()) {
    case 1:
      drawTriangle(point, g, l, a);
      break;
    case 2:
      drawHexagon(point, g, l, a);
      break;
    case 3:
      drawSquare(point, g, l, a, true);
      break;
    case 4: {
      const std::vector<CGPoint> cell = voronoiCell(float(point.x), float(point.y), l);
      drawPolygon(cell.data(), cell.size(), a);
      break;
    }
    default:
      drawSquare(point, g, l, a, false);
      break;
  }
}

void BrushPixels::drawSquare(CGPoint p, float g, float l, float a, bool circle) {
  auto vec = stageVector();
  if (!vec) return;
  // At size 10 and inset 0.2, point (23, 47) falls in cell (2, 4); t is 1, so the square starts at
  // (21, 41) with side 8.
  const float cx = std::trunc(float(p.x) / g), cy = std::trunc(float(p.y) / g);
  const float t = g * l * 0.5f, x0 = cx * g + t, y0 = cy * g + t, u = g - 2 * t;
  const CGRect cell = CGRectMake(x0, y0, u, u);
  dirtyRectAdd(circle ? vec->drawEllipse(cell, a) : vec->drawRect(cell, a));
  const float v = _settings->threed();
  if (circle || !(v > 0)) return;
  // The top and left bevels share the slanted edge from (x0, y0), which a depth of 0.5 on a side
  // of 8 moves 4 up and left. The lower alpha makes the left one fainter.
  const CGPoint top[4] = {{x0, y0}, {x0 - v * u, y0 - v * u}, {x0 + (1 - v) * u, y0 - v * u}, {x0 + u, y0}};
  drawPolygon(top, 4, 0.9f * a);
  const CGPoint left[4] = {{x0, y0 + u}, {x0 - v * u, y0 + (1 - v) * u}, {x0 - v * u, y0 - v * u}, {x0, y0}};
  drawPolygon(left, 4, 0.55f * a);
}

void BrushPixels::drawTriangle(CGPoint p, float g, float l, float a) {
  const float x = float(p.x), y = float(p.y);
  // Rows are g high, and odd rows point the other way. At g = 10, point (23, 47) has r = 4, f =
  // 0.7 and C = 31.5, so D = 6 and E = 20: the triangle (25, 40), (30, 50), (20, 50).
  const float r = std::trunc(y / g), A = r * g, f = (y - A) / g, h = g / 2;
  const bool even = std::fmod(r, 2.0f) == 0;
  const float C = x + g - h * (even ? 1 - f : f);
  const float k = std::trunc(C / g), c = (C - k * g) / g;
  int D = 2 * int(k);
  if ((even && c > f) || (!even && 1 - c < f)) D += 1;
  const float E = float(D / 2) * g - g;
  const bool F = D % 2 == 0;
  const float O = F ? E : g + E;
  const float y2 = ((even && F) || (!even && !F)) ? A + g : A;
  CGPoint v[3] = {{even ? h + E : O, A}, {F ? g + E : h + g + E, y2}, {even ? O : h + E, A + g}};
  const CGPoint z = {(v[0].x + v[1].x + v[2].x) / 3, (v[0].y + v[1].y + v[2].y) / 3};
  for (CGPoint& q : v) q = {q.x + l * (z.x - q.x), q.y + l * (z.y - q.y)};
  drawPolygon(v, 3, a);
}

void BrushPixels::drawHexagon(CGPoint p, float g, float l, float a) {
  const float h = g / 2, x = float(p.x), y = float(p.y);
  // Cube coordinates of a hexagon grid, where q + r + s = 0. Rounding each alone can break that
  // sum, so the one with the largest error is recomputed from the others; s needs no repair
  // because it isn't used again. Point (23, 47) at size 10 rounds to q 3, r 4, centre (22.5,
  // 47.6).
  const float q = (2.0f / 3.0f * x) / h, r = (-1.0f / 3.0f * x + std::sqrt(3.0f) / 3.0f * y) / h, s = -q - r;
  float qr = std::round(q), rr = std::round(r);
  const float sr = std::round(s);
  const float dq = std::fabs(qr - q), dr = std::fabs(rr - r), ds = std::fabs(sr - s);
  if (dq > ds && dq > dr) qr = -sr - rr;
  else if (ds <= dr) rr = -qr - sr;
  const float cx = 1.5f * h * qr, cy = h * (0.8660254f * qr + 1.7320508f * rr), rho = h * (1 - l);
  CGPoint v[6];
  for (int i = 0; i < 6; ++i) {
    const float th = float(i * 60) / 180.0f * float(M_PI);
    v[i] = {cx + rho * std::cos(th), cy + rho * std::sin(th)};
  }
  drawPolygon(v, 6, a);
}

void BrushPixels::drawPolygon(const CGPoint* pts, size_t count, float a) {
  auto vec = stageVector();
  if (!vec || count < 3) return;
  CGMutablePathRef path = CGPathCreateMutable();
  CGPathMoveToPoint(path, nullptr, pts[0].x, pts[0].y);
  for (size_t i = 1; i < count; ++i) CGPathAddLineToPoint(path, nullptr, pts[i].x, pts[i].y);
  CGPathCloseSubpath(path);
  dirtyRectAdd(vec->drawPath(path, nullptr, CGPointZero, CGPointZero, a));
}
