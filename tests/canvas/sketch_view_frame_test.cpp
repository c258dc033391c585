// The canvas's frames, read back from the presented drawable: what is
// drawn, when, and what a frame reports to the recorder and the watches.
#include <atomic>
#include <chrono>
#include <thread>

#include "canvas/SketchWatch.h"
#include "gpu/gpu_metal.h"
#include "platform/metal/CAMetalLayer.h"
#include "platform/metal/MTLCommandBuffer.h"
#include "platform/metal/MTLDevice.h"
#include "platform/metal/metal_execution.h"
#include "tests/canvas/sketch_view_fixture.h"

namespace {

constexpr uint32_t kRed = 0xffff0000u, kBlue = 0xff0000ffu, kWhite = 0xffffffffu;

class FrameTest : public SketchViewTest {
 protected:
  void SetUp() override {
    SketchViewTest::SetUp();
    canvas_ = SketchView::create();
    turn();  // the first full frame
    reported_.clear();
    presented0_ = presented();
  }
  uint64_t framesSince() const { return presented() - presented0_; }
  uint64_t presented0_ = 0;
};

TEST_F(FrameTest, WholeFrameShowsExactlyTheLayersInUse) {
  EXPECT_EQ(framesSince(), 0u);
  EXPECT_EQ(presentedAt(5, 5), kWhite);  // the first frame showed white paper
  paint(*canvas_->getLayer(0), CGRectMake(0, 0, 320, 240), kRed);
  paint(*canvas_->getLayer(3), CGRectMake(100, 100, 20, 20), 0x80000080u);  // half blue, premultiplied
  paint(*canvas_->getLayer(2), CGRectMake(200, 0, 20, 20), kBlue);
  canvas_->getLayer(2)->setVisible(false);
  paint(*canvas_->getLayer(5), CGRectMake(0, 0, 40, 40), kBlue);  // a slot past the layers in use
  canvas_->setNeedsDisplay();
  EXPECT_TRUE(CGRectEqualToRect(canvas_->dirtyRect(), CGRectMake(0, 0, 320, 240)));
  turn();
  EXPECT_EQ(framesSince(), 1u);
  EXPECT_EQ(presentedAt(0, 0), kRed);
  EXPECT_EQ(presentedAt(319, 239), kRed);
  EXPECT_EQ(presentedAt(205, 5), kRed);  // hidden layer
  EXPECT_EQ(presentedAt(10, 10), kRed);  // slot 5 is not in use
  const uint32_t mixed = presentedAt(110, 110);
  EXPECT_NEAR(int(mixed & 0xff), 128, 1);          // blue
  EXPECT_NEAR(int((mixed >> 16) & 0xff), 127, 1);  // red
  EXPECT_EQ(mixed >> 24, 0xffu);
  EXPECT_TRUE(CGRectIsNull(canvas_->dirtyRect()));
  ASSERT_EQ(reported_.size(), 1u);
  EXPECT_TRUE(CGRectEqualToRect(reported_[0], CGRectMake(0, 0, 320, 240)));
}

TEST_F(FrameTest, RequestsOfOneTurnMakeOneFrameOfTheirUnionRoundedOut) {
  paint(*canvas_->getLayer(1), CGRectMake(0, 0, 320, 240), kBlue);  // not marked: stays unseen
  canvas_->autoWipWatch()->setDirtyRect(CGRectNull);
  canvas_->setNeedsDisplayInRect(CGRectMake(10.5, 20.25, 5, 5));
  canvas_->setNeedsDisplayInRect(CGRectMake(40, 30, 2, 2));
  canvas_->setNeedsDisplayInRect(CGRectMake(300, 230, 100, 100));  // partly outside
  EXPECT_EQ(framesSince(), 0u);
  turn();
  EXPECT_EQ(framesSince(), 1u);
  ASSERT_EQ(reported_.size(), 1u);
  EXPECT_TRUE(CGRectEqualToRect(reported_[0], CGRectMake(10, 20, 310, 220)));
  EXPECT_TRUE(CGRectEqualToRect(canvas_->autoWipWatch()->dirtyRect(), reported_[0]));
  EXPECT_EQ(presentedAt(10, 20), kBlue);
  EXPECT_EQ(presentedAt(9, 20), kWhite);
  EXPECT_EQ(presentedAt(10, 19), kWhite);
  EXPECT_EQ(presentedAt(319, 239), kBlue);
}

// Frames run on the GPU thread while the next ones are worked out, but a
// frame takes its drawable only once the frame before last has completed:
// the layer's three drawables (on screen, in flight, this frame's) then
// always hold a free one, and no frame gets a new drawable that must be
// presented whole. Here the GPU thread falls behind: work queued ahead of
// every frame holds it a while.
TEST_F(FrameTest, AFrameWaitsForTheFrameBeforeLastWhenTheGPUFallsBehind) {
  MTLSetSynchronousExecution(false);
  const std::shared_ptr<MTLCommandQueue> queue = MTLCreateSystemDefaultDevice()->newCommandQueue();
  paint(*canvas_->getLayer(0), CGRectMake(0, 0, 320, 240), kRed);
  for (uint64_t n = 1; n <= 6; ++n) {
    std::shared_ptr<MTLCommandBuffer> ahead = queue->commandBuffer();
    ahead->addCompletedHandler([](MTLCommandBuffer&) { std::this_thread::sleep_for(std::chrono::milliseconds(5)); });
    ahead->commit();
    canvas_->setNeedsDisplayInRect(CGRectMake(double(n) * 10, 0, 10, 10));
    turn();
    EXPECT_GE(framesSince() + 2, n) << "frame " << n << " began before the frame before last completed";
  }
  MTLWaitUntilIdle();
  EXPECT_EQ(framesSince(), 6u);
  EXPECT_EQ(presentedAt(60, 5), kRed);
  EXPECT_EQ(presentedAt(75, 5), kWhite);
}

TEST_F(FrameTest, NothingDirtyPresentsNothing) {
  ASSERT_TRUE(CGRectIsNull(canvas_->dirtyRect()));
  canvas_->draw();  // a frame without a request
  EXPECT_EQ(framesSince(), 0u);
  EXPECT_TRUE(reported_.empty());
}

TEST_F(FrameTest, RegionWhollyOutsideTheCanvasDrawsNothingAndStaysPending) {
  const CGRect outside = CGRectMake(320, 0, 50, 50);
  canvas_->setNeedsDisplayInRect(outside);
  turn();
  EXPECT_EQ(framesSince(), 0u);
  EXPECT_TRUE(CGRectEqualToRect(canvas_->dirtyRect(), outside));
  canvas_->setNeedsDisplayInRect(CGRectMake(0, 0, 1, 1));
  turn();
  EXPECT_EQ(framesSince(), 1u);
  ASSERT_EQ(reported_.size(), 1u);
  EXPECT_TRUE(CGRectEqualToRect(reported_[0], CGRectMake(0, 0, 320, 50)));
}

// A newer-style brush whose update reports a chosen rectangle.
class ReportingBrush : public Brush {
 public:
  bool useNewStrokeStyle() override { return true; }
  CGRect strokeNewUpdate(br_stroke_s*) override {
    ++updates;
    return report;
  }
  CGRect report = CGRectNull;
  int updates = 0;
};

// The canvas with a stroke in progress (input is not part of these tests).
class StrokingView : public SketchView {
 public:
  using SketchView::SketchView;
  ~StrokingView() override { endStroke(); }
  void beginStroke() { _stroke = br_stroke_new(); }
  void endStroke() {
    br_stroke_free(_stroke);
    _stroke = nullptr;
  }
};

TEST_F(FrameTest, DuringANewerStyleStrokeTheBrushDecidesTheRegion) {
  auto view = SketchView::create<StrokingView>();
  canvas_ = view;
  turn();
  presented0_ = presented();
  reported_.clear();
  auto brush = std::make_shared<ReportingBrush>();
  Brush::sharedSelect(brush);
  view->beginStroke();

  // `marked`: a change marked meanwhile (a layer hidden, say), drawn with
  // the brush's region.
  struct Case {
    CGRect report;
    int32_t mirror;
    CGRect marked;
    CGRect drawn;  // null: nothing drawn
  };
  const Case cases[] = {
      {CGRectNull, 0, CGRectNull, CGRectNull},
      {CGRectMake(5, 5, 0, 10), 0, CGRectNull, CGRectNull},
      {CGRectMake(10, 10, 20, 20), 0, CGRectNull, CGRectMake(10, 10, 20, 20)},
      {CGRectMake(10, 10, 20, 20), 1, CGRectNull, CGRectMake(10, 10, 300, 20)},
      {CGRectMake(300, 230, 40, 40), 0, CGRectNull, CGRectMake(300, 230, 20, 10)},
      {CGRectMake(10, 10, 20, 20), 0, CGRectMake(100, 50, 10, 10), CGRectMake(10, 10, 100, 50)},
      {CGRectNull, 0, CGRectMake(100, 50, 10, 10), CGRectMake(100, 50, 10, 10)},
  };
  for (const Case& c : cases) {
    brush->report = c.report;
    canvas_->setMirrorMode(c.mirror);
    // The input's request for a frame, which marks nothing.
    canvas_->MTKView::setNeedsDisplay();
    if (!CGRectIsNull(c.marked)) canvas_->setNeedsDisplayInRect(c.marked);
    reported_.clear();
    const uint64_t before = presented();
    turn();
    if (CGRectIsNull(c.drawn)) {
      EXPECT_EQ(presented(), before);
      EXPECT_TRUE(CGRectIsNull(canvas_->dirtyRect()));
      EXPECT_TRUE(reported_.empty());
    } else {
      EXPECT_EQ(presented(), before + 1);
      ASSERT_EQ(reported_.size(), 1u);
      EXPECT_TRUE(CGRectEqualToRect(reported_[0], c.drawn))
          << reported_[0].origin.x << "," << reported_[0].origin.y << " " << reported_[0].size.width << "x"
          << reported_[0].size.height;
    }
  }
  EXPECT_EQ(brush->updates, int(std::size(cases)));

  // Without a stroke the dirty rectangle rules again, and the marks the
  // stroke's frames drew are drawn again (with the stage merged).
  view->endStroke();
  canvas_->setNeedsDisplayInRect(CGRectMake(200, 200, 10, 10));
  turn();
  EXPECT_EQ(brush->updates, int(std::size(cases)));
  EXPECT_TRUE(CGRectEqualToRect(reported_.back(), CGRectMake(100, 50, 110, 160)));
}

// A newer-style brush that leaves each update in an open command buffer
// for the frame. When that buffer completes it notes the frames presented
// by then: one more than before the frame when the frame's present went
// into it, none more when it did not.
class HandingBrush : public Brush {
 public:
  explicit HandingBrush(CAMetalLayer& layer) : layer_(layer) {}
  bool useNewStrokeStyle() override { return true; }
  CGRect strokeNewFrameUpdate(br_stroke_s*, gpu_cmdbuf& open, size_t& work) override {
    open = gpu_cmdbuf_begin("handed update");
    work = 64;
    gpu_cmdbuf_get_native(open)->addCompletedHandler(
        [this](MTLCommandBuffer&) { presentedAtCompletion = int64_t(layer_.presentedCount()); });
    return report;
  }
  CGRect report = CGRectNull;
  int64_t presentedAtCompletion = -1;

 private:
  CAMetalLayer& layer_;
};

TEST_F(FrameTest, AFrameCommitsTheUpdateTheBrushHandsOverOnce) {
  auto view = SketchView::create<StrokingView>();
  canvas_ = view;
  turn();
  auto brush = std::make_shared<HandingBrush>(*canvas_->metalLayer());
  Brush::sharedSelect(brush);
  view->beginStroke();
  struct Case {
    CGRect report;
    bool drawn;
  };
  const Case cases[] = {
      {CGRectMake(10, 10, 20, 20), true},
      {CGRectNull, false},                     // nothing changed: no frame, the update still runs
      {CGRectMake(330, 10, 20, 20), false},    // changed only off the canvas
      {CGRectMake(300, 230, 40, 40), true},
  };
  for (const Case& c : cases) {
    brush->report = c.report;
    brush->presentedAtCompletion = -1;
    canvas_->MTKView::setNeedsDisplay();
    const int64_t before = int64_t(presented());
    turn();
    EXPECT_EQ(int64_t(presented()), before + (c.drawn ? 1 : 0));
    EXPECT_EQ(brush->presentedAtCompletion, int64_t(presented())) << "the handed update ran apart from its frame";
  }
  view->endStroke();
}

// A frame works out its stamps and its composite before it waits for the
// frame before last: only the present needs that frame's drawable. Here
// the GPU thread is held (a command buffer ahead of the frames does not
// complete) until the third frame's brush update lets it go; a frame that
// waited first would find it held for the gate's whole bound.
class GateBrush : public Brush {
 public:
  bool useNewStrokeStyle() override { return true; }
  CGRect strokeNewFrameUpdate(br_stroke_s*, gpu_cmdbuf&, size_t&) override {
    if (++updates == opensAt) open.store(true);
    return CGRectMake(10.0 * updates, 10, 10, 10);
  }
  int updates = 0, opensAt = 0;
  std::atomic<bool> open{false};
};

TEST_F(FrameTest, AFrameRecordsItsUpdateBeforeItWaitsForTheFrameBeforeLast) {
  auto view = SketchView::create<StrokingView>();
  canvas_ = view;
  turn();
  auto brush = std::make_shared<GateBrush>();
  brush->opensAt = 3;
  Brush::sharedSelect(brush);
  view->beginStroke();
  MTLSetSynchronousExecution(false);
  bool heldWholeBound = false;
  std::shared_ptr<MTLCommandBuffer> gate = MTLCreateSystemDefaultDevice()->newCommandQueue()->commandBuffer();
  gate->addCompletedHandler([&](MTLCommandBuffer&) {
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (!brush->open.load() && std::chrono::steady_clock::now() < bound) std::this_thread::yield();
    heldWholeBound = !brush->open.load();
  });
  gate->commit();
  const uint64_t before = presented();
  for (int n = 1; n <= 3; ++n) {
    canvas_->MTKView::setNeedsDisplay();
    turn();
  }
  MTLWaitUntilIdle();
  EXPECT_FALSE(heldWholeBound) << "the third frame waited for the first before its update";
  EXPECT_EQ(brush->updates, 3);
  EXPECT_EQ(presented(), before + 3);
  view->endStroke();
}

TEST_F(FrameTest, WithoutACanvasNoFrameDraws) {
  canvas_->setResolution(CGSizeMake(0, 0));
  EXPECT_FALSE(canvas_->getLayer(0));
  canvas_->setNeedsDisplay();
  turn();
  canvas_->draw();
  EXPECT_EQ(framesSince(), 0u);
}

}  // namespace
