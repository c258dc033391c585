// Passes of one command buffer that touch disjoint memory run side by side;
// a pass that reads or writes what an earlier one of the run writes (or
// writes what it reads) starts a new run, and so does compute work. Between
// compute passes, chains of passes with no hazard between them run side by
// side as well.
#include <vector>

#include "platform/metal/metal_internal.h"
#include "tests/metal/metal_fixture.h"

namespace {

int A, B, C, D;

MTLPassAccess pass(std::vector<const void*> reads, std::vector<const void*> writes) {
  MTLPassAccess a;
  a.alone = false;
  a.reads = std::move(reads);
  a.writes = std::move(writes);
  return a;
}

MTLPassAccess compute() { return MTLPassAccess{}; }

TEST(PassRuns, SplitAtEveryHazard) {
  struct Case {
    const char* what;
    std::vector<MTLPassAccess> passes;
    std::vector<size_t> runs;
  };
  const std::vector<Case> cases = {
      {"disjoint targets", {pass({}, {&A}), pass({&D}, {&B}), pass({&D}, {&C})}, {3}},
      {"read after write", {pass({}, {&A}), pass({&A}, {&B})}, {1, 1}},
      {"write after read", {pass({&A}, {&B}), pass({}, {&A})}, {1, 1}},
      {"write after write", {pass({}, {&A}), pass({}, {&A})}, {1, 1}},
      {"later pass of a run",
       {pass({}, {&A}), pass({}, {&B}), pass({&B}, {&C}), pass({}, {&D})},
       {2, 2}},
      {"compute alone", {pass({}, {&A}), compute(), pass({}, {&B}), pass({}, {&C})}, {1, 1, 2}},
      {"compute after compute", {compute(), compute()}, {1, 1}},
      {"nothing", {}, {}},
  };
  for (const Case& c : cases) {
    std::vector<const MTLPassAccess*> ptrs;
    for (const MTLPassAccess& a : c.passes) ptrs.push_back(&a);
    EXPECT_EQ(MTLIndependentRuns(ptrs), c.runs) << c.what;
  }
}

// Passes none of which must run alone, grouped into chains that may run side
// by side: a pass joins every chain it conflicts with.
TEST(PassRuns, ChainsJoinAtEveryHazard) {
  struct Case {
    const char* what;
    std::vector<MTLPassAccess> passes;
    std::vector<std::vector<size_t>> chains;
  };
  const std::vector<Case> cases = {
      {"two targets interleaved",
       {pass({&D}, {&A}), pass({&D}, {&B}), pass({&D}, {&A}), pass({&D}, {&B})},
       {{0, 2}, {1, 3}}},
      {"read after write", {pass({}, {&A}), pass({}, {&B}), pass({&A}, {&C})}, {{0, 2}, {1}}},
      {"write after reads", {pass({&A}, {&B}), pass({&A}, {&C}), pass({}, {&A})}, {{0, 1, 2}}},
      {"every reader joins the writer",
       {pass({}, {&A}), pass({&A}, {&B}), pass({&A}, {&C}), pass({}, {&D})},
       {{0, 1, 2}, {3}}},
      {"a pass over two chains joins them",
       {pass({}, {&A}), pass({}, {&B}), pass({&A}, {&B}), pass({}, {&C})},
       {{0, 1, 2}, {3}}},
      {"nothing", {}, {}},
  };
  for (const Case& c : cases) {
    std::vector<const MTLPassAccess*> ptrs;
    for (const MTLPassAccess& a : c.passes) ptrs.push_back(&a);
    EXPECT_EQ(MTLIndependentChains(ptrs), c.chains) << c.what;
  }
}

class PassRunsTest : public MetalTest {};

TEST_F(PassRunsTest, TexturesOverOneBufferShareTheirMemory) {
  auto buffer = device->newBufferWithLength(64 * 64 * 4, 0);
  MTLTextureDescriptor d = MTLTextureDescriptor::texture2DDescriptorWithPixelFormat(
      MTLPixelFormatBGRA8Unorm, 32, 32, false);
  auto first = buffer->newTextureWithDescriptor(d, 0, 128);
  auto second = buffer->newTextureWithDescriptor(d, 4096, 128);
  EXPECT_EQ(MTLMemoryOf(first.get()), MTLMemoryOf(second.get()));
  auto own = makeTexture(MTLPixelFormatBGRA8Unorm, 32, 32);
  EXPECT_NE(MTLMemoryOf(own.get()), MTLMemoryOf(first.get()));
}

// Independent clears, then a chain (clear A, copy A to B, sample B into C,
// halve C in place) interleaved with them, in one command buffer: every
// pass sees what the passes before it wrote, at any worker count. The same
// with each pass in a command buffer of its own, all queued before any
// runs (queued command buffers run their passes as one list).
TEST_F(PassRunsTest, ChainedPassesSeeEarlierResults) {
  MTLSamplerDescriptor sd;
  auto sampler = device->newSamplerStateWithDescriptor(sd);
  auto copyPipe = makePipeline("t_tex_fs", MTLPixelFormatBGRA8Unorm, -1);
  auto halvePipe = makePipeline("t_halve_fs", MTLPixelFormatBGRA8Unorm, -1);
  auto clear = [](std::shared_ptr<MTLTexture> t, double v) {
    MTLRenderPassDescriptor d;
    d.colorAttachments[0].texture = std::move(t);
    d.colorAttachments[0].loadAction = MTLLoadActionClear;
    d.colorAttachments[0].storeAction = MTLStoreActionStore;
    d.colorAttachments[0].clearColor = {v, v / 2, 0, 1};
    return d;
  };
  // `alone`: the command buffer says its work is too small to share.
  // `queued`: each pass in a command buffer of its own, all committed
  // while the GPU thread may start none, on textures large enough that
  // the passes are shared out.
  auto run = [&](unsigned workers, bool alone = false, bool queued = false) {
    MTLSetWorkerCount(workers);
    const size_t w = queued ? 160 : 48, h = queued ? 128 : 40;
    const float fw = float(w), fh = float(h);
    std::vector<std::shared_ptr<MTLTexture>> others;
    auto a = makeTexture(MTLPixelFormatBGRA8Unorm, w, h), b = makeTexture(MTLPixelFormatBGRA8Unorm, w, h);
    auto c = makeTexture(MTLPixelFormatBGRA8Unorm, w, h);
    std::vector<std::shared_ptr<MTLCommandBuffer>> cbs{queue->commandBuffer()};
    auto cb = [&] {
      if (queued) cbs.push_back(queue->commandBuffer());
      return cbs.back();
    };
    auto other = [&] {
      others.push_back(makeTexture(MTLPixelFormatBGRA8Unorm, w, h));
      cb()->renderCommandEncoderWithDescriptor(clear(others.back(), 0.1 * others.size()))->endEncoding();
    };
    for (int i = 0; i < 4; ++i) other();
    cb()->renderCommandEncoderWithDescriptor(clear(a, 0.8))->endEncoding();
    other();
    auto blit = cb()->blitCommandEncoder();
    blit->copyFromTexture(a, b);
    blit->endEncoding();
    other();
    MTLRenderPassDescriptor toC = clear(c, 0);
    auto e = cb()->renderCommandEncoderWithDescriptor(toC);
    e->setRenderPipelineState(copyPipe);
    e->setFragmentTexture(b, 0);
    e->setFragmentSamplerState(sampler, 0);
    drawVertices(*e, quad(0, 0, fw, fh, fw, fh, float4{0, 0, 0, 0}));
    e->endEncoding();
    other();
    toC.colorAttachments[0].loadAction = MTLLoadActionLoad;
    e = cb()->renderCommandEncoderWithDescriptor(toC);
    e->setRenderPipelineState(halvePipe);
    drawVertices(*e, quad(0, 0, fw, fh, fw, fh, float4{0, 0, 0, 0}));
    e->endEncoding();
    if (alone) cbs.back()->setExpectedWork(1);
    MTLSetSynchronousExecution(!queued);
    MTLSetGPUGateClosed(true);
    for (auto& one : cbs) one->commit();
    MTLSetGPUGateClosed(false);
    MTLWaitUntilIdle();
    MTLSetSynchronousExecution(true);
    for (auto& one : cbs) EXPECT_EQ(one->status(), MTLCommandBufferStatusCompleted);
    std::vector<uint8_t> all = bytes(*c);
    for (auto& t : others) {
      std::vector<uint8_t> o = bytes(*t);
      all.insert(all.end(), o.begin(), o.end());
    }
    return all;
  };
  // C: the clear of A (B 0, G 0.4, R 0.8, A 1 in BGRA bytes), halved.
  const uint8_t expected[4] = {0, 51, 102, 128};
  for (bool queued : {false, true}) {
    SCOPED_TRACE(queued ? "queued" : "one command buffer");
    std::vector<uint8_t> one = run(1, false, queued);
    const size_t pixels = queued ? 160 * 128 : 48 * 40;
    for (size_t i = 0; i < pixels * 4; ++i) ASSERT_NEAR(one[i], expected[i % 4], 1) << i;
    EXPECT_EQ(run(8, false, queued), one);
    EXPECT_EQ(run(3, false, queued), one);
    EXPECT_EQ(run(8, true, queued), one);
  }
}

}  // namespace
