// The outline view draws what the canvas pushes (the selection outline and
// the shape preview) where the canvas lies in the desktop, next to the
// dashed mirror guides; the transform tool reads a paste's request.
#include "brushes/settings/BrushSelectSettings.h"
#include "desktop/IMAppTransformRequest.h"
#include "desktop/SketchOverlay.h"
#include "documents/stats/SketchStats.h"
#include "panels/IMDashedLineView.h"
#include <cstdlib>

#include "platform/cg/cg_image.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIPasteboard.h"
#include "platform/uikit/UIViewRenderer.h"
#include "tests/canvas/sketch_view_fixture.h"

namespace {

// A canvas whose drag the test sets, as input would.
class DraggedCanvas : public SketchView {
 public:
  using SketchView::SketchView;
  void drag(CGPoint start, CGPoint now) {
    _strokeStart = start;
    _prevTouch = now;
  }
};

class SketchOverlayTest : public SketchViewTest {
 protected:
  void SetUp() override {
    SketchViewTest::SetUp();
    SketchViewHost::guideMake() = [] { return std::shared_ptr<UIView>(std::make_shared<IMDashedLineView>()); };
    SketchViewHost::guidePlace() = [](UIView& guide, CGPoint a, CGPoint b) {
      static_cast<IMDashedLineView&>(guide).placeFrom(a, b);
    };
  }
  void TearDown() override {
    SketchViewHost::guideMake() = nullptr;
    SketchViewHost::guidePlace() = nullptr;
    SketchViewTest::TearDown();
  }
};

TEST_F(SketchOverlayTest, DrawsTheSelectionTheShapePreviewAndTheGuides) {
  auto desktop = std::make_shared<UIView>(CGRectMake(0, 0, 400, 300));
  desktop->setBackgroundColor(UIColor::colorWithRed(0.55, 0.6, 0.65, 1));
  auto canvas = SketchView::create<DraggedCanvas>();
  canvas->newSketch(CGSizeMake(320, 240));
  desktop->addSubview(canvas);
  canvas->setCenter(CGPointMake(200, 150));
  canvas->setHidden(true);  // the picture shows only what lies over the canvas
  auto overlay = std::make_shared<SketchOverlay>(desktop->bounds());
  desktop->addSubview(overlay);
  canvas->setOverlay(overlay);
  NSUserDefaults::standardUserDefaults()->setBool(true, "show_mirror_lines");
  canvas->setMirrorMode(3);
  canvas->setTransform(CGAffineTransformMake(0.9, 0.2, -0.2, 0.9, 0, 0));  // zoomed out and turned a little

  canvas->setTool(7);
  canvas->selectBegan(CGPointMake(30, 30));
  for (CGPoint p : {CGPointMake(120, 40), CGPointMake(100, 110), CGPointMake(40, 90)}) canvas->selectMoved(p);
  canvas->selectEnded(1);
  canvas->setShapeMode(2);
  canvas->drag(CGPointMake(240, 170), CGPointMake(290, 200));
  canvas->updateOverlay();
  ASSERT_TRUE(overlay->selection());
  ASSERT_TRUE(overlay->path());
  ASSERT_TRUE(canvas->mirrorLine(0) && canvas->mirrorLine(1));

  const std::string png = (home_.path() / "overlay.png").string();
  ASSERT_TRUE(UIViewWritePNG(desktop, png));
  if (const char* keep = std::getenv("INKMOOR_KEEP_PNG")) UIViewWritePNG(desktop, keep);
  const std::vector<uint32_t> pixels = cg_image_native_pixels(UIViewRenderImage(desktop));
  auto pixel = [&](CGPoint canvasPoint) {
    const CGPoint p = CGPointApplyAffineTransform(canvasPoint, canvas->overlayMapping());
    return pixels[size_t(p.y) * 400 + size_t(p.x)];
  };
  const uint32_t background = pixels[5 * 400 + 5];
  // The outline, the preview (right end of the ellipse) and the guide
  // through the canvas's centre differ from the desktop; the selection's
  // inside does not.
  EXPECT_NE(pixel(CGPointMake(75, 35)), background);
  EXPECT_NE(pixel(CGPointMake(290, 170)), background);
  EXPECT_NE(pixel(CGPointMake(160, 60)), background);
  EXPECT_EQ(pixel(CGPointMake(70, 70)), background);
  canvas->unload();
}

TEST_F(SketchOverlayTest, TheTransformToolReadsAPastesRequest) {
  canvas_ = SketchView::create();
  canvas_->newSketch(CGSizeMake(320, 240));
  std::vector<uint32_t> px(20 * 10, 0xff336699u);
  canvas_->getLayer(0)->setBits(px.data(), CGRectMake(30, 40, 20, 10));
  canvas_->pasteboardCopy();
  std::optional<IMAppTransformRequest> request;
  auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
      IMAppTransformNotification, NSAny(),
      [&](const NSNotification& note) { request = IMAppTransformRequest::fromObject(note.object()); });
  canvas_->pasteboardPaste();
  NSNotificationCenter::defaultCenter()->removeObserver(token);
  ASSERT_TRUE(request);
  EXPECT_EQ(request->description, "Paste");
  EXPECT_EQ(request->image->size().width, 20);
  ASSERT_TRUE(request->offset);
  EXPECT_EQ(request->offset->x, 30);
  EXPECT_EQ(request->offset->y, 40);
  request->finish();
  EXPECT_EQ(canvas_->stats()->getValue(13), 1u);  // a canvas without uuid: from elsewhere
  EXPECT_FALSE(IMAppTransformRequest::fromObject(NSAny::dictionary({{"description", NSAny("Paste")}})));
}

}  // namespace
