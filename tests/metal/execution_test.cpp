// Command buffers: commit order, handlers, status, the gate, waits, the
// synchronous switch, drawables.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/im_thread.h"
#include "platform/metal/metal_internal.h"
#include "tests/metal/metal_fixture.h"

namespace {

class ExecutionTest : public MetalTest {
 protected:
  void SetUp() override {
    MetalTest::SetUp();
    MTLSetSynchronousExecution(false);
  }
  // Encodes into `cb` a pass that draws `v` with `pipe` over `target`, its
  // content cleared first or kept.
  void drawPass(MTLCommandBuffer& cb, const std::shared_ptr<MTLTexture>& target,
                const std::shared_ptr<MTLRenderPipelineState>& pipe, bool clear, const std::vector<TestVertex>& v) {
    MTLRenderPassDescriptor d;
    d.colorAttachments[0].texture = target;
    d.colorAttachments[0].loadAction = clear ? MTLLoadActionClear : MTLLoadActionLoad;
    auto enc = cb.renderCommandEncoderWithDescriptor(d);
    enc->setRenderPipelineState(pipe);
    drawVertices(*enc, v);
    enc->endEncoding();
  }
};

TEST_F(ExecutionTest, HandlersRunAfterCommitOffMainThreadInCommitOrder) {
  std::mutex m;
  std::vector<int> order;
  std::atomic<int> onCaller{0};
  auto caller = std::this_thread::get_id();
  std::vector<std::shared_ptr<MTLCommandBuffer>> cbs;
  for (int i = 0; i < 20; ++i) {
    auto cb = queue->commandBuffer();
    // Alternate two queues' worth of work: order is commit order overall.
    cb->addCompletedHandler([&, i](MTLCommandBuffer& done) {
      EXPECT_EQ(done.status(), MTLCommandBufferStatusCompleted);
      EXPECT_TRUE(MTLIsGPUThread());
      if (std::this_thread::get_id() == caller) ++onCaller;
      std::lock_guard<std::mutex> lock(m);
      order.push_back(i);
    });
    cbs.push_back(cb);
  }
  auto other = device->newCommandQueue();
  for (int i = 0; i < 20; ++i) {
    if (i % 2) {
      // A buffer of another queue committed in between still runs in order.
      auto extra = other->commandBuffer();
      extra->commit();
    }
    cbs[i]->commit();
  }
  cbs.back()->waitUntilCompleted();
  MTLWaitUntilIdle();
  std::vector<int> want(20);
  for (int i = 0; i < 20; ++i) want[i] = i;
  EXPECT_EQ(order, want);
  EXPECT_EQ(onCaller.load(), 0);
}

// A thread waiting for the GPU to go idle runs queued command buffers
// itself, taking turns with the GPU thread: still one at a time, in commit
// order, and never past a closed gate. Every third buffer declares much
// work, as a brush's does (a waiting thread runs those too); some others
// hold a pass too large for a waiting thread.
TEST_F(ExecutionTest, WaitForIdleRunsQueuedBuffersInCommitOrder) {
  for (bool gated : {false, true}) {
    if (gated) MTLSetGPUGateClosed(true);
    std::mutex m;
    std::vector<int> order;
    std::atomic<int> running{0}, overlapped{0};
    std::vector<std::shared_ptr<MTLCommandBuffer>> cbs;
    for (int i = 0; i < 200; ++i) {
      auto cb = queue->commandBuffer();
      cb->addCompletedHandler([&, i](MTLCommandBuffer&) {
        if (running.fetch_add(1) != 0) ++overlapped;
        EXPECT_TRUE(MTLIsGPUThread());
        {
          std::lock_guard<std::mutex> lock(m);
          order.push_back(i);
        }
        running.fetch_sub(1);
      });
      if (i % 3 == 0) {
        cb->setExpectedWork(size_t{1} << 20);
      } else if (i % 5 == 1) {
        // As large as a recomposite of the canvas: the GPU thread's.
        MTLPassAccess large;
        large.alone = false;
        large.work = size_t{1} << 24;
        cb->beginEncoder(nullptr);
        cb->endEncoder(nullptr, [] {}, std::move(large));
      }
      cb->commit();
      cbs.push_back(cb);
    }
    std::atomic<bool> idle{false};
    std::thread waiter([&] {
      MTLWaitUntilIdle();
      idle = true;
    });
    if (gated) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      EXPECT_FALSE(idle.load());
      {
        std::lock_guard<std::mutex> lock(m);
        EXPECT_TRUE(order.empty());
      }
      MTLSetGPUGateClosed(false);
    }
    MTLWaitUntilIdle();
    waiter.join();
    std::vector<int> want(200);
    for (int i = 0; i < 200; ++i) want[size_t(i)] = i;
    EXPECT_EQ(order, want) << (gated ? "gated" : "open");
    EXPECT_EQ(overlapped.load(), 0);
    for (const auto& cb : cbs) {
      EXPECT_EQ(cb->status(), MTLCommandBufferStatusCompleted);
    }
    EXPECT_FALSE(MTLIsGPUThread());
  }
}

// A small command buffer committed alone runs though no thread waits for
// the GPU (its handler is awaited here by other means): whether the GPU
// thread is between works (after a large buffer, after a small one) or
// asleep after a while without any, and whether its committer declared its
// work or not.
TEST_F(ExecutionTest, SmallBuffersRunWithNobodyWaitingForTheGpu) {
  auto large = makeTexture(MTLPixelFormatR8Unorm, 512, 512);
  auto small = makeTexture(MTLPixelFormatR8Unorm, 4, 4);
  auto clear = [&](const std::shared_ptr<MTLTexture>& t) {
    auto cb = queue->commandBuffer();
    MTLRenderPassDescriptor d;
    d.colorAttachments[0].texture = t;
    d.colorAttachments[0].loadAction = MTLLoadActionClear;
    cb->renderCommandEncoderWithDescriptor(d)->endEncoding();
    return cb;
  };
  std::mutex m;
  std::condition_variable cv;
  int done = 0;
  for (int round = 0; round < 24; ++round) {
    const bool largeBefore = round % 2, asleep = round / 2 % 2, declared = round / 4 % 2;
    SCOPED_TRACE(testing::Message() << "after a " << (largeBefore ? "large" : "small") << " buffer, GPU thread "
                                    << (asleep ? "asleep" : "between works")
                                    << (declared ? ", work declared" : ""));
    auto before = clear(largeBefore ? large : small);
    before->commit();
    before->waitUntilCompleted();
    if (asleep) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    auto cb = clear(small);
    if (declared) cb->setExpectedWork(1);
    cb->addCompletedHandler([&](MTLCommandBuffer&) {
      std::lock_guard<std::mutex> lock(m);
      ++done;
      cv.notify_all();
    });
    cb->commit();
    std::unique_lock<std::mutex> lock(m);
    // Only a guard against a buffer that never runs.
    EXPECT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return done == round + 1; }));
  }
  MTLWaitUntilIdle();
}

// Frames of a few small passes each (a stroke's stamps blended onto a
// canvas, the canvas copied to a drawable and a mark drawn over it,
// presented), their work declared by the committer as a canvas's frames do
// or left to their passes: committed one after another to an empty queue
// they run at commit, on the committing thread; held back by the gate they
// queue and run on the GPU thread, several together. The canvas, every
// presented frame and the handlers' order must be the same bit for bit.
TEST_F(ExecutionTest, SmallFramesRunAtCommitAsOnTheGpuThread) {
  struct Outcome {
    std::vector<uint8_t> canvas;
    std::vector<std::vector<uint8_t>> presented;
    std::vector<int> order;
    int onCommitter = 0, offGpuThread = 0;
  };
  constexpr size_t kW = 24, kH = 16;
  constexpr int kFrames = 6;
  auto pipe = makePipeline("t_color_fs", MTLPixelFormatBGRA8Unorm, 1);
  auto play = [&](bool queued) {
    Outcome out;
    auto canvas = makeTexture(MTLPixelFormatBGRA8Unorm, kW, kH);
    auto layer = std::make_shared<CAMetalLayer>();
    layer->setDrawableSize(kW, kH);
    layer->setFramebufferOnly(false);
    std::vector<std::shared_ptr<CAMetalDrawable>> drawables;
    std::shared_ptr<MTLCommandBuffer> last;
    const auto committer = std::this_thread::get_id();
    if (queued) MTLSetGPUGateClosed(true);
    for (int f = 0; f < kFrames; ++f) {
      auto cb = queue->commandBuffer();
      drawPass(*cb, canvas, pipe, f == 0,
               quad(float(2 * f), float(f), 7, 5, kW, kH, float4{0.1f * float(f), 0.5f, 0.3f, 0.55f}));
      drawables.push_back(layer->nextDrawable());
      auto blit = cb->blitCommandEncoder();
      blit->copyFromTexture(canvas, 0, 0, MTLOriginMake(0, 0, 0), MTLSizeMake(kW, kH, 1),
                            drawables.back()->texture(), 0, 0, MTLOriginMake(0, 0, 0));
      blit->endEncoding();
      drawPass(*cb, drawables.back()->texture(), pipe, false,
               quad(float(kW - 4 - f), 2, 3, 9, kW, kH, float4{0.9f, 0.2f, 0.1f * float(f), 0.7f}));
      cb->presentDrawable(drawables.back());
      if (f % 2) cb->setExpectedWork(kW * kH * 3);
      cb->addCompletedHandler([this, &out, &layer, committer, f](MTLCommandBuffer&) {
        out.order.push_back(f);
        out.presented.push_back(bytes(*layer->lastPresentedTexture()));
        if (std::this_thread::get_id() == committer) ++out.onCommitter;
        if (!MTLIsGPUThread()) ++out.offGpuThread;
      });
      cb->commit();
      if (!queued) {
        EXPECT_EQ(cb->status(), MTLCommandBufferStatusCompleted) << "frame " << f;
      }
      last = cb;
    }
    // A wait for the last (not for the GPU to go idle, which runs small
    // queued buffers on the waiting thread) leaves them to the GPU thread.
    MTLSetGPUGateClosed(false);
    last->waitUntilCompleted();
    out.canvas = bytes(*canvas);
    return out;
  };
  const Outcome atCommit = play(false), queued = play(true);
  EXPECT_EQ(atCommit.onCommitter, kFrames);
  EXPECT_EQ(queued.onCommitter, 0);
  EXPECT_EQ(atCommit.offGpuThread + queued.offGpuThread, 0);
  EXPECT_EQ(atCommit.order, queued.order);
  ASSERT_EQ(atCommit.presented.size(), size_t(kFrames));
  for (size_t f = 0; f < size_t(kFrames); ++f) {
    EXPECT_EQ(atCommit.presented[f], queued.presented[f]) << "frame " << f;
  }
  EXPECT_EQ(atCommit.canvas, queued.canvas);
}

// A command buffer runs at commit as the only one in flight: a commit
// from another thread while its pass runs queues behind it (not at its own
// commit, beside it), and the committer's next one behind that. Each
// buffer blends over the last one's colour, so the order shows in the
// pixel as well as in the handlers.
TEST_F(ExecutionTest, CommitsWhileABufferRunsAtCommitQueueBehindIt) {
  auto pipe = makePipeline("t_color_fs", MTLPixelFormatBGRA8Unorm, 1);
  auto target = makeTexture(MTLPixelFormatBGRA8Unorm, 4, 4);
  std::mutex m;
  std::vector<int> order;
  auto layer = std::make_shared<CAMetalLayer>();
  layer->setDrawableSize(4, 4);
  auto blend = [&](int id, float4 c, std::function<void()> during, bool presents = true) {
    auto cb = queue->commandBuffer();
    drawPass(*cb, target, pipe, id == 0, quad(0, 0, 4, 4, 4, 4, c));
    if (during) {
      cb->beginEncoder(nullptr);
      cb->endEncoder(nullptr, std::move(during));
    }
    if (presents) cb->presentDrawable(layer->nextDrawable());
    cb->addCompletedHandler([&, id](MTLCommandBuffer&) {
      std::lock_guard<std::mutex> lock(m);
      order.push_back(id);
    });
    cb->setExpectedWork(16);
    return cb;
  };
  std::thread other;
  auto first = blend(0, float4{1, 0, 0, 0.5f}, [&] {
    std::atomic<bool> committed{false};
    other = std::thread([&] {
      blend(1, float4{0, 1, 0, 0.5f}, nullptr)->commit();
      committed = true;
    });
    while (!committed.load()) std::this_thread::yield();
  });
  first->commit();
  EXPECT_EQ(first->status(), MTLCommandBufferStatusCompleted);
  other.join();
  blend(2, float4{0, 0, 1, 0.5f}, nullptr)->commit();
  MTLWaitUntilIdle();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
  // Red, then green, then blue, each at half cover (BGRA).
  MTLSetGPUGateClosed(true);
  auto reference = makeTexture(MTLPixelFormatBGRA8Unorm, 4, 4);
  std::swap(reference, target);
  blend(0, float4{1, 0, 0, 0.5f}, nullptr, false)->commit();
  blend(1, float4{0, 1, 0, 0.5f}, nullptr, false)->commit();
  blend(2, float4{0, 0, 1, 0.5f}, nullptr, false)->commit();
  MTLSetGPUGateClosed(false);
  MTLWaitUntilIdle();
  EXPECT_EQ(bytes(*reference), bytes(*target));
  // As small, but presenting nothing (a stroke's stamps, its committer
  // drawing on meanwhile): the GPU thread runs it. Awaited without a wait
  // call, which would run it on this thread.
  auto stamps = blend(3, float4{1, 1, 1, 0.5f}, nullptr, false);
  std::atomic<bool> done{false};
  std::thread::id ranOn;
  stamps->addCompletedHandler([&](MTLCommandBuffer&) {
    ranOn = std::this_thread::get_id();
    done = true;
  });
  stamps->commit();
  while (!done.load()) std::this_thread::yield();
  EXPECT_NE(ranOn, std::this_thread::get_id());
}

TEST_F(ExecutionTest, GateHoldsGpuThreadAndWaitBlocks) {
  MTLSetGPUGateClosed(true);
  auto cb = queue->commandBuffer();
  std::atomic<bool> handlerRan{false}, waitReturned{false};
  cb->addCompletedHandler([&](MTLCommandBuffer&) { handlerRan = true; });
  cb->commit();
  EXPECT_EQ(cb->status(), MTLCommandBufferStatusCommitted);
  std::thread waiter([&] {
    cb->waitUntilCompleted();
    waitReturned = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(waitReturned.load());
  EXPECT_FALSE(handlerRan.load());
  EXPECT_EQ(cb->status(), MTLCommandBufferStatusCommitted);
  MTLSetGPUGateClosed(false);
  waiter.join();
  EXPECT_TRUE(handlerRan.load());  // handlers have run when the wait returns
  EXPECT_EQ(cb->status(), MTLCommandBufferStatusCompleted);
}

TEST_F(ExecutionTest, CommittedBufferOutlivesItsHandleAndWeakReferences) {
  MTLSetGPUGateClosed(true);
  std::atomic<bool> ran{false};
  std::weak_ptr<MTLCommandBuffer> weak;
  {
    auto cb = queue->commandBuffer();
    weak = cb;
    auto t = makeTexture(MTLPixelFormatR8Unorm, 4, 4);
    MTLRenderPassDescriptor d;
    d.colorAttachments[0].texture = t;
    d.colorAttachments[0].loadAction = MTLLoadActionClear;
    d.colorAttachments[0].clearColor = {1, 1, 1, 1};
    cb->renderCommandEncoderWithDescriptor(d)->endEncoding();
    cb->addCompletedHandler([&](MTLCommandBuffer&) { ran = true; });
    cb->commit();
  }
  EXPECT_FALSE(weak.expired());  // kept alive while queued
  MTLSetGPUGateClosed(false);
  MTLWaitUntilIdle();
  EXPECT_TRUE(ran.load());
  EXPECT_TRUE(weak.expired());  // released after completion
}

TEST_F(ExecutionTest, SynchronousSwitchRunsAtCommit) {
  MTLSetSynchronousExecution(true);
  auto t = makeTexture(MTLPixelFormatR8Unorm, 2, 2);
  auto cb = queue->commandBuffer();
  MTLRenderPassDescriptor d;
  d.colorAttachments[0].texture = t;
  d.colorAttachments[0].loadAction = MTLLoadActionClear;
  d.colorAttachments[0].clearColor = {1, 0, 0, 1};
  cb->renderCommandEncoderWithDescriptor(d)->endEncoding();
  bool ran = false;
  cb->addCompletedHandler([&](MTLCommandBuffer&) { ran = true; });
  cb->commit();
  EXPECT_TRUE(ran);
  EXPECT_EQ(cb->status(), MTLCommandBufferStatusCompleted);
  EXPECT_EQ(bytes(*t)[0], 255);
}

TEST_F(ExecutionTest, HandlerMayCommitInSynchronousMode) {
  MTLSetSynchronousExecution(true);
  std::vector<int> order;
  auto second = queue->commandBuffer();
  second->addCompletedHandler([&](MTLCommandBuffer&) { order.push_back(2); });
  auto first = queue->commandBuffer();
  first->addCompletedHandler([&](MTLCommandBuffer&) {
    order.push_back(1);
    second->commit();  // runs once this one has finished
    order.push_back(3);
  });
  first->commit();
  EXPECT_EQ(order, (std::vector<int>{1, 3, 2}));
  EXPECT_EQ(second->status(), MTLCommandBufferStatusCompleted);
}

// At commit, and for the first of command buffers queued together: only
// the next one to execute fails, and the others' work runs.
TEST_F(ExecutionTest, InjectedFailureReportsErrorAndSkipsWork) {
  for (bool synchronous : {true, false}) {
    SCOPED_TRACE(synchronous ? "synchronous" : "queued");
    MTLSetSynchronousExecution(synchronous);
    MTLSetGPUGateClosed(!synchronous);
    MTLFailNextCommandBuffer("simulated fault");
    std::vector<std::shared_ptr<MTLTexture>> targets;
    std::vector<std::shared_ptr<MTLCommandBuffer>> cbs;
    std::vector<std::string> seen(3, "not run");
    for (size_t i = 0; i < 3; ++i) {
      targets.push_back(makeTexture(MTLPixelFormatR8Unorm, 2, 2));
      MTLRenderPassDescriptor d;
      d.colorAttachments[0].texture = targets.back();
      d.colorAttachments[0].loadAction = MTLLoadActionClear;
      d.colorAttachments[0].clearColor = {1, 0, 0, 1};
      cbs.push_back(queue->commandBuffer());
      cbs.back()->renderCommandEncoderWithDescriptor(d)->endEncoding();
      cbs.back()->addCompletedHandler([&seen, i](MTLCommandBuffer& done) { seen[i] = done.error().description; });
      cbs.back()->commit();
    }
    MTLSetGPUGateClosed(false);
    MTLWaitUntilIdle();
    EXPECT_EQ(seen, (std::vector<std::string>{"simulated fault", "", ""}));
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(cbs[i]->status(), i == 0 ? MTLCommandBufferStatusError : MTLCommandBufferStatusCompleted) << i;
      EXPECT_EQ(bytes(*targets[i])[0], i == 0 ? 0 : 255) << i;
    }
  }
}

// What a pass holds goes once its pass has run (not run: its command
// buffer failed), exactly once, and before the command buffer's handlers:
// at commit, for one command buffer queued alone, and for several queued
// together and run as one list (their passes moved into it).
TEST_F(ExecutionTest, WhatAPassHoldsGoesOnceAfterItRanBeforeHandlers) {
  struct Seen {
    std::atomic<int> ran{0}, released{0}, ranAtRelease{-1}, releasedAtHandler{-1};
  };
  struct Case {
    const char* name;
    bool synchronous;
    size_t buffers;
    bool failFirst;
  };
  for (const Case& c : {Case{"at commit", true, 1, false}, Case{"alone", false, 1, false},
                        Case{"together", false, 4, false}, Case{"first failed", false, 4, true}}) {
    SCOPED_TRACE(c.name);
    MTLSetSynchronousExecution(c.synchronous);
    MTLSetGPUGateClosed(!c.synchronous);
    if (c.failFirst) MTLFailNextCommandBuffer("simulated fault");
    std::unique_ptr<Seen[]> seen(new Seen[c.buffers]);
    for (size_t i = 0; i < c.buffers; ++i) {
      Seen& s = seen[i];
      auto cb = queue->commandBuffer();
      cb->beginEncoder(nullptr);
      cb->endEncoder(nullptr, [&s] { ++s.ran; }, MTLPassAccess{}, MTLPassHold(&s, [](void* held) {
                       Seen& of = *static_cast<Seen*>(held);
                       of.ranAtRelease = of.ran.load();
                       ++of.released;
                     }));
      cb->addCompletedHandler([&s](MTLCommandBuffer&) { s.releasedAtHandler = s.released.load(); });
      cb->commit();
    }
    MTLSetGPUGateClosed(false);
    MTLWaitUntilIdle();
    for (size_t i = 0; i < c.buffers; ++i) {
      const bool ran = !(c.failFirst && i == 0);
      EXPECT_EQ(seen[i].ran.load(), ran ? 1 : 0) << i;
      EXPECT_EQ(seen[i].released.load(), 1) << i;
      EXPECT_EQ(seen[i].ranAtRelease.load(), ran ? 1 : 0) << i;
      EXPECT_EQ(seen[i].releasedAtHandler.load(), 1) << i;
    }
  }
}

TEST_F(ExecutionTest, DebugGroupsAndLabelsAreKept) {
  auto cb = queue->commandBuffer();
  cb->setLabel("frame");
  cb->pushDebugGroup("stage flush");
  auto blit = cb->blitCommandEncoder();
  blit->setLabel("copy");
  blit->pushDebugGroup("apply tile 1,2");
  blit->popDebugGroup();
  blit->endEncoding();
  cb->popDebugGroup();
  EXPECT_EQ(cb->label(), "frame");
  EXPECT_EQ(cb->debugGroups(), std::vector<std::string>{"stage flush"});
  EXPECT_EQ(blit->debugGroups(), std::vector<std::string>{"apply tile 1,2"});
  cb->commit();
  cb->waitUntilCompleted();
  EXPECT_TRUE(cb->error().description.empty());
}

// Encoders keep their group names in room of their own and spill past it:
// each encoder must list exactly its own groups (names longer and shorter
// than those before, empty, given either way, more than the room holds),
// and one still held must keep its list.
TEST_F(ExecutionTest, EachEncoderListsItsOwnDebugGroups) {
  const std::string longName(100, 'x');
  const std::vector<std::vector<std::string>> encoders = {
      {longName, "a tile name longer than fifteen", ""},
      {"short"},
      {},
      {"another name longer than fifteen", longName + "y", "z"},
  };
  auto cb = queue->commandBuffer();
  std::vector<std::shared_ptr<MTLBlitCommandEncoder>> held;
  for (int round = 0; round < 2; ++round) {
    for (size_t i = 0; i < encoders.size(); ++i) {
      auto blit = cb->blitCommandEncoder();
      for (size_t g = 0; g < encoders[i].size(); ++g) {
        if ((g + i + static_cast<size_t>(round)) % 2) {
          blit->pushDebugGroup(encoders[i][g]);
        } else {
          blit->pushDebugGroup(encoders[i][g].c_str());
        }
        blit->popDebugGroup();
      }
      blit->endEncoding();
      EXPECT_EQ(blit->debugGroups(), encoders[i]) << round << ", " << i;
      if (i == 0) held.push_back(blit);
    }
  }
  for (const auto& blit : held) EXPECT_EQ(blit->debugGroups(), encoders[0]);
  cb->commit();
  cb->waitUntilCompleted();
}

TEST_F(ExecutionTest, PresentedDrawableIsRecordedAtCompletion) {
  auto layer = std::make_shared<CAMetalLayer>();
  layer->setDrawableSize(8, 4);
  auto drawable = layer->nextDrawable();
  ASSERT_TRUE(drawable);
  EXPECT_EQ(drawable->texture()->pixelFormat(), MTLPixelFormatBGRA8Unorm);
  MTLSetGPUGateClosed(true);
  auto cb = queue->commandBuffer();
  MTLRenderPassDescriptor d;
  d.colorAttachments[0].texture = drawable->texture();
  d.colorAttachments[0].loadAction = MTLLoadActionClear;
  d.colorAttachments[0].clearColor = {0, 1, 0, 1};
  cb->renderCommandEncoderWithDescriptor(d)->endEncoding();
  cb->presentDrawable(drawable);
  cb->commit();
  EXPECT_EQ(layer->presentedCount(), 0u);
  MTLSetGPUGateClosed(false);
  cb->waitUntilCompleted();
  EXPECT_EQ(layer->presentedCount(), 1u);
  EXPECT_EQ(layer->lastPresentedTexture(), drawable->texture());
  EXPECT_NE(layer->nextDrawable()->texture(), drawable->texture());
}

// Free drawables come round in turn, the one handed out longest ago first:
// with the screen holding the last frame's and another let go, none is left
// out for long (a compositor copies a drawable what changed since it last
// had it, and the whole canvas once it is older than the changes kept).
TEST_F(ExecutionTest, FreeDrawablesComeRoundInTurn) {
  auto layer = std::make_shared<CAMetalLayer>();
  layer->setDrawableSize(8, 4);
  const MTLRegion all = MTLRegionMake2D(0, 0, 8, 4);
  // Two frames in flight at once: the pool grows to three textures.
  auto first = layer->nextDrawable(), second = layer->nextDrawable(), third = layer->nextDrawable();
  layer->didPresent(third->texture(), all);
  first.reset(), second.reset(), third.reset();
  std::map<const MTLTexture*, int> handedOut;
  for (int f = 0; f < 12; ++f) {
    auto drawable = layer->nextDrawable();
    const MTLTexture* texture = drawable->texture().get();
    const auto last = handedOut.find(texture);
    if (last != handedOut.end()) {
      EXPECT_LE(f - last->second, int(CAMetalLayer::kMaximumDrawableCount)) << f;
    }
    handedOut[texture] = f;
    layer->didPresent(drawable->texture(), all);  // the screen holds it until the next
  }
  EXPECT_EQ(handedOut.size(), CAMetalLayer::kMaximumDrawableCount);
}

}  // namespace
