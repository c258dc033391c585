#pragma once
// Recorded work of the encoders and the entry points that execute it.
// Internal to the software GPU.
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/metal/MTLBuffer.h"
#include "platform/metal/MTLCommandBuffer.h"
#include "platform/metal/MTLDepthStencilState.h"
#include "platform/metal/MTLPipeline.h"
#include "platform/metal/MTLRenderPass.h"
#include "platform/metal/MTLSamplerState.h"
#include "platform/metal/MTLShader.h"
#include "platform/metal/MTLTexture.h"

struct MTLBufferBinding {
  std::shared_ptr<MTLBuffer> buffer;
  size_t offset = 0;
  int64_t inlineOffset = -1;  // offset in the pass's byte arena for inline bytes
  size_t inlineLength = 0;
};

// A table of N slots of which only the first `end` (kept by the owner) are
// constructed: a stage's bindings set a few low slots, and making, copying
// or freeing the rest would cost more than the draw's own set-up.
template <class T, int N>
class MTLBindingSlots {
 public:
  MTLBindingSlots() {}
  ~MTLBindingSlots() {}
  MTLBindingSlots(const MTLBindingSlots&) = delete;
  MTLBindingSlots& operator=(const MTLBindingSlots&) = delete;
  T& operator[](size_t i) { return slot_[i]; }
  const T& operator[](size_t i) const { return slot_[i]; }
  // Constructs slots [from, to), as copies of `source`'s when given.
  void make(int from, int to, const MTLBindingSlots* source = nullptr) {
    for (int i = from; i < to; ++i) {
      if (source) {
        new (&slot_[i]) T(source->slot_[i]);
      } else {
        new (&slot_[i]) T();
      }
    }
  }
  void destroy(int end) {
    for (int i = 0; i < end; ++i) slot_[i].~T();
  }

 private:
  union {
    T slot_[N];
  };
};

// How many slots of each table of an MTLArguments may be set.
struct MTLArgumentEnds {
  int buffers = 0, textures = 0, samplers = 0;
};

struct MTLStageBindings {
  // Slots [0, bufferEnd), [0, textureEnd), [0, samplerEnd) exist (one past
  // the highest slot of each table ever set; only those may be read). Set
  // slots through buffer(), texture() and sampler().
  MTLBindingSlots<MTLBufferBinding, kMTLMaxBufferBindings> buffers;
  MTLBindingSlots<std::shared_ptr<MTLTexture>, kMTLMaxTextureBindings> textures;
  MTLBindingSlots<std::shared_ptr<MTLSamplerState>, kMTLMaxSamplerBindings> samplers;
  int bufferEnd = 0, textureEnd = 0, samplerEnd = 0;
  MTLBufferBinding& buffer(size_t index);
  std::shared_ptr<MTLTexture>& texture(size_t index);
  std::shared_ptr<MTLSamplerState>& sampler(size_t index);

  // User-provided, so that making bindings does not zero the slots first.
  MTLStageBindings() {}
  // A draw's copy takes the set slots only.
  MTLStageBindings(const MTLStageBindings& other);
  MTLStageBindings& operator=(const MTLStageBindings&) = delete;
  ~MTLStageBindings();

  // Empties every slot, for bindings kept from pass to pass.
  void clear();

  // Raw argument table; inline bytes point into `arena`.
  MTLArguments resolve(const uint8_t* arena) const;
  // The same, written over a table kept from use to use, whose slots at
  // and past `held` (the ends of what was last resolved into it) are clear:
  // only the slots below either ends are written. `held` becomes these ends.
  void resolveInto(const uint8_t* arena, MTLArguments& into, MTLArgumentEnds& held) const;
};

// New bindings, empty or a copy of `from`. Their memory is kept from draw to
// draw by the thread that frees them (each draw's bindings are larger than
// what the heap keeps at hand).
std::shared_ptr<MTLStageBindings> MTLMakeStageBindings(const MTLStageBindings* from = nullptr);

// Copies bytes into an arena at a 16-byte aligned offset; returns the offset.
int64_t MTLArenaAppend(std::vector<uint8_t>& arena, const void* bytes, size_t length);

// An object a recorded draw uses, held by the draw's pass record (its
// `keep` list or its state) until the pass has run: the draw itself takes no
// reference count.
template <class T>
class MTLBorrowed {
 public:
  MTLBorrowed() = default;
  MTLBorrowed(const std::shared_ptr<T>& p) : p_(p.get()) {}  // NOLINT: as a shared_ptr reads
  explicit MTLBorrowed(T* p) : p_(p) {}
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

struct MTLDrawRecord {
  MTLBorrowed<MTLRenderPipelineState> pipeline;
  MTLBorrowed<MTLDepthStencilState> depthStencil;
  uint32_t stencilFront = 0, stencilBack = 0;
  MTLCullMode cull = MTLCullModeNone;
  MTLWinding winding = MTLWindingClockwise;
  MTLScissorRect scissor;  // clamped to the target
  MTLViewport viewport;
  MTLBorrowed<MTLStageBindings> vertex, fragment;
  MTLPrimitiveType type = MTLPrimitiveTypeTriangle;
  size_t start = 0, count = 0, instances = 1, baseInstance = 0;
  MTLBorrowed<MTLBuffer> indexBuffer;
  size_t indexOffset = 0;
  MTLIndexType indexType = MTLIndexTypeUInt16;
  // The pixels it shades at most, as whoever encoded it declared (SIZE_MAX:
  // not declared, found from its vertex stage when asked for).
  size_t work = SIZE_MAX;
};

// A render pass's state while it is encoded: what the next draw takes.
// `*Lent` says a recorded draw borrows the object; it must then stay as it
// is until the pass has run (bindings change on a copy, see writable()).
struct MTLDrawState {
  std::shared_ptr<MTLRenderPipelineState> pipeline;
  std::shared_ptr<MTLDepthStencilState> depthStencil;
  uint32_t stencilFront = 0, stencilBack = 0;
  MTLCullMode cull = MTLCullModeNone;
  MTLWinding winding = MTLWindingClockwise;
  MTLScissorRect scissor;  // clamped to the target
  MTLViewport viewport;
  // The bindings the next draw takes: the pass record's own, or a copy
  // its `keep` list holds, made when they changed after a draw borrowed them.
  MTLStageBindings* vertex = nullptr;
  MTLStageBindings* fragment = nullptr;
  bool pipelineLent = false, depthStencilLent = false, vertexLent = false, fragmentLent = false;
  size_t nextDrawWork = SIZE_MAX;  // the next draw's declared work
};

// The vertex id of a draw's i-th vertex: from its index buffer, else counted
// from `start`.
inline uint32_t MTLDrawIndexAt(const MTLDrawRecord& r, size_t i) {
  if (!r.indexBuffer) return static_cast<uint32_t>(r.start + i);
  const uint8_t* p = r.indexBuffer->gpuData() + r.indexOffset;
  if (r.indexType == MTLIndexTypeUInt16) {
    uint16_t v;
    std::memcpy(&v, p + 2 * i, 2);
    return v;
  }
  uint32_t v;
  std::memcpy(&v, p + 4 * i, 4);
  return v;
}

struct MTLRenderPassRecord {
  MTLRenderPassDescriptor desc;
  std::string label;
  size_t width = 0, height = 0, samples = 1;  // target size
  MTLDrawState state;                         // current state while encoding
  std::vector<MTLDrawRecord> draws;
  std::vector<uint8_t> arena;
  // What the draws borrow that the state no longer holds (see MTLBorrowed).
  std::vector<std::shared_ptr<void>> keep;
  // The bindings the pass starts with, its own alone: kept with the record
  // from pass to pass, emptied when it is.
  MTLStageBindings vertexBindings, fragmentBindings;
};

struct MTLDispatchRecord {
  std::shared_ptr<MTLComputePipelineState> pipeline;
  std::shared_ptr<MTLStageBindings> bindings;
  MTLSize groups, threads;
};

struct MTLComputePassRecord {
  std::shared_ptr<MTLComputePipelineState> pipeline;
  std::shared_ptr<MTLStageBindings> bindings;
  std::vector<MTLDispatchRecord> dispatches;
  std::vector<uint8_t> arena;
};

struct MTLBlitOp {
  enum Kind { Copy, Mips } kind = Copy;
  std::shared_ptr<MTLTexture> source, destination;
  size_t sourceLevel = 0, destinationLevel = 0;
  MTLOrigin sourceOrigin, destinationOrigin;
  MTLSize size;
};

struct MTLBlitPassRecord {
  std::vector<MTLBlitOp> ops;
};

// What passes touch (MTLPassAccess, in MTLCommandBuffer.h): the access
// functions list what a pass reads and writes, and leave its `work` unset
// (SIZE_MAX); the work functions find the work alone (for a render pass
// that runs the vertex stage once per primitive, so it is found once, when
// the pass is recorded).
const void* MTLMemoryOf(const MTLTexture* texture);
MTLPassAccess MTLRenderPassAccess(const MTLRenderPassRecord& pass);
size_t MTLRenderPassWork(const MTLRenderPassRecord& pass);
MTLPassAccess MTLBlitPassAccess(const MTLBlitPassRecord& pass);
size_t MTLBlitPassWork(const MTLBlitPassRecord& pass);
// Splits passes, in order, into runs that may execute side by side: the
// lengths of the runs. A pass that must run alone is a run of its own.
std::vector<size_t> MTLIndependentRuns(const std::vector<const MTLPassAccess*>& passes);
// Splits passes none of which must run alone into chains: each chain keeps
// its passes in order, and no pass of one chain touches memory that a pass
// of another writes, so the chains may run side by side in any interleaving.
// Chains are ordered by their first pass.
std::vector<std::vector<size_t>> MTLIndependentChains(
    const std::vector<const MTLPassAccess*>& passes);

// Appends a pass's lines to a GPU capture's record (metal_trace.cpp).
void MTLTraceRenderPass(const MTLRenderPassRecord& pass, const std::string& label, MTLCapturedWork& into);
void MTLTraceComputePass(const MTLComputePassRecord& pass, const std::string& label, MTLCapturedWork& into);
void MTLTraceBlitPass(const MTLBlitPassRecord& pass, const std::string& label, MTLCapturedWork& into);

void MTLExecuteRenderPass(MTLRenderPassRecord& pass);
void MTLExecuteComputePass(MTLComputePassRecord& pass);
void MTLExecuteBlitPass(MTLBlitPassRecord& pass);

// Runs fn(i) for i in [0, n) on the worker pool (the caller helps) and
// returns when all are done. Calls may come only from one thread at a time
// (the GPU thread, or a synchronous commit).
void MTLParallelFor(size_t n, const std::function<void(size_t)>& fn);
// MTLParallelFor for a loop whose whole work is about `work` pixels: it
// wakes one worker per 64 K pixels at most, so a small pass runs on a few
// threads, or only the caller's, instead of waiting on every core's wake.
void MTLParallelForWork(size_t n, size_t work, const std::function<void(size_t)>& fn);
// Runs fn(i) for i in [0, n) on the worker pool, each call on one thread
// with MTLParallelFor inside it running inline: for independent passes
// whose whole work is about `work` pixels (one worker woken per 64 K at
// most, as for MTLParallelForWork).
void MTLParallelPasses(size_t n, size_t work, const std::function<void(size_t)>& fn);
// Whether the calling thread executes work too small to share: every loop
// and pass it runs then runs inline, in order.
bool MTLRunsAlone();
// Whether MTLParallelForWork with this much work runs every call on the
// calling thread, in order (false where it may not).
bool MTLParallelForRunsInline(size_t work);
// Enqueues a committed command buffer for the GPU thread.
class MTLCommandBuffer;
void MTLSubmit(std::shared_ptr<MTLCommandBuffer> commandBuffer);
// The failure set by MTLFailNextCommandBuffer, once (empty: none).
std::string MTLTakeInjectedFailure();
// Waits awake, up to `spin`, until done() returns true; returns whether it
// did. Another thread about to finish is waited for so without sleeping:
// a sleep and a wake-up cost both threads a system call each (several
// microseconds on a virtual machine), the waking one too. It yields its
// core every few microseconds meanwhile: on a machine with more threads
// than cores, the one it waits for may be waiting for that core.
bool MTLSpinUntil(std::chrono::microseconds spin, const std::function<bool()>& done);
