// Frames of only what changed against whole frames: a scripted session of
// strokes (stamp brush and ink pen, mirrored too), undos and redos, layer
// changes and a layer transform, drawn with a frame per input event. At
// each checkpoint the presented frame (the drawables brought up to date
// region by region) must equal, tile by tile, a whole frame of the same
// canvas, as must a screen that copies only the changes the drawables'
// layer reports; and a watch of an odd size, delivered region by region, must hold
// the bytes of the whole canvas scaled afresh.
#include <cmath>
#include <cstring>
#include <functional>
#include <sstream>
#include <vector>

#include "brushes/BrushAirbrush.h"
#include "brushes/settings/BrushAirbrushSettings.h"
#include "canvas/SketchWatch.h"
#include "raster/IMCompositor.h"
#include "raster/IMGraphicsBuffer.h"
#include "tests/app/canvas_input_fixture.h"

namespace {

class ReadyReceiver : public SketchWatchDelegate {
 public:
  bool watchIsReady() override { return true; }
  void watchSketchChanged(const CGContextRef&, CGRect) override { ++deliveries; }
  int deliveries = 0;
};

// A 600 x 280 canvas: three tiles across, a width that is not a power of
// two (frames present it through the filtered path).
class FrameRegionsTest : public CanvasInputTest {
 protected:
  static constexpr uint32_t kW = 600, kH = 280, kTile = 256;

  void SetUp() override {
    CanvasInputTest::SetUp();
    canvas_->newSketch(CGSizeMake(kW, kH));
    canvas_->setCenter(CGPointMake(kW / 2.0, kH / 2.0));
    canvas_->setTransform(CGAffineTransformIdentity);
    canvas_->setBrushColor(UIColor::colorWithRed(0.8, 0.3, 0.1, 0.9));
    canvas_->addWatch(receiver_, CGSizeMake(173, 81), 0.001f);
    frame();
  }

  // A run-loop turn on a clock that moved on: the watch is due after every
  // frame.
  void frame() {
    clock_->advance(0.01);
    turn();
    if (++frames_ % 3 == 0) syncScreen();
  }

  // What a screen showing the frames holds: only the parts the layer says
  // changed (over the frames since it last looked), copied from the last
  // presented frame.
  void syncScreen() {
    const auto texture = canvas_->metalLayer()->lastPresentedTexture();
    const MTLRegion r = canvas_->metalLayer()->takePresentedChanges();
    if (!texture || r.size.width == 0 || r.size.height == 0) return;
    ASSERT_LE(r.origin.x + r.size.width, kW);
    ASSERT_LE(r.origin.y + r.size.height, kH);
    std::vector<uint32_t> px(r.size.width * r.size.height);
    texture->getBytes(px.data(), r.size.width * 4, r, 0);
    for (size_t y = 0; y < r.size.height; y++)
      std::memcpy(&screen_[(r.origin.y + y) * kW + r.origin.x], &px[y * r.size.width], r.size.width * 4);
  }

  // Every tile of the last presented frame, as drawn region by region,
  // against a whole frame drawn now.
  void expectSameAsWholeFrame(const std::string& step) {
    ASSERT_TRUE(canvas_->metalLayer()->lastPresentedTexture()) << step;
    const std::vector<uint32_t> regions = presentedPixels();
    syncScreen();
    EXPECT_TRUE(screen_ == regions) << step << ": the screen lacks a change";
    canvas_->setNeedsDisplay();
    turn();
    syncScreen();
    const std::vector<uint32_t> whole = presentedPixels();
    for (uint32_t ty = 0; ty * kTile < kH; ty++) {
      for (uint32_t tx = 0; tx * kTile < kW; tx++) {
        int differ = 0;
        for (uint32_t y = ty * kTile; y < std::min(kH, (ty + 1) * kTile); y++)
          for (uint32_t x = tx * kTile; x < std::min(kW, (tx + 1) * kTile); x++)
            differ += regions[size_t(y) * kW + x] != whole[size_t(y) * kW + x];
        EXPECT_EQ(differ, 0) << step << ": tile " << tx << ", " << ty;
      }
    }
  }

  // The watch's buffer, delivered region by region, against the canvas
  // texture scaled whole into a new buffer.
  void expectWatchSameAsWholeScale(const std::string& step) {
    std::shared_ptr<SketchWatch> watch;
    for (const auto& w : canvas_->watches())
      if (w->delegate().lock() == receiver_) watch = w;
    ASSERT_TRUE(watch);
    ASSERT_TRUE(CGRectIsNull(watch->dirtyRect())) << step;
    const CGSize size = watch->buffer()->size();
    auto fresh = std::make_shared<IMGraphicsBuffer>(size, IMGraphicsBufferOptionShaderWrite);
    canvas_->compositor()->composite(0, nullptr, CGRectNull, 0, nullptr, 0, 0, fresh, UIColor::whiteColor(), true);
    EXPECT_EQ(bufferPixels(*watch->buffer()), bufferPixels(*fresh)) << step;
  }

  std::vector<uint32_t> presentedPixels() const {
    std::vector<uint32_t> px(size_t(kW) * kH);
    canvas_->metalLayer()->lastPresentedTexture()->getBytes(px.data(), kW * 4, MTLRegionMake2D(0, 0, kW, kH), 0);
    return px;
  }
  static std::vector<uint32_t> bufferPixels(IMGraphicsBuffer& buffer) {
    uint32_t stride = 0;
    const auto* bits = static_cast<const uint8_t*>(buffer.lockBitsWithStride(&stride));
    const size_t w = size_t(buffer.size().width), h = size_t(buffer.size().height);
    std::vector<uint32_t> px(w * h);
    for (size_t y = 0; y < h; y++) std::memcpy(&px[y * w], bits + y * stride, w * 4);
    buffer.unlockBits();
    return px;
  }
  // A wavy stroke across the window part of the canvas, a frame per move.
  void wave(CGFloat y, CGFloat amplitude, int moves) {
    injector_->down(1, CGPointMake(20, y), im_clock_now());
    for (int i = 1; i <= moves; i++) {
      const CGFloat x = 20 + 360.0 * i / moves;
      injector_->move(1, CGPointMake(x, y + amplitude * std::sin(i * 0.3)), im_clock_now());
      frame();
    }
    injector_->up(1, CGPointMake(380, y), im_clock_now());
    frame();
  }

  // A stroke along the corners given, 12 moves a side, a frame per move.
  void rounds(const std::vector<CGPoint>& corners) {
    injector_->down(1, corners[0], im_clock_now());
    for (size_t c = 1; c < corners.size(); c++) {
      for (int i = 1; i <= 12; i++) {
        const CGFloat f = i / 12.0;
        const CGPoint a = corners[c - 1], b = corners[c];
        injector_->move(1, CGPointMake(a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f), im_clock_now());
        frame();
      }
    }
    injector_->up(1, corners.back(), im_clock_now());
    frame();
  }

  std::shared_ptr<ReadyReceiver> receiver_ = std::make_shared<ReadyReceiver>();
  std::vector<uint32_t> screen_ = std::vector<uint32_t>(size_t(kW) * kH);
  int frames_ = 0;
};

TEST_F(FrameRegionsTest, RegionFramesEqualWholeFramesThroughASession) {
  struct Step {
    const char* name;
    std::function<void()> run;
  };
  const Step steps[] = {
      {"stamp stroke", [&] { wave(80, 40, 60); }},
      {"new layer and a second stroke",
       [&] {
         canvas_->addLayer();
         canvas_->setBrushColor(UIColor::colorWithRed(0.1, 0.4, 0.9, 0.7));
         wave(150, 60, 45);
       }},
      {"layer opacity and blend",
       [&] {
         canvas_->setOpacity(0.55f, 1);
         frame();
         canvas_->setBlendMode(2, 1);
         frame();
       }},
      {"undo and redo",
       [&] {
         canvas_->undo();
         frame();
         canvas_->undo();
         frame();
         canvas_->redo();
         frame();
       }},
      {"hidden layer",
       [&] {
         canvas_->setVisible(false, 0, true);
         frame();
       }},
      {"mirrored ink pen",
       [&] {
         canvas_->setVisible(true, 0, true);
         frame();
         canvas_->setTool(SketchView::kToolPen);
         canvas_->setMirrorMode(1);
         wave(200, 30, 50);
         canvas_->setMirrorMode(0);
       }},
      {"layer transform",
       [&] {
         auto bits = canvas_->getLayer(1)->deTileToBufferWithBounds(CGRectMake(0, 0, kW, kH), false, 0,
                                                                   gpu_cmdbuf{0});
         ASSERT_TRUE(bits);
         CATransform3D turnAndMove = CATransform3DMakeRotation(0.3, 0, 0, 1);
         turnAndMove.m41 = 37;
         turnAndMove.m42 = -12;
         canvas_->applyLayerTransform(turnAndMove, bits, nullptr, 1, false, 1);
         frame();
         canvas_->undo();
         frame();
         canvas_->redo();
         frame();
       }},
      {"stroke after the transform", [&] {
         canvas_->setTool(SketchView::kToolBrush);
         wave(120, 90, 40);
       }},
      // Strokes round the window part's edges leave most of their bounds
      // unpainted: their ends redraw only where they painted.
      {"thin strokes round the edges", [&] {
         const auto brush = std::dynamic_pointer_cast<BrushAirbrush>(Brush::sharedInstance());
         ASSERT_TRUE(brush);
         const float size = brush->settings()->size();
         brush->settings()->setSize(2);
         brush->onSettingsApply();
         rounds({{20, 30}, {380, 30}, {380, 230}, {20, 230}});
         canvas_->setBrushColor(UIColor::colorWithRed(0.2, 0.7, 0.3, 1));
         rounds({{30, 240}, {370, 240}, {370, 20}, {30, 20}});
         brush->settings()->setSize(size);
         brush->onSettingsApply();
       }},
      // A change made while a stroke runs (another layer hidden) is drawn
      // with the stroke's frames, and again once the stroke is merged.
      {"a layer hidden during a stroke",
       [&] {
         injector_->down(1, CGPointMake(40, 60), im_clock_now());
         for (int i = 1; i <= 30; i++) {
           injector_->move(1, CGPointMake(40 + 10 * i, 60 + 40 * std::sin(i * 0.4)), im_clock_now());
           if (i == 10) canvas_->setVisible(false, 0, true);
           frame();
         }
         injector_->up(1, CGPointMake(340, 60), im_clock_now());
         frame();
       }},
      {"the layer shown again", [&] {
         canvas_->setVisible(true, 0, true);
         frame();
       }},
  };
  for (const Step& step : steps) {
    step.run();
    expectWatchSameAsWholeScale(step.name);
    expectSameAsWholeFrame(step.name);
  }
  EXPECT_GT(receiver_->deliveries, int(std::size(steps)));
}

}  // namespace
