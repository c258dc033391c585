// Copies read back by PIL from the pasteboard's "public.png": the selected
// pixels with the region's corner beside them, and a layer turned a quarter
// about the canvas centre with the nearest filter, which must equal PIL's
// own rotation of the layer exactly.
#include <cmath>
#include <fstream>
#include <string>

#include "canvas/tra_manager.h"
#include "platform/uikit/UIPasteboard.h"
#include "raster/IMGraphicsBuffer.h"
#include "raster/IMLayer.h"
#include "raster/IMSelection.h"
#include "tests/canvas/sketch_view_fixture.h"

namespace {

using inkmoor_test::runPython;

class PasteboardPilTest : public SketchViewTest {
 protected:
  void SetUp() override {
    SketchViewTest::SetUp();
    canvas_ = SketchView::create();
    canvas_->newSketch(CGSizeMake(256, 256));
    // Opaque, and different at every pixel: red x, green y, blue x + y.
    std::vector<uint32_t> px(256 * 256);
    for (uint32_t y = 0; y < 256; y++)
      for (uint32_t x = 0; x < 256; x++) px[y * 256 + x] = 0xff000000u | x << 16 | y << 8 | ((x * 3 + y) & 255);
    canvas_->getLayer(0)->setBits(px.data(), CGRectMake(0, 0, 256, 256));
  }
  // The clip's PNG written to a file.
  std::string savePng(const std::string& name) {
    const NSAny png = UIPasteboard::generalPasteboard()->items()[0].at("public.png");
    const std::string path = (home_.path() / name).string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.bytes().data()),
                                                std::streamsize(png.bytes().size()));
    return path;
  }
};

TEST_F(PasteboardPilTest, CopyPutsTheSelectedPixelsAndTheirCorner) {
  CGMutablePathRef rect = CGPathCreateMutable();
  CGPathAddRect(rect, nullptr, CGRectMake(40, 50, 30, 20));
  canvas_->selection()->setPath(rect);
  canvas_->setUuid("A-UUID");
  canvas_->pasteboardCopy();
  const auto& items = UIPasteboard::generalPasteboard()->items();
  ASSERT_EQ(items.size(), 4u);
  const NSAny xy = items[2].at("com.inkmoor.xy");
  const std::string xyPath = (home_.path() / "xy.bin").string();
  std::ofstream(xyPath, std::ios::binary).write(reinterpret_cast<const char*>(xy.bytes().data()),
                                                std::streamsize(xy.bytes().size()));
  EXPECT_EQ(items[1].at("com.inkmoor.uuid").string(), "A-UUID");
  EXPECT_TRUE(items[3].at("com.inkmoor.nil").boolValue());
  const int rc = runPython(R"(
import struct, sys
from PIL import Image
im = Image.open(sys.argv[1]).convert("RGBA")
assert im.size == (30, 20), im.size
xy = open(sys.argv[2], "rb").read()
assert len(xy) == 8 and struct.unpack("<ff", xy) == (40.0, 50.0), xy
for y in range(20):
    for x in range(30):
        cx, cy = x + 40, y + 50
        want = (cx, cy, (cx * 3 + cy) & 255, 255)
        assert im.getpixel((x, y)) == want, (x, y, im.getpixel((x, y)), want)
print("ok")
)",
                           savePng("copy.png") + " " + xyPath);
  EXPECT_EQ(rc, 0);
}

TEST_F(PasteboardPilTest, QuarterTurnWithTheNearestFilterEqualsPilsRotation) {
  canvas_->pasteboardCopy();
  const std::string before = savePng("before.png");
  auto bits = canvas_->getLayer(0)->deTileToBufferWithBounds(CGRectMake(0, 0, 256, 256), false, 0, gpu_cmdbuf{0});
  canvas_->applyLayerTransform(CATransform3DMakeRotation(M_PI / 2, 0, 0, 1), bits, nullptr, 0, false, 0);
  canvas_->pasteboardCopy();
  const std::string after = savePng("after.png");
  const int rc = runPython(R"(
import sys
from PIL import Image
before = Image.open(sys.argv[1]).convert("RGBA")
after = Image.open(sys.argv[2]).convert("RGBA")
assert before.size == after.size == (256, 256), (before.size, after.size)
# A quarter turn in canvas pixels (y down) turns the picture clockwise.
turned = before.transpose(getattr(Image, "Transpose", Image).ROTATE_270)
assert list(turned.getdata()) == list(after.getdata()), "differs"
print("ok")
)",
                           before + " " + after);
  EXPECT_EQ(rc, 0);
}

}  // namespace
