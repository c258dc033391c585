/*
 * Turns each move into at most one new node: a candidate scattered around the pen is dropped if it
 * lies too near a stored node, otherwise linked to its neighbours, drawn and stored. The node list
 * and the line database describe the same stroke, so strokeEnd empties both.
 */
#include "brushes/pens/PenMagnetic.h"

#include <algorithm>
#include <cstdlib>

PenMagnetic::PenMagnetic(const char* title) : _title(title) {
  _db.setMaxLines(1024);
  _values.setObject(0.0f, "hollow");
  _values.setObject(1.0f, "scatter");
  _values.setObject(25.0f, "spacing");
  _values.setObject(0.25f, "thickness");
  setInterpRate(8);
  setPreviewMode(1);
}

NSAny PenMagnetic::getParameters() {
  return NSAny::array({"IMParamsSectionBegin", _title, "IMParamsSlider", "Hollow", 0, 1, "%0.0f%%", "hollow",
                       "IMParamsSlider", "Scatter", 0, 4, "%0.0f%%", "scatter", "IMParamsSlider", "Spacing", 1, 100,
                       "%0.0f%", "spacing", "IMParamsSlider", "Thickness", 0, 1, "%0.0f%%", "thickness",
                       "IMParamsSectionEnd"});
}

float PenMagnetic::scatterRandom() { return float(std::rand()) * 0x1p-31f; }

void PenMagnetic::strokeBegin(CGPoint point, double time) {
  Pen::strokeBegin(point, time);
  // The default spacing of 25 gives 6.25; spacings below 4 are held at 1.
  setInterpRate(std::max(valueFloat("spacing", 25) * 0.25f, 1.0f));
}

// Compares squared distances, newest node first, and a gap of exactly the spacing is accepted.
bool PenMagnetic::tooClose(br_float2 q, float spacing) const {
  for (auto it = _points.rbegin(); it != _points.rend(); ++it)
    if ((it->x - q.x) * (it->x - q.x) + (it->y - q.y) * (it->y - q.y) < spacing * spacing) return true;
  return false;
}

void PenMagnetic::strokeMove(CGPoint point, double time) {
  Pen::strokeMove(point, time);
  const float hollow = valueFloat("hollow", 0), scatter = valueFloat("scatter", 1);
  const float spacing = valueFloat("spacing", 25), thickness = valueFloat("thickness", 0.25f);
  const br_float2 c = _currPos;
  const float u = scatterRandom(), v = scatterRandom();
  // 2u − 1 maps the draw to −1..1, so scatter 1 at spacing 25 moves the node up to 25 units on
  // each axis.
  const br_float2 q{c.x + scatter * spacing * (2 * u - 1), c.y + scatter * spacing * (2 * v - 1)};
  if (tooClose(q, spacing)) return;
  // Links to the nodes within twice the spacing, tested on the segment
  // shortened by a tenth at each end so that links sharing a node pass.
  const float width = thickness * _size;
  if (width > 0.5f) {
    for (const br_float2 p : _points) {
      const br_float2 d{p.x - q.x, p.y - q.y};
      if (!(d.x * d.x + d.y * d.y < 4 * spacing * spacing)) continue;
      if (_db.testLine({q.x + 0.1f * d.x, q.y + 0.1f * d.y}, {p.x - 0.1f * d.x, p.y - 0.1f * d.y})) continue;
      drawLine(q, p, 1, width);
      // Stored at once, so the remaining links of this same node are tested against it too.
      _db.addLine(q, p);
    }
  }
  // At hollow 1 no disc is added, but the erasing disc still clears the link ends under the node.
  const float r = _size * 0.5f, w = hollow * r;
  if (hollow < 1) drawDisc(q, r, 1);
  if (w > 0.5f) drawDisc(q, w, -1);
  _points.push_back(q);
  if (_points.size() > kMaxNodes) _points.erase(_points.begin());
}

void PenMagnetic::strokeEnd() {
  _db.clear();
  _points.clear();
}
