// The text tool as a person sees it on a tablet: a box turned against the
// screen with its handles, while typing (the text view shows the text and
// the layer none) and after typing ends (the layer draws it). The two
// pictures (tests' output folder, text-typing.png and text-done.png) must
// agree within 2 per channel over the canvas, so the live text sits exactly
// where the layer draws it; PIL opens and compares them.
#include <string>
#include <vector>

#include "brushes/Brush.h"
#include "brushes/settings/BrushTextSettings.h"
#include "canvas/SketchViewHost.h"
#include "desktop/IMTextController.h"
#include "desktop/IMTextView.h"
#include "platform/cg/cg_image.h"
#include "platform/uikit/CALayer.h"
#include "platform/uikit/UIViewRenderer.h"
#include "raster/IMLayer.h"
#include "tests/desktop/xform_tool_fixture.h"
#include "tests/support/test_support.h"

namespace {

class TextBoxPngTest : public DesktopTouchTest {
 protected:
  void SetUp() override {
    DesktopTouchTest::SetUp();
    xform_tablet_screen(400, 300);  // the fixture's window
    IMTextController::connectCanvas();
    canvas_->setTool(SketchView::kToolText);
    std::dynamic_pointer_cast<BrushTextSettings>(Brush::sharedInstance()->getSettings())->setSize(40);
  }
  void TearDown() override {
    SketchViewHost::makeTextEditor() = nullptr;
    SketchViewHost::textTransformForTap() = nullptr;
    DesktopTouchTest::TearDown();
  }
  // The canvas shows its text layer over white (the renderer draws layer
  // contents, not the GPU drawable).
  void showCanvas() {
    std::vector<uint32_t> px(320 * 240);
    canvas_->getLayer(canvas_->activeLayer())->getBitsInRect(CGRectMake(0, 0, 320, 240), px.data());
    for (uint32_t& p : px) {
      // Premultiplied over opaque white.
      const uint32_t a = p >> 24;
      auto over = [&](int shift) { return ((p >> shift) & 0xFF) + (255 - a); };
      p = 0xFF000000u | (over(16) << 16) | (over(8) << 8) | over(0);
    }
    canvas_->layer()->setContents(cg_image_from_native(std::move(px), 320, 240, true));
  }
  std::string render(const char* name) {
    turn();
    showCanvas();
    window_->layoutIfNeeded();
    const std::string path = inkmoor_test::outputPath(name);
    EXPECT_TRUE(UIViewWritePNG(window_, path));
    return path;
  }
};

TEST_F(TextBoxPngTest, TheLiveTextLiesExactlyOverTheLayersText) {
  // A box made upright on a turned canvas, then the canvas turned back:
  // the box is turned against the screen.
  canvas_->setTransform(CGAffineTransformMakeRotation(-0.35));
  script("d1 100 100; w0.1; u1 100 100");
  auto controller = std::dynamic_pointer_cast<IMTextController>(canvas_->textController());
  ASSERT_TRUE(controller);
  controller->contentView()->textView()->insertText("Inkmoor");
  canvas_->setTransform(CGAffineTransformIdentity);
  controller->updateSketchTransform();
  ASSERT_TRUE(controller->contentView()->textView()->isFirstResponder());
  const std::string typing = render("text-typing.png");
  controller->contentView()->doneEditing();
  const std::string done = render("text-done.png");
  std::string out;
  EXPECT_EQ(inkmoor_test::runPython(R"(
import sys
from PIL import Image, ImageChops
a = Image.open(sys.argv[1]).convert("RGB")
b = Image.open(sys.argv[2]).convert("RGB")
assert a.size == b.size == (400, 300), (a.size, b.size)
# Text in both: dark pixels inside the canvas.
for im in (a, b):
    dark = sum(1 for p in im.crop((0, 0, 320, 240)).getdata() if max(p) < 100)
    assert dark > 200, dark
# The layer ends at the canvas's edge; the live text may go on past it.
diff = ImageChops.difference(a.crop((0, 0, 320, 240)), b.crop((0, 0, 320, 240)))
worst = max(max(band) for band in [d.getextrema() for d in diff.split()])
print("worst", worst)
assert worst <= 2, worst
)",
                                    typing + " " + done, &out),
            0)
      << out;
}

}  // namespace
