#pragma once
// Strokes for the tests of live drawing: straight lines and a long wavy
// stroke with pressure and pen angle, at times the point packing keeps
// exactly (multiples of 1/255 s).
#include <algorithm>
#include <cmath>
#include <vector>

#include "sk/sk_client.h"
#include "tests/sk/sk_canvas_fixture.h"
#include "tests/sk/sk_state_fixture.h"

namespace sk_test {

constexpr double kPointStep = 4.0 / 255;  // seconds between points

// From (x0, y) to (x1, y), a point every `step` pixels.
inline std::vector<sk_point_t> line(float x0, float x1, float y, float step) {
  std::vector<sk_point_t> pts;
  for (int i = 0; x0 + i * step <= x1; ++i) pts.push_back(pt(x0 + i * step, y, i * kPointStep));
  return pts;
}

// `n` points along a wave, pressure and azimuth changing, the pen pausing
// 0.3 s at every 17th point.
inline std::vector<sk_point_t> wave(int n) {
  std::vector<sk_point_t> pts;
  double t = 0;
  for (int i = 0; i < n; ++i) {
    t += i % 17 == 16 ? 77.0 / 255 : kPointStep;
    sk_point_t p = pt(40 + i * 3.5f, 250 + 150 * std::sin(i * 0.045f), t);
    p.pressure = 0.5f + 0.45f * std::sin(i * 0.1f);
    p.tilt_x = std::fmod(i * 0.01f, 1.0f);
    p.tilt_y = 0.3f;
    pts.push_back(p);
  }
  return pts;
}

// A 768 x 512 canvas (3 x 2 cells) drawn on by the local participant.
class DrawingFixture : public CanvasFixture {
 protected:
  void SetUp() override { attach(768, 512); }

  sk_client_s* me() { return sk_state_get_client(s); }
  void param(const char (&code)[5], float value) {
    uint32_t c = sk_code(code);
    cmd(sk::MessageData_clientSetParam, [=](auto& b) { return sk::CreateclientSetParam(b, c, value).Union(); });
  }
  // Begins a stroke and moves it in runs of `per_move` points, the device
  // updating after each.
  void draw(const std::vector<sk_point_t>& pts, size_t per_move = 8) {
    sk_client_stroke_begin(me());
    for (size_t i = 0; i < pts.size(); i += per_move) {
      sk_client_stroke_move(me(), static_cast<uint32_t>(std::min(per_move, pts.size() - i)), &pts[i]);
      sk_state_update(s);
    }
  }
};

}  // namespace sk_test
