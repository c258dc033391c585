// A whole canvas frame saved as PNG and read by PIL: the picture equals a
// composite computed in Python from the layer description (white paper,
// then the layers in use bottom-up, hidden and unused slots left out, an
// "On" layer clipped to the layer below).
#include <string>

#include "raster/IMLayer.h"
#include "tests/canvas/sketch_view_fixture.h"

namespace {

using inkmoor_test::runPython;

using FramePngTest = SketchViewTest;

TEST_F(FramePngTest, PresentedFrameIsTheCompositeOfTheLayersInUse) {
  canvas_ = SketchView::create();
  turn();
  paint(*canvas_->getLayer(0), CGRectMake(0, 0, 160, 240), 0xffe01010u);  // red, left half
  paint(*canvas_->getLayer(1), CGRectMake(80, 60, 160, 120), 0xff1040e0u);  // blue box
  canvas_->getLayer(1)->setOpacity(0.5f);
  paint(*canvas_->getLayer(2), CGRectMake(0, 0, 320, 240), 0xfff0d020u);  // yellow, clipped to the box
  canvas_->getLayer(2)->setBlendMode(IMLayerBlendOn);
  canvas_->getLayer(2)->setOpacity(0.5f);
  paint(*canvas_->getLayer(3), CGRectMake(0, 0, 320, 30), 0xff20c020u);  // hidden green band
  canvas_->getLayer(3)->setVisible(false);
  paint(*canvas_->getLayer(4), CGRectMake(200, 160, 100, 60), 0x80008000u);  // half-clear green
  paint(*canvas_->getLayer(5), CGRectMake(0, 200, 320, 40), 0xff000000u);  // not in use
  canvas_->setNeedsDisplay();
  turn();
  const std::string png = (home_.path() / "frame.png").string();
  ASSERT_TRUE(canvas_->metalLayer()->saveLastPresentedPNG(png));

  std::string out;
  const int rc = runPython(R"(
import sys
import numpy as np
from PIL import Image
im = Image.open(sys.argv[1])
assert im.mode == "RGBA" and im.size == (320, 240), (im.mode, im.size)
got = np.asarray(im).astype(float)
assert (got[:, :, 3] == 255).all(), "the frame is opaque"

def layer(rect, rgb, alpha=1.0):
    a = np.zeros((240, 320)); c = np.zeros((240, 320, 3))
    x, y, w, h = rect
    a[y:y + h, x:x + w] = alpha
    c[y:y + h, x:x + w] = np.array(rgb, float) / 255
    return c, a

def over(dst, src, a, opacity):
    a = (a * opacity)[:, :, None]
    return src * a + dst * (1 - a)

canvas = np.ones((240, 320, 3))
red = layer((0, 0, 160, 240), (0xe0, 0x10, 0x10))
blue = layer((80, 60, 160, 120), (0x10, 0x40, 0xe0))
yellow = layer((0, 0, 320, 240), (0xf0, 0xd0, 0x20))
green = layer((200, 160, 100, 60), (0, 0xff, 0), 0x80 / 255)
canvas = over(canvas, *red, 1)
canvas = over(canvas, *blue, 0.5)
canvas = over(canvas, yellow[0], yellow[1] * blue[1], 0.5)  # clipped to the layer below
canvas = over(canvas, *green, 1)
want = canvas * 255
diff = np.abs(got[:, :, :3] - want).max()
assert diff <= 2, "largest difference %g at %s" % (diff, np.unravel_index(np.abs(got[:, :, :3] - want).argmax(), want.shape))
print("ok", diff)
)",
                           png, &out);
  EXPECT_EQ(rc, 0) << out;
}

}  // namespace
