// The live canvas checked by tools nobody here wrote: numpy recomputes the
// composite of normal, multiply and screen layers (one hidden, one with a
// stroke in progress over it) from the layers' pixels, and PIL opens the
// thumbnail and the on-screen drawing saved as PNG.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/dispatch/run_loop.h"
#include "sk/sk_client.h"
#include "sk/sk_render.h"
#include "tests/sk/sk_canvas_fixture.h"
#include "tests/support/test_support.h"

namespace {

using inkmoor_test::runPython;
using inkmoor_test::TempDir;

void write_file(const std::filesystem::path& path, const void* data, size_t bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(bytes));
}

// A folder to keep the PNGs in for looking at them (SK_TEST_DUMP_DIR), or
// the test's own.
std::filesystem::path keep_dir(const TempDir& dir) {
  const char* keep = std::getenv("SK_TEST_DUMP_DIR");
  return keep ? std::filesystem::path(keep) : dir.path();
}

class CanvasReferenceTest : public sk_test::CanvasFixture {
 protected:
  void set_blend(int32_t id, uint8_t blend) {
    cmd(sk::MessageData_canvasLayerSetBlend, [=](auto& b) { return sk::CreatecanvasLayerSetBlend(b, id, blend).Union(); });
  }
  void set_alpha(int32_t id, float alpha) {
    cmd(sk::MessageData_canvasLayerSetAlpha, [=](auto& b) { return sk::CreatecanvasLayerSetAlpha(b, id, alpha).Union(); });
  }
  void hide(int32_t id) {
    cmd(sk::MessageData_canvasLayerSetVisible,
        [=](auto& b) { return sk::CreatecanvasLayerSetVisible(b, id, false).Union(); });
  }
};

// Premultiplied rgba16 pixels: alpha anywhere, each colour at most alpha.
std::vector<uint16_t> random_tile(std::mt19937& rng) {
  std::vector<uint16_t> px(256 * 256 * 4);
  for (size_t i = 0; i < px.size(); i += 4) {
    uint32_t a = rng() % 65536;
    px[i + 3] = static_cast<uint16_t>(a);
    for (int c = 0; c < 3; ++c) px[i + c] = static_cast<uint16_t>(a ? rng() % (a + 1) : 0);
  }
  return px;
}

const char* kCompositeReference = R"PY(
import sys, json, os
import numpy as np
d = sys.argv[1]
spec = json.load(open(os.path.join(d, 'layers.json')))
def load(name):
    a = np.fromfile(os.path.join(d, name), dtype='<u2').reshape(256, 256, 4)
    return a.astype(np.float64) / 65535.0
def blend(mode, s, b):
    sa, ba = s[..., 3:4], b[..., 3:4]
    if mode == 0:
        return s + b * (1 - sa)
    S, B = np.minimum(s[..., :3], sa), np.minimum(b[..., :3], ba)
    if mode == 1:
        term = S * B
    elif mode == 2:
        term = ba * S + sa * B - S * B
    rgb = (1 - ba) * s[..., :3] + (1 - sa) * b[..., :3] + term
    return np.concatenate([rgb, sa + ba * (1 - sa)], axis=-1)
worst = 0
for j in range(spec['cells']):
    dest = np.zeros((256, 256, 4))
    for i, layer in enumerate(spec['layers']):
        if not layer['visible']:
            continue
        has_tile = os.path.exists(os.path.join(d, 'L%d_%d.raw' % (i, j)))
        has_stage = layer['stage'] and os.path.exists(os.path.join(d, 'S_%d.raw' % j))
        if not has_tile and not has_stage:
            continue
        src = load('L%d_%d.raw' % (i, j)) if has_tile else np.zeros((256, 256, 4))
        if has_stage:
            st = load('S_%d.raw' % j) * spec['opacity']
            src = st + src * (1 - st[..., 3:4])
        dest = blend(layer['blend'], src * layer['alpha'], dest)
    want = np.floor(np.clip(dest, 0, 1) * 65535 + 0.5)
    got = np.fromfile(os.path.join(d, 'C_%d.raw' % j), dtype='<u2').reshape(256, 256, 4).astype(np.float64)
    worst = max(worst, np.abs(want - got).max())
print('largest difference', worst)
sys.exit(0 if worst <= 1 else 1)
)PY";

TEST_F(CanvasReferenceTest, TheCompositeMatchesNumpy) {
  attach(300, 300);  // 2 x 2 cells, three of them partly outside the canvas
  add(1, 1);
  add(2, 2);
  add(3, 3);
  set_blend(1, 1);  // multiply
  set_alpha(1, 0.5f);
  set_blend(2, 2);  // screen
  hide(3);
  cmd(sk::MessageData_clientSetLayer, [](auto& b) { return sk::CreateclientSetLayer(b, 1).Union(); });
  sk_client_set_opacity(sk_state_get_client(s), 0.6f);
  // Which cells hold tiles: the screen layer only two, the multiply layer
  // none where only the stroke in progress is.
  const std::vector<std::vector<size_t>> cells = {{0, 1, 2, 3}, {0, 1, 2}, {0, 3}, {0, 1, 2, 3}};
  const std::vector<size_t> stage_cells = {1, 3};
  TempDir dir;
  std::mt19937 rng(20190722);
  for (size_t i = 0; i < cells.size(); ++i)
    for (size_t j : cells[i]) {
      auto px = random_tile(rng);
      layer(i)->tiles[j] = tile_with(px);
      write_file(dir / ("L" + std::to_string(i) + "_" + std::to_string(j) + ".raw"), px.data(), px.size() * 2);
    }
  for (size_t j : stage_cells) {
    auto px = random_tile(rng);
    sk_state_get_client(s)->stage_tiles[j] = tile_with(px);
    write_file(dir / ("S_" + std::to_string(j) + ".raw"), px.data(), px.size() * 2);
  }
  std::ofstream(dir / "layers.json") << R"({"cells": 4, "opacity": 0.6, "layers": [)"
                                     << R"({"blend": 0, "alpha": 1.0, "visible": true, "stage": false},)"
                                     << R"({"blend": 1, "alpha": 0.5, "visible": true, "stage": true},)"
                                     << R"({"blend": 2, "alpha": 1.0, "visible": true, "stage": false},)"
                                     << R"({"blend": 0, "alpha": 1.0, "visible": false, "stage": false}]})";
  sk_canvas_add_dirty_all(canvas());
  sk_state_update(s);
  for (size_t j = 0; j < 4; ++j) {
    auto px = composite_pixels(j);
    write_file(dir / ("C_" + std::to_string(j) + ".raw"), px.data(), px.size() * 2);
  }
  std::string out;
  EXPECT_EQ(runPython(kCompositeReference, dir.path().string(), &out), 0) << out;
}

// A picture: a half-transparent blue wash with a disc in every other cell.
class CanvasPictureTest : public CanvasReferenceTest {
 protected:
  void SetUp() override {
    attach(1536, 2048);
    add(1, 1);
    fill(0, 0.1f, 0.2f, 0.4f, 0.5f);
    for (size_t j = 0; j < 48; j += 2) {
      std::vector<uint16_t> px(256 * 256 * 4);
      float r = static_cast<float>(j) / 47.0f;
      for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
          float dist = std::hypot(x + 0.5f - 128, y + 0.5f - 128);
          float a = std::clamp(100.5f - dist, 0.0f, 1.0f);
          uint16_t* p = &px[(size_t(y) * 256 + size_t(x)) * 4];
          p[0] = static_cast<uint16_t>(std::lround(a * 65535 * 0.9f));
          p[1] = static_cast<uint16_t>(std::lround(a * 65535 * 0.3f * r));
          p[2] = static_cast<uint16_t>(std::lround(a * 65535 * 0.1f));
          p[3] = static_cast<uint16_t>(std::lround(a * 65535));
        }
      layer(1)->tiles[j] = tile_with(px);
    }
    sk_canvas_add_dirty_all(canvas());
    sk_state_update(s);
  }
};

// Checks the PNG with PIL: size, a disc's centre in the first cell, the
// wash over the checkerboard (two greys alternating every 8 pixels in
// screen drawings) in the second.
const char* kPictureCheck = R"PY(
import sys
from PIL import Image
path, w, h, step, squares = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), sys.argv[5] == '1'
im = Image.open(path)
im.load()
assert im.size == (w, h), im.size
im = im.convert('RGBA')
disc = im.getpixel((step // 2, step // 2))
assert disc[0] > 200 and disc[2] < 80 and disc[3] == 255, disc
a, b = im.getpixel((step + 2, 2)), im.getpixel((step + 10, 2))
assert a[3] == 255 and a[2] > a[0], a
if squares:
    assert a != b and a[2] > b[2], (a, b)
print('ok', im.size, disc, a, b)
)PY";

void keep_png(void* user, sk_image_s* image) {
  auto* path = static_cast<std::string*>(user);
  if (!MTLWriteTexturePNG(*gpu_texture_get_native(image->tex), *path)) path->clear();
  *path += "|done";
}

TEST_F(CanvasPictureTest, TheThumbnailOpensInPil) {
  TempDir dir;
  std::string path = (keep_dir(dir) / "sk_thumbnail.png").string(), status = path;
  sk_canvas_get_thumbnail(canvas(), 3, keep_png, &status);
  ASSERT_TRUE(im_run_loop_run_until([&] { return status.size() > path.size(); }, 30.0));
  ASSERT_EQ(status, path + "|done");
  std::string out;
  EXPECT_EQ(runPython(kPictureCheck, path + " 192 256 32 1", &out), 0) << out;
}

TEST_F(CanvasPictureTest, TheScreenDrawingOpensInPil) {
  TempDir dir;
  std::string path = (keep_dir(dir) / "sk_state_render.png").string();
  ASSERT_TRUE(save_screen(1536, 2048, path, MTLClearColor{1, 0, 0, 1}));
  std::string out;
  EXPECT_EQ(runPython(kPictureCheck, path + " 1536 2048 256 1", &out), 0) << out;
}

}  // namespace
