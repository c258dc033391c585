// What recorded passes touch, and the runs of consecutive passes that may
// execute side by side (see MTLPassAccess).
#include <algorithm>
#include <cstdint>
#include <numeric>
#include <unordered_map>
#include <unordered_set>

#include "platform/metal/MTLCommandBuffer.h"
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

// An upper bound of the pixels a draw shades: every primitive (every three
// vertices or fewer, of every instance) covers at most its scissor.
size_t drawWork(const MTLDrawRecord& r) {
  const size_t primitives = saturatingMul(std::max<size_t>(1, (r.count + 2) / 3), std::max<size_t>(1, r.instances));
  return saturatingMul(saturatingMul(r.scissor.width, r.scissor.height), primitives);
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
    work = saturatingAdd(work, saturatingMul(drawWork(r), std::max<size_t>(1, pass.samples)));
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
  a.work = renderWork(pass);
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

MTLPassAccess MTLBlitPassAccess(const MTLBlitPassRecord& pass) {
  MTLPassAccess a;
  a.alone = false;
  a.work = 0;
  for (const MTLBlitOp& op : pass.ops) {
    if (op.source) a.reads.push_back(MTLMemoryOf(op.source.get()));
    if (op.destination) a.writes.push_back(MTLMemoryOf(op.destination.get()));
    const size_t copied = op.kind == MTLBlitOp::Copy
                              ? saturatingMul(saturatingMul(op.size.width, op.size.height), std::max<size_t>(1, op.size.depth))
                              : SIZE_MAX;
    a.work = saturatingAdd(a.work, copied);
  }
  return a;
}
