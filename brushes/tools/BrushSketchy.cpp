#include "brushes/tools/BrushSketchy.h"

#include <algorithm>
#include <cmath>

#include "brushes/settings/BrushSketchySettings.h"

BrushSketchy::BrushSketchy() : BrushLineHistory(BrushSettingsBase::make<BrushSketchySettings>(), kHistory) {}

void BrushSketchy::drawStroke(br_float2 a, br_float2 c) {
  const float p = pressure(), g = reachSq();
  const float dl = std::max(std::hypot(c.x - a.x, c.y - a.y), 0.001f);
  const br_float2 u{(c.x - a.x) / dl, (c.y - a.y) / dl};
  line(a, c, 0.05f * p);
  for (size_t i = 1; i < _points.size(); ++i) {
    const br_float2 h = _points[i];
    const br_float2 v{h.x - c.x, h.y - c.y};
    const float d = v.x * v.x + v.y * v.y;
    if (!(d < g)) continue;
    if (!(random() > d / 4000)) continue;
    const br_float2 e0{c.x + 0.3f * v.x, c.y + 0.3f * v.y}, e1{h.x - 0.3f * v.x, h.y - 0.3f * v.y};
    line(e0, e1, 0.05f * p * alignment(u, e0, e1));
  }
}
