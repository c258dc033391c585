// What a desktop window shows of a toolkit window: a Metal view's presented
// frames between the view tree painted below and above it, brought up to
// date region by region, must always equal the whole window painted anew.
#include <memory>
#include <vector>

#include "platform/metal/MTLDevice.h"
#include "platform/metal/MTLTexture.h"
#include "platform/uikit/MTKView.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIWindowFrame.h"
#include "tests/uikit/uikit_fixture.h"

namespace {

constexpr uint32_t kFrameBlue = 0xff0000ffu, kFrameRed = 0xffff0000u, kFrameGreen = 0xff00ff00u, kFrameYellow = 0xffffff00u;

class WindowFrameTest : public UIKitTest {
 protected:
  void SetUp() override {
    UIKitTest::SetUp();
    window_ = UIWindow::make(CGRectMake(0, 0, 100, 80));
    window_->setBackgroundColor(UIColor::colorWithRed(0, 0, 1, 1));
    // The canvas: 40 x 30 points of 80 x 60 pixels.
    canvas_ = std::make_shared<MTKView>(CGRectMake(10, 20, 40, 30), MTLCreateSystemDefaultDevice());
    canvas_->setDrawableSize(80, 60);
    canvas_->setFramebufferOnly(false);  // as the canvas's: its frames are read back
    window_->addSubview(canvas_);
    // A button-like view over the canvas.
    over_ = UIView::make(CGRectMake(20, 25, 10, 10));
    over_->setBackgroundColor(UIColor::colorWithRed(0, 1, 0, 1));
    window_->addSubview(over_);
    present(MTLRegionMake2D(0, 0, 80, 60), kFrameRed);
  }

  // Presents a frame that differs from the last one in `region`, filled
  // with `color` there.
  void present(MTLRegion region, uint32_t color) {
    auto drawable = canvas_->metalLayer()->nextDrawable();
    if (auto last = canvas_->metalLayer()->lastPresentedTexture(); last && last != drawable->texture()) {
      std::vector<uint32_t> px(80 * 60);
      last->getBytes(px.data(), 80 * 4, MTLRegionMake2D(0, 0, 80, 60), 0);
      drawable->texture()->replaceRegion(MTLRegionMake2D(0, 0, 80, 60), 0, px.data(), 80 * 4);
    }
    std::vector<uint32_t> fill(region.size.width * region.size.height, color);
    drawable->texture()->replaceRegion(region, 0, fill.data(), region.size.width * 4);
    drawable->setChangedRegion(region);
    drawable->present();
  }

  uint32_t at(const UIWindowFrame& frame, size_t x, size_t y) const { return frame.pixels()[y * frame.width() + x]; }

  // The frame against a frame that paints the whole window now.
  void expectSameAsWhole(const UIWindowFrame& frame, const char* step) {
    UIWindowFrame whole(window_);
    whole.update();
    ASSERT_EQ(whole.width(), frame.width());
    EXPECT_TRUE(std::equal(frame.pixels(), frame.pixels() + frame.width() * frame.height(), whole.pixels())) << step;
  }

  std::shared_ptr<UIWindow> window_;
  std::shared_ptr<MTKView> canvas_;
  std::shared_ptr<UIView> over_;
};

TEST_F(WindowFrameTest, CanvasChangesRedrawOnlyTheirRegionAndTreeChangesRepaint) {
  UIWindowFrame frame(window_);
  CGRect changed = frame.update();
  EXPECT_TRUE(CGRectEqualToRect(changed, CGRectMake(0, 0, 100, 80)));
  EXPECT_EQ(at(frame, 5, 5), kFrameBlue);     // the window below
  EXPECT_EQ(at(frame, 15, 45), kFrameRed);    // the canvas
  EXPECT_EQ(at(frame, 25, 30), kFrameGreen);  // the view above it
  EXPECT_EQ(frame.treePaints(), 1u);

  // Nothing changed: nothing to show.
  EXPECT_TRUE(CGRectIsNull(frame.update()));

  // Ten pixels of the canvas: five points, plus a point's margin.
  present(MTLRegionMake2D(60, 40, 10, 10), kFrameYellow);
  changed = frame.update();
  EXPECT_TRUE(CGRectContainsRect(CGRectMake(39, 39, 7, 7), changed)) << changed.origin.x << "," << changed.origin.y;
  EXPECT_EQ(frame.treePaints(), 1u);
  EXPECT_EQ(at(frame, 42, 42), kFrameYellow);
  expectSameAsWhole(frame, "a canvas region");

  // A change under the view above the canvas stays under it.
  present(MTLRegionMake2D(16, 6, 24, 24), kFrameYellow);
  frame.update();
  EXPECT_EQ(at(frame, 25, 30), kFrameGreen);
  EXPECT_EQ(at(frame, 19, 24), kFrameYellow);
  expectSameAsWhole(frame, "under the view above");

  // Zooming the canvas moves everything: the tree is painted again.
  canvas_->setTransform(CGAffineTransformMakeScale(1.5, 1.5));
  changed = frame.update();
  EXPECT_TRUE(CGRectEqualToRect(changed, CGRectMake(0, 0, 100, 80)));
  EXPECT_EQ(frame.treePaints(), 2u);
  expectSameAsWhole(frame, "zoomed");
  present(MTLRegionMake2D(0, 0, 4, 4), kFrameGreen);
  frame.update();
  expectSameAsWhole(frame, "a region of the zoomed canvas");

  // A view hidden: painted again, the canvas shows where it was.
  over_->setHidden(true);
  frame.update();
  EXPECT_EQ(frame.treePaints(), 3u);
  expectSameAsWhole(frame, "a view hidden");
}

}  // namespace
