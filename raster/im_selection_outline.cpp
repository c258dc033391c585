#include "raster/im_selection_outline.h"

#include <vector>

namespace {

// Sides of a pixel: 0 right (runs up), 1 top (runs left), 2 left (runs
// down), 3 bottom (runs right). Running direction and outward direction.
constexpr int kRunX[4] = {0, -1, 0, 1};
constexpr int kRunY[4] = {-1, 0, 1, 0};
constexpr int kOutX[4] = {1, 0, -1, 0};
constexpr int kOutY[4] = {0, -1, 0, 1};
// Start corner of each side, relative to the pixel's top-left corner.
constexpr int kStartX[4] = {1, 1, 0, 0};
constexpr int kStartY[4] = {1, 0, 0, 1};
// The order in which a pixel's sides are looked at.
constexpr int kSideOrder[4] = {1, 2, 3, 0};

struct Grid {
  const uint8_t* bytes;
  size_t stride;
  int width, height;

  bool selected(int x, int y) const {
    return x >= 0 && y >= 0 && x < width && y < height && bytes[size_t(y) * stride + size_t(x)] != 0;
  }
  bool boundary(int x, int y, int side) const { return !selected(x + kOutX[side], y + kOutY[side]); }
};

struct Edge {
  int x, y, side;
  bool operator==(const Edge&) const = default;
};

// The boundary edge that follows `e` along its contour.
Edge nextEdge(const Grid& g, const Edge& e) {
  int ax = e.x + kRunX[e.side], ay = e.y + kRunY[e.side];
  int dx = ax + kOutX[e.side], dy = ay + kOutY[e.side];
  bool ahead = g.selected(ax, ay), diagonal = g.selected(dx, dy);
  if (ahead && !diagonal) return {ax, ay, e.side};
  if (diagonal) return {dx, dy, (e.side + 3) % 4};
  return {e.x, e.y, (e.side + 1) % 4};
}

void traceContour(const Grid& g, Edge start, std::vector<uint8_t>& visited, const CGMutablePathRef& path) {
  CGPathMoveToPoint(path, nullptr, start.x + kStartX[start.side], start.y + kStartY[start.side]);
  Edge e = start;
  for (;;) {
    visited[size_t(e.y) * size_t(g.width) + size_t(e.x)] |= uint8_t(1u << e.side);
    Edge n = nextEdge(g, e);
    if (n == start) break;
    if (n.side != e.side) CGPathAddLineToPoint(path, nullptr, n.x + kStartX[n.side], n.y + kStartY[n.side]);
    e = n;
  }
  CGPathAddLineToPoint(path, nullptr, start.x + kStartX[start.side], start.y + kStartY[start.side]);
  CGPathCloseSubpath(path);
}

CGRect selectedBounds(const Grid& g) {
  int minX = g.width, minY = g.height, maxX = -1, maxY = -1;
  for (int y = 0; y < g.height; y++) {
    for (int x = 0; x < g.width; x++) {
      if (!g.selected(x, y)) continue;
      if (x < minX) minX = x;
      if (x > maxX) maxX = x;
      if (y < minY) minY = y;
      if (y > maxY) maxY = y;
    }
  }
  if (maxX < 0) return CGRectMake(0, 0, g.width, g.height);
  return CGRectMake(minX, minY, maxX - minX + 1, maxY - minY + 1);
}

}  // namespace

CGMutablePathRef im_selection_outline(const uint8_t* selected, size_t stride, uint32_t width, uint32_t height,
                                      CGRect* bounds) {
  Grid g{selected, stride, int(width), int(height)};
  CGMutablePathRef path = CGPathCreateMutable();
  if (bounds) *bounds = selectedBounds(g);
  std::vector<uint8_t> visited(size_t(width) * size_t(height), 0);
  for (int y = 0; y < g.height; y++) {
    for (int x = 0; x < g.width; x++) {
      if (!g.selected(x, y)) continue;
      uint8_t seen = visited[size_t(y) * width + size_t(x)];
      for (int side : kSideOrder) {
        if (g.boundary(x, y, side) && !(seen & (1u << side))) {
          traceContour(g, {x, y, side}, visited, path);
          break;
        }
      }
    }
  }
  return path;
}
