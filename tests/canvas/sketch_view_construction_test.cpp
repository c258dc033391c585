// Building and tearing down the canvas: the state a new canvas starts
// with, the recent colours it reads from the defaults, and what teardown
// leaves behind.
#include <cmath>

#include "brushes/BrushStrokeParams.h"
#include "brushes/pens/BrushPen.h"
#include "canvas/SketchWatch.h"
#include "canvas/tra_manager.h"
#include "documents/stats/SketchStats.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIScreen.h"
#include "raster/IMGraphicsBuffer.h"
#include "tests/canvas/sketch_view_fixture.h"

namespace {

using ConstructionTest = SketchViewTest;

// These tests build a SketchView and read back what construction left behind, both in the canvas
// and in state shared by the process: the shared brush, the current history and the recent colour
// table. Because create() takes no arguments, whatever should influence it (defaults, connected
// screens, the table's first entry) has to be in place before the call. The colour table and the
// connected screens are not reset by the fixture, so the tests that change them restore them
// before returning.
TEST_F(ConstructionTest, NewCanvasIsScreenSizedWithFiveLayersThePenAndAnEmptyHistory) {
  canvas_ = SketchView::create();
  const CGRect screen = UIScreen::mainScreen()->bounds();
  const CGFloat scale = UIScreen::mainScreen()->scale();
  // The screen is measured in points and the canvas in pixels: 160 x 120 points at scale 2 give
  // 320 x 240. The view's own bounds are expected in those same pixels, not in points.
  EXPECT_EQ(canvas_->getCanvasSize().width, screen.size.width * scale);
  EXPECT_EQ(canvas_->getCanvasSize().height, screen.size.height * scale);
  EXPECT_TRUE(CGRectEqualToRect(canvas_->bounds(), CGRectMake(0, 0, 320, 240)));
  EXPECT_EQ(canvas_->drawableSize().width, 320);
  EXPECT_EQ(canvas_->layerCount(), 5u);
  EXPECT_EQ(canvas_->maximumLayerCount(), uint32_t(max_layer_count(320, 240)));
  for (uint32_t i = 0; i < SketchView::kLayerSlots; ++i) {
    auto layer = canvas_->getLayer(i);
    // An assertion rather than an expectation, since the next line dereferences the layer.
    ASSERT_TRUE(layer) << i;
    EXPECT_TRUE(layer->visible() && layer->opacity() == 1 && layer->blendMode() == 0 && layer->isEmpty()) << i;
  }
  EXPECT_EQ(canvas_->activeLayer(), 0u);

  // Drawn on demand, never continuously, and never touched directly.
  EXPECT_TRUE(canvas_->isPaused());
  EXPECT_TRUE(canvas_->enableSetNeedsDisplay());
  EXPECT_FALSE(canvas_->autoResizeDrawable());
  EXPECT_TRUE(canvas_->framebufferOnly());
  EXPECT_EQ(canvas_->colorPixelFormat(), MTLPixelFormatBGRA8Unorm);
  EXPECT_FALSE(canvas_->isUserInteractionEnabled());

  // The Pen, drawing with this canvas's stroke parameters, black at 5 %.
  EXPECT_EQ(canvas_->tool(), SketchView::kToolPen);
  auto pen = std::dynamic_pointer_cast<BrushPen>(Brush::sharedInstance());
  ASSERT_TRUE(pen);
  // Compared as pointers: the shared pen must hold this canvas's own parameter object, not one
  // left by an earlier canvas.
  EXPECT_EQ(pen->strokeParams(), canvas_->strokeParams());
  EXPECT_EQ(canvas_->strokeParams()->view(), canvas_);
  EXPECT_EQ(canvas_->strokeParams()->canvasScale(), 1);
  // The start values are the opposite of the expected ones, so a getRed that wrote nothing would
  // fail both checks below.
  CGFloat r = 1, g = 1, b = 1, a = 0;
  ASSERT_TRUE(canvas_->brushColor()->getRed(&r, &g, &b, &a));
  EXPECT_EQ(r + g + b, 0);
  EXPECT_NEAR(a, 0.05, 1e-6);
  EXPECT_EQ(canvas_->strokeParams()->color(), canvas_->brushColor());
  EXPECT_EQ(canvas_->toolBlend(), 0);

  // This canvas's history is the current one, budgeted by the device.
  int resident = 0, total = 0;
  history_memory_limits(&resident, &total);
  EXPECT_EQ(tra_manager_current(), canvas_->undoManager());
  // The limit comes in MiB, and shifting by 20 turns it into bytes. The cast comes before the
  // shift because a total of 2048 would already overflow a 32-bit int.
  EXPECT_EQ(canvas_->undoManager()->max_bytes, uint64_t(total) << 20);
  EXPECT_EQ(tra_manager_cookie_get(nullptr), canvas_.get());
  EXPECT_EQ(tra_manager_get_undo_count(nullptr) + tra_manager_get_redo_count(nullptr), 0u);

  // The tool choice and the colour were counted; the autosave's watch waits.
  EXPECT_EQ(canvas_->stats()->getValue(21), 1u);
  EXPECT_EQ(canvas_->stats()->lastAction(), 1);
  ASSERT_EQ(canvas_->watches().size(), 1u);
  EXPECT_EQ(canvas_->watches()[0], canvas_->autoWipWatch());
  EXPECT_EQ(canvas_->autoWipWatch()->buffer()->size().width, 192);
  EXPECT_EQ(canvas_->title(), "Untitled");
  EXPECT_EQ(canvas_->autosaveFormat(), 2u);
  EXPECT_EQ(canvas_->tapHoldDelay(), 0.5f);
}

TEST_F(ConstructionTest, RecentColorsComeFromTheDefaultsWhileTheTableStartsWithBlack) {
  // Twelve saved colours fill the eight slots and the rest are ignored; three replace slots 0 to 2
  // and leave slots 3 to 7 built in. A first entry other than black means the table is already in
  // use, so nothing is taken.
  struct Case {
    size_t saved;       // entries under "recent_colors"
    uint32_t first;     // the table's first entry before the canvas is built
    size_t changed;     // entries taken from the defaults
  };
  const Case cases[] = {{12, 0, 8}, {3, 0, 3}, {12, 0x123456, 0}};
  uint32_t* table = SketchView::getRecent8Colors();
  // One entry more than the colours is copied, because the slot behind them holds kNoSavedBlend.
  // The copy also serves to restore the table, which outlives every canvas.
  const std::vector<uint32_t> builtIn(table, table + SketchView::kRecentColorCount + 1);
  EXPECT_EQ(builtIn, (std::vector<uint32_t>{0x000000, 0x424242, 0x808080, 0xAFAFAF, 0xFFFFFF, 0x8FC2CC, 0xE2DA82,
                                            0xA81831, SketchView::kNoSavedBlend}));
  for (const Case& c : cases) {
    // The previous canvas wrote into the table, so each case starts again from the built-in
    // colours.
    std::copy(builtIn.begin(), builtIn.end(), table);
    table[0] = c.first;
    NSAnyArray saved;
    for (size_t i = 0; i < c.saved; ++i) saved.push_back(NSAny::integer(int64_t(0x100 + i)));
    NSUserDefaults::standardUserDefaults()->setObject(NSAny::arrayWithItems(saved), "recent_colors");
    auto canvas = SketchView::create();
    // The bound includes the slot behind the colours, which shows that twelve saved entries do not
    // run over it. In the first case slot 7 becomes 0x107 and slot 8 stays as it was.
    for (size_t i = 0; i <= SketchView::kRecentColorCount; ++i) {
      const uint32_t expected = i < c.changed ? uint32_t(0x100 + i) : (i == 0 ? c.first : builtIn[i]);
      EXPECT_EQ(table[i], expected) << "saved " << c.saved << ", slot " << i;
    }
  }
  std::copy(builtIn.begin(), builtIn.end(), table);
}

TEST_F(ConstructionTest, AMirroringScreenIsReportedWhileTheExternalDisplayIsOff) {
  std::vector<std::string> events;
  SketchViewHost::analyticsEvent() = [&](const std::string& name, const NSAny&) { events.push_back(name); };
  auto mirror = std::make_shared<UIScreen>(CGSizeMake(640, 480), 1);
  // The screen mirrors before it is connected and before a canvas exists, so the constructor finds
  // it in its final state.
  mirror->setMirroredScreen(UIScreen::mainScreen());
  UIScreen::connectScreen(mirror);
  const struct {
    const char* mode;  // nullptr: not set
    size_t reports;
  } cases[] = {{nullptr, 1}, {"disabled", 1}, {"fill_screen", 0}};
  for (const auto& c : cases) {
    events.clear();
    NSUserDefaults::standardUserDefaults()->setObject(c.mode ? NSAny(c.mode) : NSAny(), "external_screen_mode");
    // The canvas is dropped at the end of the statement and the run loop is not turned, so the
    // report cannot depend on later queued work.
    SketchView::create();
    EXPECT_EQ(events, std::vector<std::string>(c.reports, "mirroredScreen")) << (c.mode ? c.mode : "unset");
  }
  UIScreen::disconnectScreen(mirror);
  // The mode is unset again, which gave one report above; without the second screen there must be
  // none.
  events.clear();
  NSUserDefaults::standardUserDefaults()->removeObjectForKey("external_screen_mode");
  SketchView::create();
  EXPECT_TRUE(events.empty());
  // The hook refers to the local events vector and must be gone before the test returns.
  SketchViewHost::analyticsEvent() = nullptr;
}

TEST_F(ConstructionTest, TeardownLeavesNoCurrentHistoryAndNoLayer) {
  canvas_ = SketchView::create();
  // Weak references, so that the test itself does not keep the layers or the canvas alive.
  std::weak_ptr<IMLayer> first = canvas_->getLayer(0), last = canvas_->getLayer(255);
  std::weak_ptr<SketchView> weak = canvas_;
  canvas_->setNeedsDisplay();  // a frame still queued when the canvas goes
  canvas_.reset();
  EXPECT_TRUE(weak.expired());
  EXPECT_TRUE(first.expired());
  EXPECT_TRUE(last.expired());
  EXPECT_EQ(tra_manager_current(), nullptr);
  // Runs what the destroyed canvas had queued. Nothing is checked afterwards: the test passes if
  // that work copes with the canvas being gone.
  turn();
}

}  // namespace
