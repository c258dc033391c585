// A stroke from the recorded sample file, drawn by the live engine as its
// moves arrive and committed, drawn on screen and saved as PNG while live
// and once committed: Python reads the recording for us, and PIL checks the
// picture at the recorded positions and that the live picture is the
// committed one (set SK_TEST_DUMP_DIR to keep them).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sk/sk_client.h"
#include "sk/sk_render.h"
#include "sk/sk_tool.h"
#include "tests/sk/sk_canvas_fixture.h"
#include "tests/sk/sk_participant_cases.h"
#include "tests/support/test_support.h"

namespace {

using inkmoor_test::runPython;
using inkmoor_test::TempDir;

const char* kSamplesToText = R"PY(
import sys, json
src, dst = sys.argv[1], sys.argv[2]
with open(src) as f, open(dst, 'w') as out:
    for line in f:
        if line.strip():
            s = json.loads(line)
            out.write('%r %r %r %r %r %r\n' % (s['x'], s['y'], s['t'], s.get('pressure', 1.0),
                                               s.get('tilt', 0.0), s.get('azimuth', 0.0)))
)PY";

// The stroke covers every recorded position in its colour (blue over the
// checkerboard), stays off the canvas 60 px away from it, and its ends
// taper: less of the stroke's width is covered near the first sample.
const char* kPictureCheck = R"PY(
import sys, json, math
from PIL import Image
png, samples = sys.argv[1], sys.argv[2]
pts = [json.loads(l) for l in open(samples) if l.strip()]
im = Image.open(png).convert('RGB')
assert im.size == (512, 320), im.size
def blue(p):
    return p[2] > p[0] + 60 and p[2] > p[1] + 30
for s in pts[3:-3]:
    p = im.getpixel((int(s['x']), int(s['y'])))
    assert blue(p), (s, p)
def grey(p):
    return p[0] == p[1] == p[2] and p[0] > 150
for x, y in [(5, 5), (500, 310), (60, 300)]:
    assert grey(im.getpixel((x, y))), (x, y, im.getpixel((x, y)))
def width(s, n):
    dx, dy = n['x'] - s['x'], n['y'] - s['y']
    l = math.hypot(dx, dy)
    nx, ny = -dy / l, dx / l
    return sum(1 for k in range(-30, 31) if blue(im.getpixel((int(s['x'] + nx * k), int(s['y'] + ny * k)))))
start, middle = width(pts[1], pts[2]), width(pts[30], pts[31])
assert start < middle, (start, middle)
live = Image.open(sys.argv[3]).convert('RGB')
worst = max(abs(a - b) for p, q in zip(im.getdata(), live.getdata()) for a, b in zip(p, q))
assert worst <= 1, worst
print('ok', start, middle, worst)
)PY";

std::vector<sk_point_t> read_samples(const std::string& path) {
  std::vector<sk_point_t> pts;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    double x, y, t, pressure, tilt, azimuth;
    if (!(fields >> x >> y >> t >> pressure >> tilt >> azimuth)) continue;
    sk_point_t p = sk_test::pt(static_cast<float>(x), static_cast<float>(y), t);
    p.pressure = static_cast<float>(pressure);
    p.tilt_y = static_cast<float>(tilt);
    p.tilt_x = static_cast<float>(azimuth);
    pts.push_back(p);
  }
  return pts;
}

class StrokePictureTest : public sk_test::CanvasFixture {};

TEST_F(StrokePictureTest, ARecordedStrokeDrawsWhereItWasRecorded) {
  TempDir dir;
  const std::string recording = (inkmoor_test::sourceDir() / "resources/strokes/demo-stroke.jsonl").string();
  const std::string text = (dir / "samples.txt").string();
  std::string out;
  ASSERT_EQ(runPython(kSamplesToText, recording + " " + text, &out), 0) << out;
  std::vector<sk_point_t> pts = read_samples(text);
  ASSERT_EQ(pts.size(), 61u);

  attach(512, 320);
  sk_client_s* me = sk_state_get_client(s);
  auto param = [this](const char (&code)[5], float value) {
    uint32_t c = sk_code(code);
    cmd(sk::MessageData_clientSetParam, [=](auto& b) { return sk::CreateclientSetParam(b, c, value).Union(); });
  };
  sk_client_set_color(me, 0.1f, 0.3f, 0.85f);
  sk_client_set_size(me, 36);
  param("psiz", 0.6f);
  param("tain", 0.15f);
  param("tsiz", 1);
  param("jang", 0.3f);
  cmd(sk::MessageData_clientSetTexture, [](auto& b) {
    auto shape = sk::Createround(b, 1, 0.5f);
    auto gen = sk::CreatetextureGen(b, sk::Shape_round, shape.Union());
    return sk::CreateclientSetTexture(b, sk_code("nib "), sk::Texture_textureGen, gen.Union()).Union();
  });
  sk_client_stroke_begin(me);
  for (size_t i = 0; i < pts.size(); i += 4) {
    sk_client_stroke_move(me, static_cast<uint32_t>(std::min<size_t>(4, pts.size() - i)), &pts[i]);
    sk_state_update(s);
  }
  const char* keep = std::getenv("SK_TEST_DUMP_DIR");
  const std::filesystem::path out_dir = keep ? std::filesystem::path(keep) : dir.path();
  const std::string live = (out_dir / "sk_live_stroke.png").string();
  const std::string png = (out_dir / "sk_recorded_stroke.png").string();
  ASSERT_TRUE(save_screen(512, 320, live));
  sk_client_stroke_end(me);
  sk_state_update(s);
  ASSERT_TRUE(save_screen(512, 320, png));
  EXPECT_EQ(runPython(kPictureCheck, png + " " + recording + " " + live, &out), 0) << out;
}

}  // namespace
