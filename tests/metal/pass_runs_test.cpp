// Passes of one command buffer that touch disjoint memory run side by side;
// a pass that reads or writes what an earlier one of the run writes (or
// writes what it reads) starts a new run, and so does compute work. Between
// compute passes, chains of passes with no hazard between them run side by
// side as well.
#include <vector>

#include "platform/metal/metal_chain_graph.h"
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

// Chains of consecutive groups, which may start in waves: every chain of a
// wave may start once the waves before it are done, and no sooner.
TEST(PassRuns, LaterChainsWaitOnlyForEarlierChainsOverTheirMemory) {
  struct Chain {
    std::vector<const void*> reads, writes;
  };
  struct Case {
    const char* what;
    std::vector<Chain> chains;
    std::vector<std::vector<size_t>> waves;
  };
  std::vector<Chain> manyReaders(70, Chain{{&A}, {&B}});
  for (Chain& c : manyReaders) c.writes = {};
  manyReaders.push_back(Chain{{}, {&A}});
  std::vector<size_t> readers(70);
  for (size_t i = 0; i < readers.size(); ++i) readers[i] = i;
  const std::vector<Case> cases = {
      {"other memory", {{{&D}, {&A}}, {{&D}, {&B}}}, {{0, 1}}},
      {"read after write", {{{}, {&A}}, {{&A}, {&B}}}, {{0}, {1}}},
      {"write after read", {{{&A}, {&B}}, {{}, {&A}}}, {{0}, {1}}},
      {"write after write", {{{}, {&A}}, {{}, {&A}}}, {{0}, {1}}},
      {"readers side by side, then the next writer",
       {{{}, {&A}}, {{&A}, {&B}}, {{&A}, {&C}}, {{}, {&A}}},
       {{0}, {1, 2}, {3}}},
      {"a later chain over other memory starts at once", {{{}, {&A}}, {{&A}, {&A}}, {{}, {&B}}}, {{0, 2}, {1}}},
      {"through a chain between", {{{}, {&A}}, {{&A}, {&B}}, {{&B}, {&C}}, {{}, {&D}}}, {{0, 3}, {1}, {2}}},
      {"a writer after many readers waits for every one", manyReaders, {readers, {70}}},
  };
  for (const Case& c : cases) {
    MTLChainGraph graph;
    for (const Chain& chain : c.chains) graph.add(chain.reads, chain.writes);
    std::vector<std::vector<size_t>> waves;
    for (size_t id; graph.take(id);) {
      waves.emplace_back(1, id);
      while (graph.take(id)) waves.back().push_back(id);
      for (size_t done : waves.back()) graph.finish(done);
    }
    EXPECT_EQ(waves, c.waves) << c.what;
    EXPECT_EQ(graph.unfinished(), 0u) << c.what;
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

// Command buffers queued while the GPU thread may start none, over four
// cells: each clears its cell's texture, copies it into a texture of its
// own and halves the cell, so groups of them split into a chain a cell,
// and each group's chains wait for the last group's over the same cell. A
// compute pass in the third group stops the chains joining; those after
// it start again. At any worker count every texture ends as in order, each
// command buffer's handler sees its own copy done, and the handlers run in
// commit order.
TEST_F(PassRunsTest, GroupsOfChainsOverlapWithinEachCellsCommitOrder) {
  // Each command buffer's work too large for a waiting thread to take it.
  constexpr size_t kBuffers = 100, kCells = 4, kW = 192, kH = 128;
  auto copyPipe = makePipeline("t_tex_fs", MTLPixelFormatBGRA8Unorm, -1);
  auto halvePipe = makePipeline("t_halve_fs", MTLPixelFormatBGRA8Unorm, -1);
  auto countPipe = device->newComputePipelineStateWithFunction(library->newFunctionWithName("t_count"), nullptr);
  MTLSamplerDescriptor sd;
  auto sampler = device->newSamplerStateWithDescriptor(sd);
  auto target = [](std::shared_ptr<MTLTexture> t, MTLLoadAction load, double v) {
    MTLRenderPassDescriptor d;
    d.colorAttachments[0].texture = std::move(t);
    d.colorAttachments[0].loadAction = load;
    d.colorAttachments[0].storeAction = MTLStoreActionStore;
    d.colorAttachments[0].clearColor = {v, 1 - v, v / 2, 1};
    return d;
  };
  const std::vector<TestVertex> whole = quad(0, 0, kW, kH, kW, kH, float4{0, 0, 0, 0});
  auto run = [&](unsigned workers) {
    MTLSetWorkerCount(workers);
    std::vector<std::shared_ptr<MTLTexture>> cells, copies;
    for (size_t c = 0; c < kCells; ++c) cells.push_back(makeTexture(MTLPixelFormatBGRA8Unorm, kW, kH));
    auto counts = device->newBufferWithLength(256 * 4, MTLResourceStorageModeShared);
    std::vector<std::vector<uint8_t>> seen(kBuffers);
    std::vector<size_t> order;
    std::vector<std::shared_ptr<MTLCommandBuffer>> cbs;
    for (size_t i = 0; i < kBuffers; ++i) {
      auto& cell = cells[i % kCells];
      copies.push_back(makeTexture(MTLPixelFormatBGRA8Unorm, kW, kH));
      auto cb = cbs.emplace_back(queue->commandBuffer());
      cb->renderCommandEncoderWithDescriptor(target(cell, MTLLoadActionClear, double(i) / kBuffers))->endEncoding();
      auto e = cb->renderCommandEncoderWithDescriptor(target(copies.back(), MTLLoadActionDontCare, 0));
      e->setRenderPipelineState(copyPipe);
      e->setFragmentTexture(cell, 0);
      e->setFragmentSamplerState(sampler, 0);
      drawVertices(*e, whole);
      e->endEncoding();
      e = cb->renderCommandEncoderWithDescriptor(target(cell, MTLLoadActionLoad, 0));
      e->setRenderPipelineState(halvePipe);
      drawVertices(*e, whole);
      e->endEncoding();
      if (i == 70) {
        auto k = cb->computeCommandEncoder();
        k->setComputePipelineState(countPipe);
        k->setBuffer(counts, 0, 0);
        k->dispatchThreadgroups(MTLSizeMake(1, 1, 1), MTLSizeMake(256, 1, 1));
        k->endEncoding();
      }
      cb->addCompletedHandler([&seen, &order, &copies, this, i](MTLCommandBuffer&) {
        seen[i] = bytes(*copies[i]);
        order.push_back(i);
      });
    }
    MTLSetSynchronousExecution(false);
    MTLSetGPUGateClosed(true);
    for (auto& cb : cbs) cb->commit();
    MTLSetGPUGateClosed(false);
    MTLWaitUntilIdle();
    MTLSetSynchronousExecution(true);
    for (auto& cb : cbs) EXPECT_EQ(cb->status(), MTLCommandBufferStatusCompleted);
    std::vector<size_t> inOrder(kBuffers);
    for (size_t i = 0; i < kBuffers; ++i) inOrder[i] = i;
    EXPECT_EQ(order, inOrder);
    EXPECT_EQ(static_cast<const uint32_t*>(counts->contents())[255], 1u);
    for (size_t i = 0; i < kBuffers; ++i) EXPECT_TRUE(seen[i] == bytes(*copies[i])) << i;
    for (auto& c : cells) seen.push_back(bytes(*c));
    return seen;
  };
  const std::vector<std::vector<uint8_t>> one = run(1);
  // The last command buffer's copy: its clear, before it halved the cell.
  const uint8_t last[4] = {126, 3, 252, 255};
  for (size_t p = 0; p < kW * kH * 4; p += 4 * 97)
    for (size_t c = 0; c < 4; ++c) ASSERT_NEAR(one[kBuffers - 1][p + c], last[c], 1) << p;
  // The first texture that differs from the one-worker run (none: their count).
  auto differs = [&one](const std::vector<std::vector<uint8_t>>& other) {
    size_t i = 0;
    while (i < one.size() && other[i] == one[i]) ++i;
    return i;
  };
  EXPECT_EQ(differs(run(8)), one.size());
  EXPECT_EQ(differs(run(3)), one.size());
}

}  // namespace
