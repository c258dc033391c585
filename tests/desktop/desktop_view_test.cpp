// The desktop view fits the canvas it holds into the key window, in the
// drawing's saved orientation, and the canvas asks it to when it starts a
// new drawing.
#include "tests/desktop/desktop_view_fixture.h"

namespace {

TEST_F(DesktopViewTest, FitsTheCanvasInItsSavedOrientation) {
  canvas_->setResolution(CGSizeMake(800, 600));
  const struct {
    int64_t orientation;
    double zoom;  // 1 / max(W / w, H / h), sides exchanged for quarter turns
    int code;
  } cases[] = {{0, 0.5, 0}, {1, 0.5, 1}, {3, 0.375, 3}, {4, 0.5, 4}};
  for (const auto& c : cases) {
    canvas_->setSavedOrientation(c.orientation);
    desktop_->setSketchView(canvas_);
    EXPECT_NEAR(canvas_->calculateCanvasScale(), c.zoom, 1e-6) << c.orientation;
    EXPECT_EQ(canvas_->currentOrientation(), c.code) << c.orientation;
    EXPECT_TRUE(CGAffineTransformEqualToTransform(desktop_->originalTransform(), canvas_->transform()));
  }
}

TEST_F(DesktopViewTest, ANewDrawingIsFittedAgain) {
  desktop_->setSketchView(canvas_);
  canvas_->setTransform(CGAffineTransformMakeScale(3, 3));
  canvas_->newSketch(CGSizeMake(1600, 300));
  EXPECT_NEAR(canvas_->calculateCanvasScale(), 0.25, 1e-6);
  // Without a window to fit into, the canvas shows at its own size.
  UIApplication::setSharedApplication(std::make_shared<UIApplication>());
  canvas_->newSketch(CGSizeMake(1600, 300));
  EXPECT_EQ(desktop_->zoomToFitScale(), 1);
  EXPECT_NEAR(canvas_->calculateCanvasScale(), 1, 1e-6);
}

}  // namespace
