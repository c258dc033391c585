// The Metal view: drawn on demand by the run loop, through its delegate or
// its own drawRect, into pooled drawables that the layer records.
#include <memory>
#include <vector>

#include "platform/metal/MTLCommandBuffer.h"
#include "platform/metal/MTLCommandEncoder.h"
#include "platform/metal/MTLDevice.h"
#include "platform/metal/MTLTexture.h"
#include "platform/uikit/MTKView.h"
#include "tests/uikit/uikit_fixture.h"

namespace {

// Clears the drawable to the view's clear colour and presents it.
void clear_and_present(MTKView& view, MTLCommandQueue& queue) {
  auto cb = queue.commandBuffer();
  cb->renderCommandEncoderWithDescriptor(*view.currentRenderPassDescriptor())->endEncoding();
  cb->presentDrawable(view.currentDrawable());
  cb->commit();
  cb->waitUntilCompleted();
}

class ViewDelegate : public MTKViewDelegate {
 public:
  explicit ViewDelegate(std::shared_ptr<MTLCommandQueue> q) : queue(std::move(q)) {}
  void drawInMTKView(MTKView& view) override {
    ++draws;
    clear_and_present(view, *queue);
  }
  void mtkView(MTKView&, size_t w, size_t h) override { sizes.push_back(w * 10000 + h); }
  std::shared_ptr<MTLCommandQueue> queue;
  int draws = 0;
  std::vector<size_t> sizes;
};

// Without a delegate the view draws itself.
class SelfDrawingView : public MTKView {
 public:
  SelfDrawingView(std::shared_ptr<MTLDevice> device, std::shared_ptr<MTLCommandQueue> q)
      : MTKView(CGRectMake(0, 0, 6, 4), std::move(device)), queue(std::move(q)) {}
  void drawRect(CGRect rect) override {
    rects.push_back(rect);
    clear_and_present(*this, *queue);
  }
  std::shared_ptr<MTLCommandQueue> queue;
  std::vector<CGRect> rects;
};

class MetalViewTest : public UIKitTest {
 protected:
  std::shared_ptr<MTLDevice> device = MTLCreateSystemDefaultDevice();
  std::shared_ptr<MTLCommandQueue> queue = device->newCommandQueue();
};

TEST_F(MetalViewTest, DrawsOnceAtTheNextRunLoopTurnAfterRequests) {
  auto view = std::make_shared<MTKView>(CGRectMake(0, 0, 20, 10), device);
  auto delegate = std::make_shared<ViewDelegate>(queue);
  view->setDelegate(delegate);
  view->setPaused(true);
  view->setEnableSetNeedsDisplay(true);
  view->setClearColor({1, 0, 0, 1});
  EXPECT_FALSE(view->drawIfNeeded());  // a new view waits to be asked
  view->setNeedsDisplay();
  view->setNeedsDisplayInRect(CGRectMake(1, 1, 2, 2));
  EXPECT_EQ(delegate->draws, 0);
  im_run_loop_drain();
  EXPECT_EQ(delegate->draws, 1);
  im_run_loop_drain();
  EXPECT_EQ(delegate->draws, 1);
  auto frame = view->metalLayer()->lastPresentedTexture();
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->width(), 20u);
  uint8_t px[4];
  frame->getBytes(px, 4, MTLRegionMake2D(19, 9, 1, 1), 0);
  EXPECT_EQ(px[2], 255);  // red
  EXPECT_EQ(px[0], 0);

  view->setEnableSetNeedsDisplay(false);  // marked only: nothing queued
  view->setNeedsDisplay();
  im_run_loop_drain();
  EXPECT_EQ(delegate->draws, 1);
  EXPECT_TRUE(view->drawIfNeeded());
  EXPECT_EQ(delegate->draws, 2);
}

TEST_F(MetalViewTest, DrawableSizeFollowsTheBoundsUntilFixed) {
  auto view = std::make_shared<MTKView>(CGRectMake(0, 0, 20, 10), device);
  auto delegate = std::make_shared<ViewDelegate>(queue);
  view->setDelegate(delegate);
  view->setContentScaleFactor(2);
  view->setBounds(CGRectMake(0, 0, 30, 10));
  view->setBounds(CGRectMake(0, 0, 30, 10));
  EXPECT_EQ(delegate->sizes, std::vector<size_t>{600020});
  view->setAutoResizeDrawable(false);
  view->setDrawableSize(7, 5);
  view->setFrame(CGRectMake(0, 0, 100, 100));
  EXPECT_EQ(view->drawableSize().width, 7);
  EXPECT_EQ(view->drawableSize().height, 5);
  EXPECT_EQ(delegate->sizes, (std::vector<size_t>{600020, 70005}));
}

TEST_F(MetalViewTest, WithoutDelegateTheViewDrawsItselfAndReusesFreeDrawables) {
  auto view = std::make_shared<SelfDrawingView>(device, queue);
  view->setEnableSetNeedsDisplay(true);
  std::vector<std::shared_ptr<MTLTexture>> seen;
  for (int i = 0; i < 6; ++i) {
    view->setNeedsDisplay();
    im_run_loop_drain();
    seen.push_back(view->metalLayer()->lastPresentedTexture());
  }
  ASSERT_EQ(view->rects.size(), 6u);
  EXPECT_TRUE(CGRectEqualToRect(view->rects[0], CGRectMake(0, 0, 6, 4)));
  EXPECT_EQ(view->metalLayer()->presentedCount(), 6u);
  // Every frame we still hold keeps its own texture.
  for (size_t i = 1; i < seen.size(); ++i) EXPECT_NE(seen[i], seen[i - 1]);
  // Let go, the pooled textures come back: eight more frames draw into at
  // most three textures (weak references keep identities apart).
  seen.clear();
  std::vector<std::weak_ptr<MTLTexture>> later;
  for (int i = 0; i < 8; ++i) {
    view->setNeedsDisplay();
    im_run_loop_drain();
    later.push_back(view->metalLayer()->lastPresentedTexture());
  }
  size_t distinct = 0;
  for (size_t i = 0; i < later.size(); ++i) {
    bool repeat = false;
    for (size_t j = 0; j < i; ++j)
      repeat |= !later[i].owner_before(later[j]) && !later[j].owner_before(later[i]);
    distinct += repeat ? 0 : 1;
  }
  EXPECT_LE(distinct, CAMetalLayer::kMaximumDrawableCount);
}

TEST_F(MetalViewTest, QueuedDrawOfAViewGoneIsDropped) {
  auto view = std::make_shared<SelfDrawingView>(device, queue);
  view->setEnableSetNeedsDisplay(true);
  view->setNeedsDisplay();
  view.reset();
  EXPECT_NO_FATAL_FAILURE(im_run_loop_drain());
}

}  // namespace
