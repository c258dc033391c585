// Region watches: what a receiver gets (a scaled copy over white and the
// changed rectangle in its own pixels), when (first the whole canvas, then
// only after changes, never more often than its interval, not while it is
// busy) and the one shared timer at the shortest interval asked.
#include <cmath>

#include "canvas/SketchWatch.h"
#include "platform/base/im_clock.h"
#include "platform/cg/cg_bitmap_context.h"
#include "platform/dispatch/NSTimer.h"
#include "tests/canvas/sketch_view_fixture.h"

namespace watches_test {

class Receiver : public SketchWatchDelegate {
 public:
  bool watchIsReady() override { return ready; }
  void watchSketchChanged(const CGContextRef& context, CGRect rect) override {
    rects.push_back(rect);
    const auto* p = static_cast<const uint8_t*>(CGBitmapContextGetData(context));
    const size_t stride = CGBitmapContextGetBytesPerRow(context), w = CGBitmapContextGetWidth(context);
    pixels.assign(CGBitmapContextGetHeight(context) * w, 0);
    for (size_t y = 0; y < CGBitmapContextGetHeight(context); ++y)
      std::memcpy(&pixels[y * w], p + y * stride, w * 4);
    width = w;
  }
  bool ready = true;
  std::vector<CGRect> rects;
  std::vector<uint32_t> pixels;  // the last delivery, as the buffer holds it
  size_t width = 0;
};

class WatchTest : public SketchViewTest {
 protected:
  void SetUp() override {
    SketchViewTest::SetUp();
    clock_ = std::make_shared<ImVirtualClock>(100.0);
    im_clock_set(clock_);
    canvas_ = SketchView::create();
    turn();
  }
  void TearDown() override {
    SketchViewTest::TearDown();
    im_clock_set(nullptr);
  }
  // Moves the clock and runs what fell due.
  void wait(double seconds) {
    clock_->advance(seconds);
    turn();
  }
  static bool same(CGRect a, CGRect b) { return CGRectEqualToRect(a, b); }

  std::shared_ptr<ImVirtualClock> clock_;
  std::shared_ptr<Receiver> receiver_ = std::make_shared<Receiver>();
};

// A smooth picture (a half-transparent gradient over two layers), so that
// scaling it may only average neighbours.
void paintGradient(IMLayer& layer, uint32_t w, uint32_t h) {
  std::vector<uint32_t> px(size_t(w) * h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const uint32_t a = 128 + y * 127 / h, r = x * 255 / w * a / 255, b = y * 255 / h * a / 255;
      px[size_t(y) * w + x] = a << 24 | r << 16 | b;
    }
  layer.setBits(px.data(), CGRectMake(0, 0, w, h));
}

TEST_F(WatchTest, HalfSizeWatchGetsHalfSizeRectanglesAndTheCanvasScaledOverWhite) {
  paintGradient(*canvas_->getLayer(1), 320, 240);
  canvas_->setNeedsDisplay();
  turn();
  canvas_->addWatch(receiver_, CGSizeMake(160, 120), 0.05f);
  wait(0.06);
  ASSERT_EQ(receiver_->rects.size(), 1u);
  EXPECT_TRUE(same(receiver_->rects[0], CGRectMake(0, 0, 160, 120)));
  int worst = 0;
  for (uint32_t y = 1; y < 119; ++y)
    for (uint32_t x = 1; x < 159; ++x) {
      // The 2 x 2 mean of the presented canvas, channel by channel.
      const uint32_t got = receiver_->pixels[y * 160 + x];
      for (int shift : {0, 8, 16}) {
        int sum = 0;
        for (uint32_t dy = 0; dy < 2; ++dy)
          for (uint32_t dx = 0; dx < 2; ++dx) sum += int(presentedAt(2 * x + dx, 2 * y + dy) >> shift & 0xff);
        worst = std::max(worst, std::abs(int(got >> shift & 0xff) - (sum + 2) / 4));
      }
    }
  EXPECT_LE(worst, 2);

  // A later change arrives in buffer pixels, rounded outwards.
  canvas_->setNeedsDisplayInRect(CGRectMake(101, 51, 20, 9));
  turn();
  wait(0.06);
  ASSERT_EQ(receiver_->rects.size(), 2u);
  EXPECT_TRUE(same(receiver_->rects[1], CGRectMake(50, 25, 11, 5)));
}

TEST_F(WatchTest, UndrawnCanvasDeliversOnceWholeThenOnlyAfterAFrame) {
  canvas_->addWatch(receiver_, CGSizeMake(320, 240), 0.05f);
  turn();
  EXPECT_TRUE(receiver_->rects.empty());  // not before its interval
  wait(0.051);
  ASSERT_EQ(receiver_->rects.size(), 1u);
  EXPECT_TRUE(same(receiver_->rects[0], CGRectMake(0, 0, 320, 240)));
  for (int i = 0; i < 5; ++i) wait(0.05);
  EXPECT_EQ(receiver_->rects.size(), 1u);
  canvas_->setNeedsDisplayInRect(CGRectMake(10, 10, 4, 4));
  turn();  // the frame is due at once: delivered with the frame
  ASSERT_EQ(receiver_->rects.size(), 2u);
  EXPECT_TRUE(same(receiver_->rects[1], CGRectMake(10, 10, 4, 4)));
  canvas_->setNeedsDisplayInRect(CGRectMake(20, 20, 4, 4));
  turn();  // within the interval: the timer delivers it later
  EXPECT_EQ(receiver_->rects.size(), 2u);
  wait(0.051);
  EXPECT_EQ(receiver_->rects.size(), 3u);
}

TEST_F(WatchTest, TimerRunsAtTheShortestIntervalAsked) {
  auto other = std::make_shared<Receiver>();
  canvas_->addWatch(receiver_, CGSizeMake(32, 24), 0.5f);
  const auto first = canvas_->watchTimer();
  ASSERT_TRUE(first);
  EXPECT_DOUBLE_EQ(first->timeInterval(), 0.5f);
  canvas_->addWatch(other, CGSizeMake(32, 24), 0.05f);  // shorter: replaces
  const auto second = canvas_->watchTimer();
  EXPECT_NE(second, first);
  EXPECT_FALSE(first->isValid());
  EXPECT_DOUBLE_EQ(second->timeInterval(), 0.05f);
  canvas_->addWatch(other, CGSizeMake(32, 24), 1.0f);  // longer: kept
  EXPECT_EQ(canvas_->watchTimer(), second);
  canvas_->removeWatch(other);  // removes the first of that receiver only
  size_t left = 0;
  for (const auto& w : canvas_->watches()) left += w->delegate().lock() == other;
  EXPECT_EQ(left, 1u);
  EXPECT_EQ(canvas_->watchTimer(), second);
}

TEST_F(WatchTest, BusyReceiverKeepsItsRectangleUntilReady) {
  canvas_->addWatch(receiver_, CGSizeMake(320, 240), 0.05f);
  wait(0.06);
  receiver_->ready = false;
  canvas_->setNeedsDisplayInRect(CGRectMake(0, 0, 8, 8));
  turn();
  canvas_->setNeedsDisplayInRect(CGRectMake(100, 100, 8, 8));
  turn();
  wait(0.2);
  EXPECT_EQ(receiver_->rects.size(), 1u);
  receiver_->ready = true;
  wait(0.06);
  ASSERT_EQ(receiver_->rects.size(), 2u);
  EXPECT_TRUE(same(receiver_->rects[1], CGRectMake(0, 0, 108, 108)));
  // A receiver that went away is passed over, and its watch stays quiet.
  receiver_.reset();
  canvas_->setNeedsDisplayInRect(CGRectMake(0, 0, 8, 8));
  turn();
  wait(0.06);
}

}  // namespace watches_test
