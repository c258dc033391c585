// What recorded passes touch, and the runs of consecutive passes that may
// execute side by side (see MTLPassAccess).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <numeric>
#include <unordered_map>
#include <unordered_set>

#include "platform/metal/MTLCommandBuffer.h"
#include "platform/metal/MTLLibrary.h"
#include "platform/metal/metal_execution.h"
#include "platform/metal/metal_internal.h"

const void* MTLMemoryOf(const MTLTexture* texture) {
  if (texture->buffer()) return texture->buffer().get();
  return texture;
}

namespace {

void addReads(MTLPassAccess& a, const MTLStageBindings* b) {
  if (!b) return;
  for (int i = 0; i < b->bufferEnd; ++i)
    if (b->buffers[i].buffer) a.reads.push_back(b->buffers[i].buffer.get());
  for (int i = 0; i < b->textureEnd; ++i)
    if (b->textures[i]) a.reads.push_back(MTLMemoryOf(b->textures[i].get()));
}

size_t saturatingAdd(size_t a, size_t b) { return a > SIZE_MAX - b ? SIZE_MAX : a + b; }

size_t saturatingMul(size_t a, size_t b) { return b != 0 && a > SIZE_MAX / b ? SIZE_MAX : a * b; }

// Window boxes of a draw's primitives, each clipped to the scissor, summed.
class DrawExtent {
 public:
  DrawExtent(const MTLRenderPassRecord& pass, const MTLDrawRecord& r) : r_(r), args_(argumentsOf(pass, r)) {
    const MTLScissorRect& s = r.scissor;
    sx0_ = double(s.x), sy0_ = double(s.y), sx1_ = sx0_ + double(s.width), sy1_ = sy0_ + double(s.height);
    scissor_ = saturatingMul(s.width, s.height);
  }

  // Whether the boxes can be found here: the vertex stage reads only bytes
  // the CPU wrote (inline bytes, shared buffers; no textures, no vertex
  // descriptor) and runs few enough times to cost nothing beside the draw.
  bool known() {
    const MTLRenderPipelineDescriptor& d = r_.pipeline->descriptor();
    if (!d.vertexFunction || d.vertexDescriptor || !r_.vertex || r_.vertex->textureEnd != 0) return false;
    if (r_.type != MTLPrimitiveTypeTriangle && r_.type != MTLPrimitiveTypeTriangleStrip) return false;
    for (int i = 0; i < r_.vertex->bufferEnd; ++i) {
      const MTLBuffer* b = r_.vertex->buffers[i].buffer.get();
      if (b && b->storageMode() != MTLStorageModeShared) return false;
    }
    if (r_.indexBuffer && r_.indexBuffer->storageMode() != MTLStorageModeShared) return false;
    quad_ = quadForm();
    const size_t perInstance = quad_ ? 1 : r_.count;
    return r_.instances <= kMaxRuns && perInstance * r_.instances <= kMaxRuns;
  }

  size_t work() const {
    size_t work = 0;
    for (size_t k = 0; k < r_.instances; ++k) work = saturatingAdd(work, instanceWork(k));
    return work;
  }

 private:
  static constexpr size_t kMaxRuns = 4096;

  // An instanced quad whose vertex function has a quad form: its six
  // indices name corners 0 to 3 (as the executor's quad path takes them).
  bool quadForm() const {
    if (!r_.pipeline->quadVertexFunction() || r_.type != MTLPrimitiveTypeTriangle || r_.count != 6 ||
        !r_.indexBuffer)
      return false;
    uint32_t seen = 0;
    for (size_t i = 0; i < 6; ++i) {
      const uint32_t id = indexAt(i);
      if (id > 3) return false;
      seen |= 1u << id;
    }
    return seen == 0xF;
  }

  uint32_t indexAt(size_t i) const { return MTLDrawIndexAt(r_, i); }

  // The vertex stage's arguments, in a table this thread keeps from draw to
  // draw (nothing here runs a draw's extent inside another's).
  static const MTLArguments& argumentsOf(const MTLRenderPassRecord& pass, const MTLDrawRecord& r) {
    thread_local MTLArguments args;
    thread_local MTLArgumentEnds held;
    static const MTLArguments none;
    if (!r.vertex) return none;
    r.vertex->resolveInto(pass.arena.data(), args, held);
    return args;
  }

  // The pixels a box of clip-space corners reaches within the scissor: a
  // pixel more each way than the corners (rounding), the whole scissor
  // for corners behind the eye or not numbers.
  size_t boxWork(const MTLVertexOut* v, int n) const {
    const MTLViewport& vp = r_.viewport;
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (int k = 0; k < n; ++k) {
      const float4& p = v[k].position;
      if (!(p[3] > 0)) return scissor_;
      const double x = vp.originX + (double(p[0]) / p[3] + 1.0) * vp.width * 0.5;
      const double y = vp.originY + (1.0 - double(p[1]) / p[3]) * vp.height * 0.5;
      if (!std::isfinite(x) || !std::isfinite(y)) return scissor_;
      x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
    const double w = std::min(sx1_, std::ceil(x1) + 1) - std::max(sx0_, std::floor(x0) - 1);
    const double h = std::min(sy1_, std::ceil(y1) + 1) - std::max(sy0_, std::floor(y0) - 1);
    return w > 0 && h > 0 ? static_cast<size_t>(w * h) : 0;
  }

  size_t instanceWork(size_t k) const {
    const uint32_t instanceID = static_cast<uint32_t>(k + r_.baseInstance);
    if (quad_) {
      MTLVertexOut corners[4];
      for (MTLVertexOut& c : corners) c.position = float4{0, 0, 0, 1};
      MTLVertexIn in{0, instanceID, &args_, nullptr};
      r_.pipeline->quadVertexFunction()(in, corners);
      return boxWork(corners, 4);
    }
    const MTLVertexFunction& fn = r_.pipeline->descriptor().vertexFunction->vertexFunction();
    auto run = [&](size_t i, MTLVertexOut& out) {
      out.position = float4{0, 0, 0, 1};
      fn(MTLVertexIn{indexAt(i), instanceID, &args_, nullptr}, out);
    };
    size_t work = 0;
    MTLVertexOut v[3];
    const bool strip = r_.type == MTLPrimitiveTypeTriangleStrip;
    for (size_t i = 0; i + 2 < r_.count; i += strip ? 1 : 3) {
      if (strip && i > 0) {
        v[0] = v[1], v[1] = v[2];
        run(i + 2, v[2]);
      } else {
        for (int c = 0; c < 3; ++c) run(i + size_t(c), v[c]);
      }
      work = saturatingAdd(work, boxWork(v, 3));
    }
    return work;
  }

  const MTLDrawRecord& r_;
  const MTLArguments& args_;
  double sx0_, sy0_, sx1_, sy1_;
  size_t scissor_;
  bool quad_ = false;
};

// An upper bound of the pixels a draw shades: what its encoder declared,
// else each primitive's window box within the scissor where the vertex
// stage may run here, else every primitive (every three vertices or fewer,
// of every instance) covering its whole scissor. The boxes cost a vertex
// call per primitive, a large share of a small stamp's set-up: they are
// found only where there are workers to share passes between.
size_t drawWork(const MTLRenderPassRecord& pass, const MTLDrawRecord& r) {
  const size_t primitives = saturatingMul(std::max<size_t>(1, (r.count + 2) / 3), std::max<size_t>(1, r.instances));
  const size_t whole = saturatingMul(saturatingMul(r.scissor.width, r.scissor.height), primitives);
  if (r.work != SIZE_MAX) return std::min(whole, r.work);
  if (!r.pipeline || MTLWorkerCount() < 2) return whole;
  DrawExtent extent(pass, r);
  return extent.known() ? std::min(whole, extent.work()) : whole;
}

// An upper bound of the pixels a render pass clears, shades and resolves.
size_t renderWork(const MTLRenderPassRecord& pass) {
  const MTLRenderPassDescriptor& d = pass.desc;
  const size_t target = saturatingMul(saturatingMul(pass.width, pass.height), std::max<size_t>(1, pass.samples));
  size_t work = 0;
  if (d.colorAttachments[0].texture && d.colorAttachments[0].loadAction == MTLLoadActionClear) work = target;
  if (d.colorAttachments[0].resolveTexture) work = saturatingAdd(work, target);
  if (d.depthAttachment.texture && d.depthAttachment.loadAction == MTLLoadActionClear) work = saturatingAdd(work, target);
  if (d.stencilAttachment.texture && d.stencilAttachment.loadAction == MTLLoadActionClear)
    work = saturatingAdd(work, target);
  for (const MTLDrawRecord& r : pass.draws)
    work = saturatingAdd(work, saturatingMul(drawWork(pass, r), std::max<size_t>(1, pass.samples)));
  return work;
}

}  // namespace

size_t MTLRenderPassWork(const MTLRenderPassRecord& pass) { return renderWork(pass); }

MTLPassAccess MTLRenderPassAccess(const MTLRenderPassRecord& pass) {
  MTLPassAccess a;
  a.alone = false;
  const MTLRenderPassDescriptor& d = pass.desc;
  // Room for every read at once: the list grows once, not entry by entry.
  size_t reads = 0;
  for (const MTLDrawRecord& r : pass.draws) {
    for (const MTLStageBindings* b : {r.vertex.get(), r.fragment.get()})
      if (b) reads += static_cast<size_t>(b->bufferEnd + b->textureEnd);
    reads += r.indexBuffer ? 1 : 0;
  }
  a.reads.reserve(reads);
  a.writes.reserve(4);
  for (const auto* t : {&d.colorAttachments[0].texture, &d.colorAttachments[0].resolveTexture,
                        &d.depthAttachment.texture, &d.stencilAttachment.texture}) {
    if (*t) a.writes.push_back(MTLMemoryOf(t->get()));
  }
  for (const MTLDrawRecord& r : pass.draws) {
    addReads(a, r.vertex.get());
    addReads(a, r.fragment.get());
    if (r.indexBuffer) a.reads.push_back(r.indexBuffer.get());
  }
  return a;
}

std::vector<size_t> MTLIndependentRuns(const std::vector<const MTLPassAccess*>& passes) {
  std::vector<size_t> runs;
  std::unordered_set<const void*> reads, writes;
  bool closed = true;  // the current run takes no further pass
  // Whether pass `a` touches nothing the run writes and writes nothing it touches.
  auto fits = [&](const MTLPassAccess& a) {
    if (closed || a.alone) return false;
    for (const void* w : a.writes)
      if (reads.count(w) || writes.count(w)) return false;
    for (const void* r : a.reads)
      if (writes.count(r)) return false;
    return true;
  };
  for (const MTLPassAccess* a : passes) {
    if (runs.empty() || !fits(*a)) {
      runs.push_back(0);
      reads.clear();
      writes.clear();
    }
    ++runs.back();
    closed = a->alone;
    reads.insert(a->reads.begin(), a->reads.end());
    writes.insert(a->writes.begin(), a->writes.end());
  }
  return runs;
}

namespace {

// Union-find over pass indices.
struct Groups {
  std::vector<size_t> parent;
  size_t find(size_t i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
  }
  void join(size_t a, size_t b) {
    a = find(a), b = find(b);
    if (a != b) parent[std::max(a, b)] = std::min(a, b);
  }
};

// What the passes so far did to one piece of memory: a writer (all writers
// are in one group by then) and the readers since the last write.
struct Touched {
  size_t writer = SIZE_MAX;
  std::vector<size_t> readers;
};

}  // namespace

std::vector<std::vector<size_t>> MTLIndependentChains(
    const std::vector<const MTLPassAccess*>& passes) {
  Groups g;
  g.parent.resize(passes.size());
  std::iota(g.parent.begin(), g.parent.end(), size_t{0});
  std::unordered_map<const void*, Touched> memory;
  for (size_t i = 0; i < passes.size(); ++i) {
    for (const void* r : passes[i]->reads) {
      Touched& t = memory[r];
      if (t.writer != SIZE_MAX) g.join(i, t.writer);
      t.readers.push_back(i);
    }
    for (const void* w : passes[i]->writes) {
      Touched& t = memory[w];
      if (t.writer != SIZE_MAX) g.join(i, t.writer);
      for (size_t r : t.readers) g.join(i, r);
      t.readers.clear();
      t.writer = i;
    }
  }
  std::vector<std::vector<size_t>> chains;
  std::vector<size_t> chainOf(passes.size());
  for (size_t i = 0; i < passes.size(); ++i) {
    const size_t root = g.find(i);
    if (root == i) {
      chainOf[i] = chains.size();
      chains.emplace_back();
    }
    chains[chainOf[root]].push_back(i);
  }
  return chains;
}

size_t MTLBlitPassWork(const MTLBlitPassRecord& pass) {
  size_t work = 0;
  for (const MTLBlitOp& op : pass.ops) {
    const size_t copied = op.kind == MTLBlitOp::Copy
                              ? saturatingMul(saturatingMul(op.size.width, op.size.height), std::max<size_t>(1, op.size.depth))
                              : SIZE_MAX;
    work = saturatingAdd(work, copied);
  }
  return work;
}

MTLPassAccess MTLBlitPassAccess(const MTLBlitPassRecord& pass) {
  MTLPassAccess a;
  a.alone = false;
  for (const MTLBlitOp& op : pass.ops) {
    if (op.source) a.reads.push_back(MTLMemoryOf(op.source.get()));
    if (op.destination) a.writes.push_back(MTLMemoryOf(op.destination.get()));
  }
  return a;
}
