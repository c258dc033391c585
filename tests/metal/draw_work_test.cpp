// What a render pass says it will shade (MTLCommandBuffer::passWork): never
// fewer pixels than its draws shade, and for small draws about their own
// extent rather than their whole scissor, so that passes doing little run
// without waking workers.
#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/metal/MTLLibrary.h"
#include "tests/metal/metal_fixture.h"

namespace draw_work {
namespace {

constexpr int kSide = 64;

// Boxes in target pixels, one per instance, from buffer 1; corners 0 to 3
// are top left, top right, bottom left, bottom right.
struct Box {
  float x, y, w, h;
};

float4 corner(const Box& b, uint32_t id) {
  const float x = b.x + ((id & 1) ? b.w : 0), y = b.y + ((id & 2) ? b.h : 0);
  return float4{2 * x / kSide - 1, 1 - 2 * y / kSide, 0, 1};
}

// Runs of the vertex stage, both forms.
std::atomic<size_t> s_vertexRuns{0};

void boxVertex(const MTLVertexIn& in, MTLVertexOut& out) {
  s_vertexRuns.fetch_add(1, std::memory_order_relaxed);
  out.position = corner(in.args->buffer<Box>(1)[in.instanceID], in.vertexID);
}

void boxQuad(const MTLVertexIn& in, MTLVertexOut* corners) {
  s_vertexRuns.fetch_add(1, std::memory_order_relaxed);
  for (uint32_t k = 0; k < 4; ++k) corners[k].position = corner(in.args->buffer<Box>(1)[in.instanceID], k);
}

// Adds one to the alpha byte of every pixel it shades (with additive blending).
void countFragment(MTLFragmentSpan& s) {
  for (int i = 0; i < s.count; ++i) s.color[i] = float4{0, 0, 0, 1.0f / 255};
}

void registerShaders() {
  for (bool quad : {false, true}) {
    MTLFunctionDefinition vs;
    vs.name = quad ? "t_box_quad_vs" : "t_box_vs";
    vs.type = MTLFunctionTypeVertex;
    vs.makeVertex = [](const MTLFunctionConstantValues&) { return MTLVertexFunction(&boxVertex); };
    if (quad) vs.makeQuadVertex = [](const MTLFunctionConstantValues&) { return &boxQuad; };
    MTLRegisterFunction(vs);
  }
  MTLRegisterFragmentFunction("t_count_fs", 0, countFragment, false);
}

class DrawWorkTest : public MetalTest {
 protected:
  // Boxes are found only where passes can be shared between workers.
  void SetUp() override {
    MetalTest::SetUp();
    MTLSetWorkerCount(4);
  }
  std::shared_ptr<MTLRenderPipelineState> pipeline(const char* vs) {
    registerShaders();
    return makePipeline("t_count_fs", MTLPixelFormatRGBA8Unorm, 0, 1, MTLColorWriteMaskAll,
                        MTLPixelFormatInvalid, vs);
  }
  // A pass onto a fresh target that keeps what it held, the pipeline set.
  struct Pass {
    std::shared_ptr<MTLTexture> target;
    std::shared_ptr<MTLCommandBuffer> cb;
    std::shared_ptr<MTLRenderCommandEncoder> enc;
  };
  Pass beginPass(const std::shared_ptr<MTLRenderPipelineState>& pipe) {
    Pass p;
    p.target = makeTexture(MTLPixelFormatRGBA8Unorm, kSide, kSide);
    MTLRenderPassDescriptor d;
    d.colorAttachments[0].texture = p.target;
    d.colorAttachments[0].loadAction = MTLLoadActionLoad;
    p.cb = queue->commandBuffer();
    p.enc = p.cb->renderCommandEncoderWithDescriptor(d);
    p.enc->setRenderPipelineState(pipe);
    return p;
  }
};

struct Case {
  const char* what;
  std::vector<Box> boxes;  // one instance each
  MTLScissorRect scissor;
  size_t most;  // the bound may be at most this per triangle pair (the boxes a pixel wider each way)
};

TEST_F(DrawWorkTest, BoundHoldsEveryShadedPixelAndLittleMore) {
  const MTLScissorRect all{0, 0, kSide, kSide};
  const std::vector<Case> cases = {
      {"small box", {{20, 20, 8, 8}}, all, 12 * 12},
      {"box off the corner", {{-10, -10, 16, 16}, {58, 60, 30, 30}}, all, 8 * 8 + 7 * 5},
      {"a dot, then a large box", {{30, 30, 1, 1}, {0, 0, 40, 40}}, all, 3 * 3 + 41 * 41},
      {"box beside the target", {{100, 10, 8, 8}}, all, 0},
      {"overlapping boxes", {{10, 10, 20, 20}, {15, 15, 20, 20}, {12.5f, 3.25f, 9.5f, 40.75f}}, all,
       2 * 24 * 24 + 13 * 44},
      {"scissored", {{10, 10, 20, 20}}, {16, 8, 8, 40}, 8 * 22},
      {"target sized", {{0, 0, kSide, kSide}}, all, kSide * kSide},
      {"far beyond", {{-1e30f, -1e30f, 2e30f, 2e30f}}, all, kSide * kSide},
      {"not a number", {{NAN, 4, 8, 8}}, all, kSide * kSide},
  };
  const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
  auto indexBuffer = device->newBufferWithBytes(indices, sizeof indices, MTLResourceStorageModeShared);
  for (const char* vs : {"t_box_vs", "t_box_quad_vs"}) {
    auto pipe = pipeline(vs);
    for (bool inBuffer : {false, true}) {
      for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " " + vs + (inBuffer ? " buffer" : " bytes"));
        auto [target, cb, enc] = beginPass(pipe);
        enc->setScissorRect(c.scissor);
        const size_t length = c.boxes.size() * sizeof(Box);
        if (inBuffer) {
          enc->setVertexBuffer(device->newBufferWithBytes(c.boxes.data(), length, MTLResourceStorageModeShared), 0, 1);
        } else {
          enc->setVertexBytes(c.boxes.data(), length, 1);
        }
        enc->drawIndexedPrimitives(MTLPrimitiveTypeTriangle, 6, MTLIndexTypeUInt16, indexBuffer, 0, c.boxes.size());
        enc->endEncoding();
        const size_t work = cb->passWork();
        cb->commit();
        cb->waitUntilCompleted();
        size_t shaded = 0;
        const std::vector<uint8_t> px = bytes(*target);
        for (size_t i = 3; i < px.size(); i += 4) shaded += px[i];
        EXPECT_GE(work, shaded);
        // Without the quad form each of a box's two triangles counts its box.
        EXPECT_LE(work, (std::strcmp(vs, "t_box_vs") == 0 ? 2 : 1) * c.most);
      }
    }
  }
}

// Draws whose vertex stage reads memory the GPU may write (a private
// buffer) keep the bound of their whole scissor per primitive.
TEST_F(DrawWorkTest, PrivateVertexMemoryCountsTheWholeScissor) {
  auto pipe = pipeline("t_box_vs");
  auto [target, cb, enc] = beginPass(pipe);
  enc->setVertexBuffer(device->newBufferWithLength(sizeof(Box), MTLResourceStorageModePrivate), 0, 1);
  enc->drawPrimitives(MTLPrimitiveTypeTriangle, 0, 6);
  enc->endEncoding();
  EXPECT_EQ(cb->passWork(), size_t{2} * kSide * kSide);
  cb->commit();
  cb->waitUntilCompleted();
}

// A command buffer whose committer declared small work runs on one thread
// and never asks its passes for theirs: their vertex stage runs only to
// draw (as with one worker, where no pass's work is looked for). Otherwise
// the work is found at commit (undeclared) or before the passes run
// (declared, but large enough to share). Every way shades each box once.
// After commit passWork() reads nothing of the passes, which have let go
// of their records by then (queued rows).
TEST_F(DrawWorkTest, PassesAreMeasuredOnlyWhereTheExecutorAsks) {
  struct Row {
    const char* what;
    bool synchronous;
    size_t expected;
    bool measured;
  };
  const Row rows[] = {
      {"one worker", true, 0, false},
      {"undeclared", true, 0, true},
      {"declared small", true, 64, false},
      {"declared large", true, 1u << 24, true},
      {"undeclared, queued", false, 0, true},
      {"declared small, queued", false, 64, false},
  };
  const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
  auto indexBuffer = device->newBufferWithBytes(indices, sizeof indices, MTLResourceStorageModeShared);
  for (const char* vs : {"t_box_vs", "t_box_quad_vs"}) {
    auto pipe = pipeline(vs);
    size_t drawRuns = 0, measureRuns = 0;
    for (size_t k = 0; k < std::size(rows); ++k) {
      const Row& row = rows[k];
      SCOPED_TRACE(std::string(row.what) + " " + vs);
      MTLSetWorkerCount(k == 0 ? 1 : 4);
      MTLSetSynchronousExecution(row.synchronous);
      // Boxes moved from row to row, so that no draw's set-up is the last
      // one's, kept (its vertex stage would not run again).
      const float by = float(k);
      const std::vector<Box> boxes = {{4 + by, 4, 8, 8}, {30, 20 + by, 16, 4}, {40 + by, 40 + by, 12, 12}};
      auto [target, cb, enc] = beginPass(pipe);
      enc->setVertexBuffer(
          device->newBufferWithBytes(boxes.data(), boxes.size() * sizeof(Box), MTLResourceStorageModeShared), 0, 1);
      enc->drawIndexedPrimitives(MTLPrimitiveTypeTriangle, 6, MTLIndexTypeUInt16, indexBuffer, 0, boxes.size());
      enc->endEncoding();
      enc.reset();
      s_vertexRuns = 0;
      const size_t work = cb->passWork();
      if (k == 1) measureRuns = s_vertexRuns;
      cb->setExpectedWork(row.expected);
      s_vertexRuns = 0;
      cb->commit();
      cb->waitUntilCompleted();
      if (k == 0) drawRuns = s_vertexRuns;
      if (k > 0) {
        EXPECT_GT(measureRuns, size_t{0});
      }
      EXPECT_EQ(s_vertexRuns.load(), drawRuns + (row.measured ? measureRuns : 0));
      EXPECT_EQ(cb->passWork(), row.expected ? SIZE_MAX : work);
      size_t shaded = 0;
      const std::vector<uint8_t> px = bytes(*target);
      for (size_t i = 3; i < px.size(); i += 4) shaded += px[i];
      EXPECT_EQ(shaded, size_t{8 * 8 + 16 * 4 + 12 * 12});
    }
  }
}

// A draw whose encoder declared its work counts what was declared (never
// more than its whole scissor per primitive) and runs no vertex stage for
// it; the declaration goes with the next draw call alone (one that draws
// nothing takes it too), so a draw after it is measured as any other.
TEST_F(DrawWorkTest, DeclaredWorkStandsForTheNextDrawAlone) {
  struct Row {
    const char* what;
    size_t first, second;  // declared before each draw (SIZE_MAX: none)
    bool emptyFirst;       // a draw of no instances right after the first declaration
  };
  const Row rows[] = {
      {"neither", SIZE_MAX, SIZE_MAX, false},
      {"first", 100, SIZE_MAX, false},
      {"second", SIZE_MAX, 7, false},
      {"both", 100, 7, false},
      {"more than the scissor", size_t{1} << 40, SIZE_MAX, false},
      {"taken by an empty draw", 100, SIZE_MAX, true},
  };
  const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
  auto indexBuffer = device->newBufferWithBytes(indices, sizeof indices, MTLResourceStorageModeShared);
  const Box boxes[2] = {{4, 4, 8, 8}, {30, 20, 16, 4}};
  auto pipe = pipeline("t_box_quad_vs");
  // Each draw's own bound, as found from its vertex stage.
  auto passWork = [&](const Row& row) {
    auto [target, cb, enc] = beginPass(pipe);
    for (int k = 0; k < 2; ++k) {
      const size_t declared = k == 0 ? row.first : row.second;
      if (declared != SIZE_MAX) enc->setNextDrawWork(declared);
      if (k == 0 && row.emptyFirst) {
        enc->drawIndexedPrimitives(MTLPrimitiveTypeTriangle, 6, MTLIndexTypeUInt16, indexBuffer, 0, 0);
      }
      enc->setVertexBytes(&boxes[k], sizeof(Box), 1);
      enc->drawIndexedPrimitives(MTLPrimitiveTypeTriangle, 6, MTLIndexTypeUInt16, indexBuffer, 0, 1);
    }
    enc->endEncoding();
    s_vertexRuns = 0;
    const size_t work = cb->passWork();
    const size_t runs = s_vertexRuns;
    cb->commit();
    cb->waitUntilCompleted();
    return std::pair{work, runs};
  };
  const auto [measured, measureRuns] = passWork(rows[0]);
  // Each box a pixel wider each way, at most.
  ASSERT_GT(measured, size_t{8 * 8 + 16 * 4});
  ASSERT_LE(measured, size_t{12 * 12 + 20 * 8});
  ASSERT_EQ(measureRuns, size_t{2});
  const size_t first = passWork(Row{"", SIZE_MAX, 0, false}).first;
  const size_t whole = size_t{2} * kSide * kSide;  // two triangles over the whole target
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const bool firstDeclared = row.first != SIZE_MAX && !row.emptyFirst;
    const size_t expect = (firstDeclared ? std::min(row.first, whole) : first) +
                          (row.second != SIZE_MAX ? row.second : measured - first);
    const auto [work, runs] = passWork(row);
    EXPECT_EQ(work, expect);
    EXPECT_EQ(runs, size_t(firstDeclared ? 0 : 1) + size_t(row.second != SIZE_MAX ? 0 : 1));
  }
}

}  // namespace
}  // namespace draw_work
