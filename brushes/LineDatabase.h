#pragma once
// The most recent line segments a pen has drawn: answers whether a new
// segment would cross (or touch) one of them and which way the older ones
// run on average.
//
//   LineDatabase db;                 // keeps the newest 8 lines
//   db.addLine({0, 0}, {10, 0});
//   db.testLine({5, -5}, {5, 5});    // true
//   db.getSmoothDirection(0);        // (1, 0)
//
// Main thread only, like the pens that own one.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "brushes/br_stroke.h"

class LineDatabase {
 public:
  LineDatabase() = default;

  // Appends the line a → b; then drops the oldest lines while more than
  // maxLines are stored.
  void addLine(br_float2 a, br_float2 b);
  void clear() { _lines.clear(); }
  // The sum of the directions of every stored line but the k newest, unit
  // length when longer than 1e-4, else (0, 0); (0, 0) when no more than k
  // lines are stored.
  br_float2 getSmoothDirection(int k) const;
  // Whether the segment a → b crosses or touches a stored line; parallel
  // lines never count.
  bool testLine(br_float2 a, br_float2 b) const;

  uint32_t maxLines() const { return _maxLines; }
  // Applied at the next addLine.
  void setMaxLines(uint32_t v) { _maxLines = v; }
  size_t lineCount() const { return _lines.size() / 2; }

 private:
  // Two entries per line: its start and its direction (end − start).
  std::vector<br_float2> _lines;
  uint32_t _maxLines = 8;
};
