// The vector tool's fill checked by PIL: a concave outline fills as
// ImageDraw.polygon fills the same points (away from the edges), a straight
// stroke fills nothing, and both tools drawn with four mirror copies land
// in all four quadrants alike (set SK_TEST_DUMP_DIR to keep the pictures).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sk/sk_client.h"
#include "sk/sk_pixel.h"
#include "sk/sk_tool.h"
#include "tests/sk/sk_canvas_fixture.h"
#include "tests/sk/sk_stroke_fixture.h"
#include "tests/support/test_support.h"

namespace {

using inkmoor_test::runPython;
using inkmoor_test::TempDir;

// Pixels whose centre lies more than 1 px from every edge of the polygon
// are red exactly where PIL fills the polygon.
const char* kPolygonCheck = R"PY(
import sys, math
from PIL import Image, ImageDraw
png, pts = sys.argv[1], sys.argv[2]
poly = [tuple(map(float, l.split())) for l in open(pts) if l.strip()]
im = Image.open(png).convert('RGB')
mask = Image.new('L', im.size, 0)
ImageDraw.Draw(mask).polygon(poly, fill=255)
def red(p):
    return p[0] > 150 and p[1] < 100 and p[2] < 100
def edge_distance(x, y):
    best = 1e9
    for (ax, ay), (bx, by) in zip(poly, poly[1:] + poly[:1]):
        dx, dy = bx - ax, by - ay
        l = dx * dx + dy * dy
        t = 0 if l == 0 else max(0, min(1, ((x - ax) * dx + (y - ay) * dy) / l))
        best = min(best, math.hypot(ax + t * dx - x, ay + t * dy - y))
    return best
inside = 0
for y in range(im.size[1]):
    for x in range(im.size[0]):
        want = mask.getpixel((x, y)) > 0
        inside += want
        if red(im.getpixel((x, y))) != want:
            assert edge_distance(x + 0.5, y + 0.5) <= 1.0, (x, y, want, im.getpixel((x, y)))
assert inside > 10000, inside
)PY";

// Nothing of the stroke's colour anywhere.
const char* kEmptyCheck = R"PY(
import sys
from PIL import Image
im = Image.open(sys.argv[1]).convert('RGB')
bad = [p for p in im.getdata() if p[0] > 150 and p[1] < 100 and p[2] < 100]
assert not bad, len(bad)
)PY";

// Four copies: each coloured pixel of the upper-left quadrant has its
// reflections coloured too (within a pixel), and every quadrant has some.
const char* kMirrorCheck = R"PY(
import sys
from PIL import Image
im = Image.open(sys.argv[1]).convert('RGB')
w, h = im.size
def ink(x, y):
    p = im.getpixel((x, y))
    return p[2] > p[0] + 60
def near(x, y):
    return any(ink(min(w - 1, max(0, x + a)), min(h - 1, max(0, y + b))) for a in (-1, 0, 1) for b in (-1, 0, 1))
count = 0
for y in range(0, h // 2, 2):
    for x in range(0, w // 2, 2):
        if ink(x, y):
            count += 1
            for mx, my in ((w - 1 - x, y), (x, h - 1 - y), (w - 1 - x, h - 1 - y)):
                assert near(mx, my), (x, y, mx, my)
assert count > 500, count
)PY";

class ToolPicture : public sk_test::CanvasFixture {
 protected:
  void SetUp() override {
    attach(512, 512);
    const char* keep = std::getenv("SK_TEST_DUMP_DIR");
    out = keep ? std::filesystem::path(keep) : dir.path();
  }
  sk_client_s* me() { return sk_state_get_client(s); }
  void run(sk::MessageData type, const std::function<flatbuffers::Offset<void>(flatbuffers::FlatBufferBuilder&)>& t) {
    cmd(type, t);
  }
  void tool(uint8_t mode) {
    run(sk::MessageData_clientSetTool, [=](auto& b) { return sk::CreateclientSetTool(b, mode).Union(); });
  }
  void param(const char (&code)[5], float value) {
    uint32_t c = sk_code(code);
    run(sk::MessageData_clientSetParam, [=](auto& b) { return sk::CreateclientSetParam(b, c, value).Union(); });
  }
  void stroke(const std::vector<sk_point_t>& pts) {
    sk_client_stroke_begin(me());
    for (size_t i = 0; i < pts.size(); i += 6) {
      sk_client_stroke_move(me(), static_cast<uint32_t>(std::min<size_t>(6, pts.size() - i)), &pts[i]);
      sk_state_update(s);
    }
    sk_client_stroke_end(me());
    sk_state_update(s);
  }
  // Points every `step` px along a closed-up path of corners.
  static std::vector<sk_point_t> along(const std::vector<std::pair<float, float>>& corners, float step) {
    std::vector<sk_point_t> pts;
    double t = 0;
    for (size_t k = 0; k + 1 < corners.size(); ++k) {
      const float dx = corners[k + 1].first - corners[k].first, dy = corners[k + 1].second - corners[k].second;
      const int n = static_cast<int>(std::hypot(dx, dy) / step);
      for (int i = 0; i < n; ++i, t += sk_test::kPointStep)
        pts.push_back(sk_test::pt(corners[k].first + dx * i / n, corners[k].second + dy * i / n, t));
    }
    pts.push_back(sk_test::pt(corners.back().first, corners.back().second, t));
    return pts;
  }
  std::string png(const char* name) { return (out / name).string(); }

  TempDir dir;
  std::filesystem::path out;
};

TEST_F(ToolPicture, AConcaveOutlineFillsLikePILsPolygon) {
  const std::vector<std::pair<float, float>> c = {{400, 80},  {90, 80},   {90, 430},  {400, 430},
                                                  {400, 360}, {180, 360}, {180, 150}, {400, 150}};
  tool(sk_tool_mode_vector);
  sk_client_set_color(me(), 0.9f, 0.1f, 0.1f);
  stroke(along(c, 2));
  const std::string picture = png("sk_vector_concave.png"), points = (dir.path() / "c.txt").string();
  ASSERT_TRUE(save_screen(512, 512, picture));
  std::ofstream(points) << [&] {
    std::string text;
    for (const auto& p : c) text += std::to_string(p.first) + " " + std::to_string(p.second) + "\n";
    return text;
  }();
  std::string log;
  EXPECT_EQ(runPython(kPolygonCheck, picture + " " + points, &log), 0) << log;
}

TEST_F(ToolPicture, AStraightStrokeFillsNothing) {
  tool(sk_tool_mode_vector);
  sk_client_set_color(me(), 0.9f, 0.1f, 0.1f);
  stroke(along({{50, 200}, {460, 200}, {90, 200}}, 3));  // along a row and back
  const std::string picture = png("sk_vector_straight.png");
  ASSERT_TRUE(save_screen(512, 512, picture));
  std::string log;
  EXPECT_EQ(runPython(kEmptyCheck, picture, &log), 0) << log;
}

TEST_F(ToolPicture, BothToolsLandInEveryMirrorCopy) {
  struct Case {
    const char* file;
    uint8_t mode;
    float shape;
  };
  const Case cases[] = {{"sk_pixel_cells_mirrored.png", sk_tool_mode_pixel, sk_pixel_cell},
                        {"sk_pixel_triangles_mirrored.png", sk_tool_mode_pixel, sk_pixel_triangle},
                        {"sk_pixel_hexagons_mirrored.png", sk_tool_mode_pixel, sk_pixel_hexagon},
                        {"sk_vector_mirrored.png", sk_tool_mode_vector, 0}};
  std::vector<sk_point_t> wave;
  for (int i = 0; i < 70; ++i)
    wave.push_back(sk_test::pt(30 + i * 3.2f, 120 + 70 * std::sin(i * 0.09f), i * sk_test::kPointStep));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    MTLWaitUntilIdle();
    sk_state_destroy(s);
    attach(512, 512);  // a fresh canvas
    tool(c.mode);
    if (c.mode == sk_tool_mode_pixel) param("shap", c.shape);
    sk_client_set_color(me(), 0.15f, 0.35f, 0.95f);
    sk_client_set_size(me(), 18);
    sk_client_set_mirror(me(), 3, 512, 512);
    stroke(wave);
    ASSERT_TRUE(save_screen(512, 512, png(c.file)));
    std::string log;
    EXPECT_EQ(runPython(kMirrorCheck, png(c.file), &log), 0) << log;
  }
}

}  // namespace
