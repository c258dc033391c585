#include "sk/sk_curve.h"

#include <algorithm>

#include "platform/base/im_assert.h"

sk_curve* sk_curve_create() { return new sk_curve(); }

sk_curve* sk_curve_clone(const sk_curve* c) { return c ? new sk_curve(*c) : nullptr; }

void sk_curve_destroy(sk_curve* c) { delete c; }

uint32_t sk_curve_point_add(sk_curve* c, float x, float y) {
  IM_ASSERT(c);
  c->points.push_back({x, y});
  return static_cast<uint32_t>(c->points.size());
}

namespace {
float unit(float v) { return std::clamp(v, 0.0f, 1.0f); }
}  // namespace

float sk_curve_evaluate(const sk_curve* c, float x) {
  IM_ASSERT(c);
  const auto& p = c->points;
  size_t n = p.size();
  if (n == 0) return 0;
  if (x < p[0].x) return unit(p[0].y);
  if (x >= p[n - 1].x) return unit(p[n - 1].y);
  if (n == 2) {
    IM_ASSERT(x >= p[0].x && x <= p[1].x);
    return p[0].y + (x - p[0].x) / (p[1].x - p[0].x) * (p[1].y - p[0].y);
  }
  // Segment i1..i2 holds x; i0 and i3 are its neighbours (repeated at the ends).
  size_t b = 1;
  while (b < n - 1 && !(p[b].x > x)) ++b;
  size_t i1 = b - 1, i2 = b, i0 = b >= 2 ? b - 2 : 0, i3 = b + 1 < n ? b + 1 : b;
  float span = p[i2].x - p[i1].x;
  float t = span != 0 ? (x - p[i1].x) / span : 0;
  float y0 = p[i0].y, y1 = p[i1].y, y2 = p[i2].y, y3 = p[i3].y;
  // y1 + t(y2 - y0)/2 + t^2(y0 - 2.5y1 + 2y2 - 0.5y3) + t^3(-0.5y0 + 1.5y1 - 1.5y2 + 0.5y3)
  float y = y1 + t * (y2 - y0) * 0.5f + t * t * (y0 - 2.5f * y1 + 2 * y2 - 0.5f * y3) +
            t * t * t * (-0.5f * y0 + 1.5f * y1 - 1.5f * y2 + 0.5f * y3);
  return unit(y);
}
