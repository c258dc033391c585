#include "brushes/tools/BrushSmooth.h"

#include <algorithm>
#include <cmath>

#include "brushes/settings/BrushSmoothSettings.h"

BrushSmooth::BrushSmooth() : BrushLineHistory(BrushSettingsBase::make<BrushSmoothSettings>(), kHistory) {}

void BrushSmooth::drawStrokeSmooth(br_float2 a, br_float2 c) {
  const float p = pressure(), g = reachSq();
  const float dl = std::max(std::hypot(c.x - a.x, c.y - a.y), 0.001f);
  const br_float2 u{(c.x - a.x) / dl, (c.y - a.y) / dl};
  line(a, c, 0.05f * p);
  for (size_t i = 1; i < _points.size(); ++i) {
    br_float2 h = _points[i];
    const float d = (h.x - c.x) * (h.x - c.x) + (h.y - c.y) * (h.y - c.y);
    if (!(d < g)) continue;
    if (!(random() > d / 4000)) continue;
    const br_float2 f = _points[i - 1];
    if ((h.x - f.x) * (h.x - f.x) + (h.y - f.y) * (h.y - f.y) < 6) {
      const float r2 = random();
      h = {f.x + r2 * (h.x - f.x), f.y + r2 * (h.y - f.y)};
    }
    const float r3 = random();
    const br_float2 s{a.x + r3 * (c.x - a.x), a.y + r3 * (c.y - a.y)};
    const br_float2 k{h.x - s.x, h.y - s.y};
    const br_float2 e1{h.x - 0.05f * k.x, h.y - 0.05f * k.y}, e0{s.x + 0.05f * k.x, s.y + 0.05f * k.y};
    const float fade = std::pow(1 - (k.x * k.x + k.y * k.y) / g, 4.0f);
    line(e0, e1, fade * 0.05f * p * alignment(u, e0, e1));
  }
}
