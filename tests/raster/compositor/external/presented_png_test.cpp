// The presented frame, saved as PNG, read back by PIL.
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/EngineDemo.h"
#include "platform/metal/CAMetalLayer.h"
#include "platform/metal/metal_execution.h"
#include "platform/uikit/UIColor.h"
#include "raster/IMCompositor.h"
#include "raster/IMLayer.h"
#include "raster/IMStage.h"
#include "raster/IMStageVector.h"
#include "tests/raster/compositor/compositor_fixture.h"
#include "tests/support/test_support.h"

namespace {
using inkmoor_test::TempDir;
using inkmoor_test::runPython;

// Checks finished pictures through files on disk, with PIL as an independent reader. The first
// test composites a layer and a live stroke, presents the frame in the same command buffer, and
// has a script compare the saved PNG with the raw bytes of the compositor's texture. The second
// runs the engine demo with the quad fast path on and off, probes two pixels and compares the two
// files.
class PresentedPngTest : public EngineTest {};

// Compares a PNG with raw premultiplied BGRA bytes of an opaque image.
const char* kCompare = R"(
import sys
from PIL import Image
img = Image.open(sys.argv[1]); img.load()
raw = open(sys.argv[2], 'rb').read()
w, h = img.size
assert img.mode == 'RGBA', img.mode
px = img.tobytes()
bad = 0
for i in range(w * h):
    r, g, b, a = px[4*i:4*i+4]
    B, G, R, A = raw[4*i:4*i+4]
    if abs(r - R) > 1 or abs(g - G) > 1 or abs(b - B) > 1 or a != A:
        bad += 1
print(w, h, bad)
)";

TEST_F(PresentedPngTest, SavedDrawableEqualsTheComposite) {
  TempDir dir;
  IMCompositor comp;
  comp.resize(CGSizeMake(300, 200), 256);
  IMLayer layer(CGSizeMake(300, 200), 256);
  layer.setVisible(true);
  layer.setOpacity(0.75f);
  comp.stageVector()->drawEllipse(CGRectMake(20, 20, 200, 150), 1);
  // Commits the ellipse to the layer. The stage is cleared afterwards, so the line drawn next is
  // the whole live stroke.
  comp.applyBufferToLayer(layer, 0, UIColor::colorWithRed(0.2, 0.4, 0.9, 1), 1);
  comp.stage()->clear();
  comp.stageVector()->drawLineFrom(CGPointMake(0, 190), CGPointMake(300, 10), 1, 9);
  IMLayer* layers[] = {&layer};
  auto surface = std::make_shared<CAMetalLayer>();
  surface->setDevice(im_cocoa_device());
  surface->setDrawableSize(300, 200);
  gpu_cmdbuf cmds = gpu_cmdbuf_begin("drawRect");
  comp.update(1, layers, CGRectMake(0, 0, 300, 200), 0, UIColor::colorWithRed(1, 0, 0, 1), 0, 0.6f,
              cmds);
  comp.presentToDrawable(surface->nextDrawable(), cmds);
  gpu_cmdbuf_commit(cmds);
  gpu_destroy_cmdbuf(cmds);
  ASSERT_EQ(surface->presentedCount(), 1u);
  ASSERT_TRUE(surface->saveLastPresentedPNG((dir / "frame.png").string()));
  const std::vector<uint8_t> raw = read(comp.texture(), 0, 0, 300, 200, 4);
  // The temporary stream closes at the end of this statement, so the file is complete before
  // Python opens it.
  std::ofstream((dir / "frame.raw").string(), std::ios::binary)
      .write(reinterpret_cast<const char*>(raw.data()), std::streamsize(raw.size()));
  std::string out;
  ASSERT_EQ(runPython(kCompare, (dir / "frame.png").string() + " " + (dir / "frame.raw").string(),
                      &out), 0) << out;
  // Width, height and the number of differing pixels; a colour channel may be off by one, but
  // alpha must match exactly.
  EXPECT_EQ(out, "300 200 0\n");
}

TEST_F(PresentedPngTest, EngineDemoWritesAPictureWithItsShapes) {
  TempDir dir;
  const EngineDemoResult demo = engine_demo_run((dir / "demo.png").string());
  ASSERT_TRUE(demo.ok);
  std::string out;
  // Converting to RGB drops alpha, so each getpixel prints three numbers, as the sscanf pattern
  // below expects.
  ASSERT_EQ(runPython("import sys\nfrom PIL import Image\nimg = Image.open(sys.argv[1]).convert('RGB')\n"
                      "print(img.size, img.getpixel((512, 122)), img.getpixel((200, 200)))\n",
                      (dir / "demo.png").string(), &out), 0) << out;
  // The sun is yellow, the star red.
  EXPECT_NE(out.find("(1024, 768)"), std::string::npos) << out;
  int r1, g1, b1, r2, g2, b2;
  ASSERT_EQ(sscanf(out.c_str(), "(1024, 768) (%d, %d, %d) (%d, %d, %d)", &r1, &g1, &b1, &r2, &g2, &b2), 6)
      << out;
  EXPECT_GT(r1, 200);
  EXPECT_GT(g1, 150);
  EXPECT_LT(b1, 120);
  EXPECT_GT(r2, 180);
  EXPECT_LT(g2, 100);

  // The quad fast path changes no byte of the picture.
  MTLSetQuadFastPath(false);
  const EngineDemoResult general = engine_demo_run((dir / "general.png").string());
  // The switch outlives this test, so it goes back on before an assertion that could return early.
  MTLSetQuadFastPath(true);
  ASSERT_TRUE(general.ok);
  auto bytes = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  const std::vector<char> fast = bytes(demo.pngPath);
  // A file that cannot be opened gives an empty vector, and two of those would compare equal.
  EXPECT_FALSE(fast.empty());
  EXPECT_TRUE(fast == bytes(general.pngPath));
}

}  // namespace
