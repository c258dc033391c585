#pragma once
// The base of the pens that join each new segment to nearby points of
// their history (fur, sketchy, smooth, web): the stroke's points, at most
// the newest 2048, kept across strokes while "connect" is on, so new
// strokes join old ones. A segment never joins the oldest stored point.
#include <algorithm>
#include <cstddef>
#include <vector>

#include "brushes/pens/Pen.h"

class PenLineHistory : public Pen {
 public:
  static constexpr size_t kMaxPoints = 2048;

  void clearHistory() override { _points.clear(); }
  // Base begin; appends the point.
  void strokeBegin(CGPoint point, double time) override;
  // Base move; drawStroke from the previous point; appends the point.
  void strokeMove(CGPoint point, double time) override;
  // Empties the history unless "connect" is on.
  void strokeEnd() override;

  // The lines of one step from a to b.
  virtual void drawStroke(br_float2 a, br_float2 b) = 0;

  const std::vector<br_float2>& points() const { return _points; }

 protected:
  explicit PenLineHistory(bool connect) : _connectDefault(connect) {}
  // The first index of the newest `window` points, never 0.
  size_t firstVisited(size_t window) const { return std::max(_points.size(), window + 1) - window; }
  // Appends the point, dropping the oldest beyond the limit.
  void append(br_float2 p);

  std::vector<br_float2> _points;

 private:
  bool _connectDefault;
};
