// The layer transform tool checked from outside: a committed quarter turn
// with the nearest filter equals PIL's rotation of the layer exactly, a
// committed scale and move with the nearest filter equals PIL's affine
// transform; and the tool as a person sees it on a tablet, mid handle drag
// with the outline and a snap line and after a distort (tests' output
// folder, xform-drag.png and xform-distort.png; PIL opens both).
#include <cmath>
#include <cstdlib>

#include "app/IMSettingsController.h"
#include "desktop/IMDesktop.h"
#include "platform/cg/cg_image.h"
#include "platform/metal/CAMetalLayer.h"
#include "platform/metal/MTLTexture.h"
#include "platform/uikit/UIViewRenderer.h"
#include "tests/desktop/xform_tool_fixture.h"

namespace {

class XformPngTest : public XformToolTest {
 protected:
  // A square canvas of opaque pixels in a pattern that shows any misplaced pixel.
  void squareOfNoise(CGFloat side) {
    canvas_->newSketch(CGSizeMake(side, side));
    canvas_->setTransform(CGAffineTransformIdentity);
    std::vector<uint32_t> px(size_t(side * side));
    uint32_t state = 12345;
    for (auto& p : px) {
      state = state * 1664525u + 1013904223u;
      p = 0xFF000000u | (state >> 8);
    }
    canvas_->getLayer(0)->setBits(px.data(), CGRectMake(0, 0, side, side));
  }
  std::string savedLayer(const char* name) {
    const std::string path = (home_.path() / name).string();
    EXPECT_TRUE(canvas_->getLayer(0)->pngSave(path, true, [](float) {}, true));
    return path;
  }
  // The transform view's last frame as its layer's picture (the renderer
  // draws layer contents, not the GPU drawable).
  void showXformFrame() {
    auto texture = view_->metalLayer()->lastPresentedTexture();
    ASSERT_TRUE(texture);
    const size_t w = texture->width(), h = texture->height();
    std::vector<uint32_t> px(w * h);
    texture->getBytes(px.data(), w * 4, MTLRegionMake2D(0, 0, w, h), 0);
    view_->layer()->setContents(cg_image_from_native(std::move(px), w, h, false));
  }
};

TEST_F(XformPngTest, AQuarterTurnWithTheNearestFilterEqualsPilsRotation) {
  squareOfNoise(96);
  const std::string before = savedLayer("before.png");
  open();
  view_->setFilter(0);
  view_->rotate45();
  view_->rotate45();
  tool_->doneTapped();
  turn();
  const std::string after = savedLayer("after.png");
  std::string out;
  EXPECT_EQ(inkmoor_test::runPython(R"(
import sys
from PIL import Image
a = Image.open(sys.argv[1]).convert("RGBA")
b = Image.open(sys.argv[2]).convert("RGBA")
# Turning +90 degrees with y down is clockwise on screen: PIL's -90.
expected = a.rotate(-90)
assert list(expected.getdata()) == list(b.getdata()), "differs"
print("ok")
)",
                                    before + " " + after, &out),
            0)
      << out;
}

TEST_F(XformPngTest, AScaleAndMoveWithTheNearestFilterEqualsPilsAffineTransform) {
  squareOfNoise(64);
  const std::string before = savedLayer("before.png");
  open();
  view_->setFilter(0);
  // Twice the size about the canvas centre, then 7 right and 3 up.
  view_->setRelativeTransform3D(
      CATransform3DConcat(CATransform3DMakeScale(2, 2, 1), CATransform3DMakeTranslation(7, -3, 0)));
  tool_->doneTapped();
  turn();
  const std::string after = savedLayer("after.png");
  std::string out;
  EXPECT_EQ(inkmoor_test::runPython(R"(
import sys
from PIL import Image
a = Image.open(sys.argv[1]).convert("RGBA")
b = Image.open(sys.argv[2]).convert("RGBA")
# Output pixel (x, y) samples the source at ((x - 32 - 7) / 2 + 32, (y - 32 + 3) / 2 + 32).
expected = a.transform(a.size, Image.AFFINE, (0.5, 0, 16 - 3.5, 0, 0.5, 16 + 1.5), resample=Image.NEAREST)
bad = sum(1 for p, q in zip(expected.getdata(), b.getdata()) if p != q)
assert bad == 0, bad
print("ok")
)",
                                    before + " " + after, &out),
            0)
      << out;
}

TEST_F(XformPngTest, MidHandleDragAndAfterADistortOnATablet) {
  xform_tablet_screen(1024, 768);
  IMDesktop::resetSharedDesktop();
  NSUserDefaults::standardUserDefaults()->setObject(NSAny::string("#404040"), "theme-desktop");
  IMSettingsController::updateDerivedThemeColors();
  remakeWindow(1024, 768);
  desktop_->setBackgroundColor(UIColor::colorWithWhite(0.25, 1));
  canvas_->newSketch(CGSizeMake(600, 450));
  canvas_->setCenter(CGPointMake(512, 384));
  desktop_->setSketchView(canvas_);
  canvas_->setTransform(CGAffineTransformMakeScale(1.2, 1.2));  // the whole canvas on screen
  // A small drawing: a sky on the bottom layer and a house on the top one.
  paint(*canvas_->getLayer(0), CGRectMake(0, 0, 600, 450), 0xFFB8D8F0);
  paint(*canvas_->getLayer(0), CGRectMake(0, 330, 600, 120), 0xFF4C9A50);
  paint(*canvas_->getLayer(1), CGRectMake(220, 200, 160, 140), 0xFFC85A3C);
  paint(*canvas_->getLayer(1), CGRectMake(280, 270, 40, 70), 0xFF503020);
  paint(*canvas_->getLayer(1), CGRectMake(240, 220, 30, 30), 0xFFF0E080);
  canvas_->setActiveLayer(1);
  turn();
  open();
  view_->setSnap(true);
  // The house's top-left corner handle dragged towards the canvas's left edge: it snaps there.
  const CGPoint from = view_->handles()[0]->superview()->convertPointToView(handleCentre(0), nullptr);
  const CGPoint edge = canvas_->convertPointToView(CGPointMake(5, 150), nullptr);  // within 16 screen points
  script("d1 " + std::to_string(from.x) + " " + std::to_string(from.y) + "; m1 " + std::to_string((from.x + edge.x) / 2) +
         " " + std::to_string((from.y + edge.y) / 2) + "; m1 " + std::to_string(edge.x) + " " + std::to_string(edge.y));
  ASSERT_NEAR(corner(0).x, 0, 1e-6);
  ASSERT_TRUE(snapLinesShown() & 1);
  turn();
  showXformFrame();
  const std::string drag = inkmoor_test::outputPath("xform-drag.png");
  ASSERT_TRUE(UIViewWritePNG(window_, drag));
  script("u1 " + std::to_string(edge.x) + " " + std::to_string(edge.y));
  // A long press on the bottom-right handle, then a drag: the corner moves alone.
  const CGPoint br = view_->handles()[3]->superview()->convertPointToView(handleCentre(3), nullptr);
  script("d1 " + std::to_string(br.x) + " " + std::to_string(br.y) + "; w0.8; m1 " + std::to_string(br.x + 40) + " " +
         std::to_string(br.y + 30) + "; m1 " + std::to_string(br.x + 80) + " " + std::to_string(br.y + 60) + "; u1 " +
         std::to_string(br.x + 80) + " " + std::to_string(br.y + 60));
  ASSERT_FALSE(view_->transformIsAffine());
  im_run_loop_run_for(0.5);
  turn();
  showXformFrame();
  window_->layoutIfNeeded();
  const std::string distort = inkmoor_test::outputPath("xform-distort.png");
  ASSERT_TRUE(UIViewWritePNG(window_, distort));
  std::string out;
  EXPECT_EQ(inkmoor_test::runPython(R"(
import sys
from PIL import Image
for path in sys.argv[1:]:
    im = Image.open(path).convert("RGB")
    assert im.size == (1024, 768), im.size
    seen = set(im.getdata())
    for c in ((0xc8, 0x5a, 0x3c), (0xb8, 0xd8, 0xf0), (0x4c, 0x9a, 0x50)):
        assert c in seen, (path, c)
print("ok")
)",
                                    drag + " " + distort, &out),
            0)
      << out;
}

}  // namespace
