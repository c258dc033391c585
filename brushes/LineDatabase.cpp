#include "brushes/LineDatabase.h"

#include <cmath>

namespace {
float cross(br_float2 a, br_float2 b) { return a.x * b.y - a.y * b.x; }
}  // namespace

void LineDatabase::addLine(br_float2 a, br_float2 b) {
  _lines.push_back(a);
  _lines.push_back({b.x - a.x, b.y - a.y});
  while (_lines.size() / 2 > _maxLines) _lines.erase(_lines.begin(), _lines.begin() + 2);
}

br_float2 LineDatabase::getSmoothDirection(int k) const {
  const int count = static_cast<int>(lineCount());
  if (k < 0) k = 0;
  if (count <= k) return {0, 0};
  br_float2 sum{0, 0};
  for (int i = 0; i < count - k; ++i) {
    sum.x += _lines[2 * i + 1].x;
    sum.y += _lines[2 * i + 1].y;
  }
  const float l = std::sqrt(sum.x * sum.x + sum.y * sum.y);
  if (l > 1e-4f) return {sum.x / l, sum.y / l};
  return {0, 0};
}

bool LineDatabase::testLine(br_float2 a, br_float2 b) const {
  const br_float2 s{b.x - a.x, b.y - a.y};
  for (size_t i = lineCount(); i-- > 0;) {
    const br_float2 p = _lines[2 * i], m = _lines[2 * i + 1];
    const float o = cross(m, s);
    if (o == 0) continue;
    const br_float2 w{p.x - a.x, p.y - a.y};
    const float t = cross(m, w), q = cross(s, w);
    if (o > 0 && t >= 0 && t <= o && q >= 0 && q <= o) return true;
    if (o < 0 && t <= 0 && t >= o && q <= 0 && q >= o) return true;
  }
  return false;
}
