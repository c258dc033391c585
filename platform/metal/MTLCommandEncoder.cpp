/*
 * Records render, compute and blit passes for a command buffer to run later. An encoder fills a
 * pass record: setters change its current state, while draws, dispatches and copies add entries
 * that capture what they need. Ending the encoder hands the command buffer a function that
 * executes the record, together with whatever keeps that record alive. Render and blit records are
 * recycled once their pass has run, and a render pass's draws borrow their state from the record
 * instead of counting references. Encoding ends exactly once, and only an ended encoder may be
 * restarted.
 */
#include "platform/metal/MTLCommandEncoder.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>

#include "platform/base/im_assert.h"
#include "platform/metal/MTLCaptureManager.h"
#include "platform/metal/MTLCommandBuffer.h"
#include "platform/metal/metal_block_cache.h"
#include "platform/metal/metal_internal.h"

using mtl_blocks::CachedAllocator;

// ---- shared pieces ----
MTLStageBindings::MTLStageBindings(const MTLStageBindings& other)
    : bufferEnd(other.bufferEnd), textureEnd(other.textureEnd), samplerEnd(other.samplerEnd) {
  // The end marks are copied first because they say how many slots exist: only slots below an end
  // are made, here as copies of the other table's slots.
  buffers.make(0, bufferEnd, &other.buffers);
  textures.make(0, textureEnd, &other.textures);
  samplers.make(0, samplerEnd, &other.samplers);
}

// Destroys exactly the slots that were made, so the end marks must be right whenever the object
// dies.
MTLStageBindings::~MTLStageBindings() {
  buffers.destroy(bufferEnd);
  textures.destroy(textureEnd);
  samplers.destroy(samplerEnd);
}

// Each end drops to 0 along with its slots, so the destructor won't destroy them a second time and
// the next access makes them afresh from slot 0.
void MTLStageBindings::clear() {
  buffers.destroy(std::exchange(bufferEnd, 0));
  textures.destroy(std::exchange(textureEnd, 0));
  samplers.destroy(std::exchange(samplerEnd, 0));
}

// Slots are made on first use, together with any gap below them: with bufferEnd at 2, asking for
// index 5 makes slots 2 to 5 and moves the end to 6. Even a call that only means to read can
// therefore raise the end.
MTLBufferBinding& MTLStageBindings::buffer(size_t index) {
  IM_ASSERT(index < kMTLMaxBufferBindings);
  const int end = static_cast<int>(index) + 1;
  if (end > bufferEnd) buffers.make(std::exchange(bufferEnd, end), end);
  return buffers[index];
}

// Grows the table as buffer() does. A slot made only to fill a gap holds a null texture, which
// resolves to the same null as a slot that was never made.
std::shared_ptr<MTLTexture>& MTLStageBindings::texture(size_t index) {
  IM_ASSERT(index < kMTLMaxTextureBindings);
  const int end = static_cast<int>(index) + 1;
  if (end > textureEnd) textures.make(std::exchange(textureEnd, end), end);
  return textures[index];
}

std::shared_ptr<MTLSamplerState>& MTLStageBindings::sampler(size_t index) {
  IM_ASSERT(index < kMTLMaxSamplerBindings);
  const int end = static_cast<int>(index) + 1;
  if (end > samplerEnd) samplers.make(std::exchange(samplerEnd, end), end);
  return samplers[index];
}

namespace {

// Writes the set slots of `s` into a table whose other slots are clear.
void writeSlots(const MTLStageBindings& s, const uint8_t* arena, MTLArguments& a) {
  // A slot with neither inline bytes nor a buffer is skipped, which is why the caller must hand
  // over a clear table: a stale pointer there would survive.
  for (int i = 0; i < s.bufferEnd; ++i) {
    const MTLBufferBinding& b = s.buffers[i];
    // Inline bytes are stored as an offset and become a pointer only here, since the arena may
    // move in memory while the pass is still being recorded.
    if (b.inlineOffset >= 0) {
      a.buffers[i] = arena + b.inlineOffset;
      a.bufferLengths[i] = b.inlineLength;
    } else if (b.buffer) {
      a.buffers[i] = b.buffer->gpuData() + b.offset;
      // The length is what remains after the offset: a 256-byte buffer bound at 64 gives 192. An
      // offset past the end gives 0 rather than wrapping round to a huge size.
      a.bufferLengths[i] = b.offset <= b.buffer->length() ? b.buffer->length() - b.offset : 0;
    }
  }
  for (int i = 0; i < s.textureEnd; ++i) a.textures[i] = s.textures[i].get();
  for (int i = 0; i < s.samplerEnd; ++i) a.samplers[i] = s.samplers[i].get();
}

}  // namespace

MTLArguments MTLStageBindings::resolve(const uint8_t* arena) const {
  MTLArguments a;
  writeSlots(*this, arena, a);
  return a;
}

void MTLStageBindings::resolveInto(const uint8_t* arena, MTLArguments& into,
                                   MTLArgumentEnds& held) const {
  // Every slot below the larger end is cleared, then the set ones written.
  const int buffersTo = std::max(bufferEnd, held.buffers);
  std::fill_n(into.buffers, buffersTo, nullptr);
  std::fill_n(into.bufferLengths, buffersTo, size_t{0});
  std::fill_n(into.textures, std::max(textureEnd, held.textures), nullptr);
  std::fill_n(into.samplers, std::max(samplerEnd, held.samplers), nullptr);
  writeSlots(*this, arena, into);
  held = MTLArgumentEnds{bufferEnd, textureEnd, samplerEnd};
}

// Returns an offset, not a pointer, because a later append may reallocate the vector. Into an
// empty arena, 5 bytes go at 0 and the size becomes 16 + 16 = 32, so the next block starts at 32.
// The padding is zero-filled. A zero length still gets a valid offset, and `bytes` may then be
// null.
int64_t MTLArenaAppend(std::vector<uint8_t>& arena, const void* bytes, size_t length) {
  // Rounds up to the next multiple of 16: a size of 20 gives 32, and 32 stays 32.
  size_t at = (arena.size() + 15) & ~size_t{15};
  arena.resize(at + ((length + 15) & ~size_t{15}) + 16, 0);
  if (length) std::memcpy(arena.data() + at, bytes, length);
  return static_cast<int64_t>(at);
}


namespace {

// Emptied for its next pass, keeping the capacity of its lists; false when
// it grew too large to keep.
bool emptied(MTLRenderPassRecord& record) {
  constexpr size_t kMaxDraws = 1024, kMaxArena = 256 * 1024;
  // Capacity is tested rather than size, since clearing a vector keeps its storage and that
  // storage is what a kept record would hold on to. On false nothing has been emptied, and the
  // caller must free the record with its contents.
  if (record.draws.capacity() > kMaxDraws || record.arena.capacity() > kMaxArena ||
      record.keep.capacity() > kMaxDraws)
    return false;
  // The attachments let go of; the next encoder sets the whole descriptor.
  record.desc.colorAttachments[0].texture.reset();
  record.desc.colorAttachments[0].resolveTexture.reset();
  record.desc.depthAttachment.texture.reset();
  record.desc.stencilAttachment.texture.reset();
  record.label.clear();
  record.width = record.height = 0;
  record.samples = 1;
  // The state and the draws go before `keep` and the bindings, as they point into both. Resetting
  // the state also clears the lent flags, so the next pass starts out owning its bindings.
  record.state = MTLDrawState{};
  record.draws.clear();
  record.arena.clear();
  record.keep.clear();
  record.vertexBindings.clear();
  record.fragmentBindings.clear();
  return true;
}

// Clearing the ops lets go of the textures they hold. As with a render record, a list that grew
// too large leaves the record untouched and returns false.
bool emptied(MTLBlitPassRecord& record) {
  constexpr size_t kMaxOps = 1024;
  if (record.ops.capacity() > kMaxOps) return false;
  record.ops.clear();
  return true;
}

// Pass records whose pass has run, kept with the capacity of their lists
// (draws, byte arena, kept references; copies) for the next encoders: a
// frame's passes then allocate none. Records are emptied before they are
// kept (what they reference goes when the pass has run, as before); one
// that grew large is freed instead. The GPU thread frees the records the
// main thread records into: the shelf hands them back (see Shelf).
template <class Record>
class KeptRecords {
  static void drop(Record* record) { delete record; }
  using Kept = mtl_blocks::Shelf<Record, Record, drop, 32, 64>;

 public:
  // A record from the shelf was emptied by give(), so the caller gets a blank one either way and
  // owns it.
  static std::unique_ptr<Record> take() {
    if (Record* record = Kept::take()) return std::unique_ptr<Record>(record);
    return std::make_unique<Record>();
  }

  static void give(Record* record) {
    // Ownership is taken first, so that a record which is too large, or which the shelf refuses,
    // is deleted on return. It is released only once the shelf has it.
    std::unique_ptr<Record> owned(record);
    if (emptied(*record) && Kept::give(record)) static_cast<void>(owned.release());
  }

  // The hold on a recorded pass's record: its command buffer gives it back
  // once the pass has run.
  static MTLPassHold hold(Record* record) {
    // The callback captures nothing and gets the record as a void pointer, so the cast back must
    // name the same Record type that went in.
    return MTLPassHold(record, [](void* r) { give(static_cast<Record*>(r)); });
  }
};

using RenderRecords = KeptRecords<MTLRenderPassRecord>;
using BlitRecords = KeptRecords<MTLBlitPassRecord>;

// A pass's access with only its work worked out now: what it reads and
// writes is listed from the record if the executor asks.
template <class Record, MTLPassAccess (*Describe)(const Record&)>
MTLPassAccess accessOnDemand(const Record* record, size_t work) {
  MTLPassAccess access;
  access.alone = false;
  access.work = work;
  access.describe = [](const void* subject) { return Describe(*static_cast<const Record*>(subject)); };
  // A bare pointer: whoever keeps the access must also keep the record alive for as long as
  // `describe` or `measure` may be called.
  access.subject = record;
  return access;
}

// The same with the work too found only when asked for (finding a render
// pass's work runs its draws' vertex stage).
template <class Record, MTLPassAccess (*Describe)(const Record&), size_t (*Measure)(const Record&)>
MTLPassAccess accessOnDemand(const Record* record) {
  // SIZE_MAX stands for work not yet known, as it does for a draw with no declared work, and
  // `measure` supplies the real figure on request.
  MTLPassAccess access = accessOnDemand<Record, Describe>(record, SIZE_MAX);
  access.measure = [](const void* subject) { return Measure(*static_cast<const Record*>(subject)); };
  return access;
}

}  // namespace

// Makes an empty table, or a copy when `from` is given. allocate_shared puts the table and its
// reference count in one block, taken from the cached allocator.
std::shared_ptr<MTLStageBindings> MTLMakeStageBindings(const MTLStageBindings* from) {
  if (from) return std::allocate_shared<MTLStageBindings>(CachedAllocator<MTLStageBindings>(), *from);
  return std::allocate_shared<MTLStageBindings>(CachedAllocator<MTLStageBindings>());
}

namespace {

// Copy-on-write: a draw or dispatch that captured the bindings keeps them;
// the next change works on a copy.
MTLStageBindings& writable(std::shared_ptr<MTLStageBindings>& b) {
  if (!b) {
    b = MTLMakeStageBindings();
  } else if (b.use_count() > 1) {
    // A count above 1 means a recorded dispatch shares this table. Two dispatches with no change
    // between them share one table, while a change after a dispatch makes one copy, and further
    // changes go into that copy until the next dispatch.
    b = MTLMakeStageBindings(b.get());
  }
  return *b;
}

// A render pass's bindings to change: a copy, which the pass keeps, when
// a recorded draw borrows them (the borrowed ones are the pass's own or
// kept already).
MTLStageBindings& writableLent(MTLStageBindings*& b, bool& lent,
                               std::vector<std::shared_ptr<void>>& keep) {
  // Draws hold bare pointers here, so a reference count could not show the sharing, and the flag
  // does instead. Only the first change after a draw pays for a copy. The old table stays where it
  // was, so earlier draws still see their own bindings.
  if (lent) {
    std::shared_ptr<MTLStageBindings> copy = MTLMakeStageBindings(b);
    b = copy.get();
    // Moving the shared pointer into the list doesn't move the table, so `b` stays valid even when
    // the list grows.
    keep.push_back(std::move(copy));
    lent = false;
  }
  return *b;
}

// Sets a pass's state object; one a recorded draw borrows is kept by the pass.
template <class T>
void replaceLent(std::shared_ptr<T>& slot, bool& lent, const std::shared_ptr<T>& next,
                 std::vector<std::shared_ptr<void>>& keep) {
  // Setting the same object again changes nothing, and the lent flag must stay as it is: recorded
  // draws may still borrow the object.
  if (slot == next) return;
  // Without this the assignment below could drop the last reference while recorded draws still
  // point at the object. One that no draw borrowed is simply let go.
  if (lent) keep.push_back(std::move(slot));
  slot = next;
  lent = false;
}

void bindBuffer(MTLStageBindings& s, std::shared_ptr<MTLBuffer> buffer, size_t offset,
                size_t index) {
  IM_ASSERT(index < kMTLMaxBufferBindings);
  // An inline offset of -1 marks the slot as a real buffer. Binding a null buffer unbinds it,
  // since such a slot is skipped when the table is resolved.
  s.buffer(index) = MTLBufferBinding{std::move(buffer), offset, -1, 0};
}

void bindBytes(MTLStageBindings& s, std::vector<uint8_t>& arena, const void* bytes, size_t length,
               size_t index) {
  IM_ASSERT(index < kMTLMaxBufferBindings && (bytes || length == 0) && length <= 4096);
  // The bytes are copied, so the caller may reuse its memory at once. Rebinding appends a new
  // block and never overwrites the old one, which earlier draws may still refer to by offset.
  s.buffer(index) = MTLBufferBinding{nullptr, 0, MTLArenaAppend(arena, bytes, length), length};
}

}  // namespace

void MTLCommandEncoder::pushDebugGroup(std::string_view name) {
  debugGroups_.emplace_back(name);
  ++depth_;
}

// Returns the names of all groups pushed since the last restart, in order, including those already
// popped. They are copied into ordinary strings so that they don't depend on the encoder's own
// storage.
std::vector<std::string> MTLCommandEncoder::debugGroups() const {
  std::vector<std::string> groups;
  groups.reserve(debugGroups_.size());
  for (const std::pmr::string& group : debugGroups_) groups.emplace_back(group);
  return groups;
}

// Only the depth goes down. The name stays in the list for debugGroups().
void MTLCommandEncoder::popDebugGroup() {
  IM_ASSERT(depth_ > 0);
  --depth_;
}

// Guards against ending twice. The derived encoders call it before they give up their record.
void MTLCommandEncoder::finish() {
  IM_ASSERT(!ended_);
  ended_ = true;
}

void MTLCommandEncoder::restart(MTLCommandBuffer* owner) {
  IM_ASSERT(ended_);
  owner_ = owner;
  label_.clear();
  // The groups' storage handed back before the room is (a pass that
  // pushed none took none).
  if (debugGroups_.capacity() != 0) {
    // A plain clear() would keep a block that release() then frees under the vector. Swapping lets
    // the temporary destroy the old contents first. It is built on the same source because
    // swapping pmr containers needs equal allocators.
    std::pmr::vector<std::pmr::string>(&groupSource_).swap(debugGroups_);
    groupSource_.release();
  }
  depth_ = 0;
  ended_ = false;
}

// ---- render ----
MTLRenderCommandEncoder::MTLRenderCommandEncoder(MTLCommandBuffer* owner,
                                                 MTLRenderPassDescriptor&& desc)
    : MTLCommandEncoder(owner) {
  begin(std::move(desc));
}

void MTLRenderCommandEncoder::restart(MTLCommandBuffer* owner, MTLRenderPassDescriptor&& desc) {
  // The last pass must have been ended, as endEncoding() is what gives its record away.
  IM_ASSERT(!pass_);
  MTLCommandEncoder::restart(owner);
  begin(std::move(desc));
}

void MTLRenderCommandEncoder::begin(MTLRenderPassDescriptor&& desc) {
  pass_ = RenderRecords::take();
  pass_->desc = std::move(desc);
  const MTLRenderPassDescriptor& d = pass_->desc;
  const auto& color = d.colorAttachments[0];
  const MTLTexture* target = color.texture.get();
  size_t level = color.level;
  // The colour target sets the pass's size and sample count. Without one, the depth texture does,
  // or else the stencil texture, at level 0, since the colour level means nothing for them.
  if (!target) {
    target = d.depthAttachment.texture ? d.depthAttachment.texture.get()
                                       : d.stencilAttachment.texture.get();
    level = 0;
  }
  IM_ASSERT(target != nullptr);
  pass_->width = target->levelWidth(level);
  pass_->height = target->levelHeight(level);
  pass_->samples = target->sampleCount();
  if (color.texture) {
    IM_ASSERT(color.texture->codec() != nullptr && level < color.texture->mipmapLevelCount());
    // A resolve needs a 4-sample source and a resolve level of the same format and exactly the
    // pass's size, as no scaling or conversion is asked for.
    if (color.storeAction == MTLStoreActionMultisampleResolve) {
      IM_ASSERT(color.resolveTexture && color.texture->sampleCount() == 4);
      IM_ASSERT(color.resolveTexture->pixelFormat() == color.texture->pixelFormat());
      IM_ASSERT(color.resolveTexture->levelWidth(color.resolveLevel) == pass_->width &&
                color.resolveTexture->levelHeight(color.resolveLevel) == pass_->height);
    }
  }
  // Depth and stencil attachments may be larger than the colour target (the
  // pass covers the colour target); when both are given they are one size.
  for (const auto* t : {&d.depthAttachment.texture, &d.stencilAttachment.texture}) {
    if (*t) {
      IM_ASSERT(MTLPixelFormatIsDepthStencil((*t)->pixelFormat()));
      IM_ASSERT((*t)->width() >= pass_->width && (*t)->height() >= pass_->height &&
                (*t)->sampleCount() == pass_->samples);
    }
  }
  if (d.depthAttachment.texture && d.stencilAttachment.texture) {
    IM_ASSERT(d.depthAttachment.texture->width() == d.stencilAttachment.texture->width());
  }
  if (d.depthAttachment.texture) {
    IM_ASSERT(d.depthAttachment.texture->depthPlane() != nullptr);
  }
  MTLDrawState& s = pass_->state;
  // By default a pass draws to the whole target, with depth from 0 to 1.
  s.scissor = MTLScissorRect{0, 0, pass_->width, pass_->height};
  s.viewport = MTLViewport{
      0, 0, static_cast<double>(pass_->width), static_cast<double>(pass_->height), 0, 1};
  // These point into the record itself. It lives on the heap, so they stay valid when the encoder
  // gives up its ownership in endEncoding().
  s.vertex = &pass_->vertexBindings;
  s.fragment = &pass_->fragmentBindings;
  owner_->beginEncoder(this);
}

MTLRenderCommandEncoder::~MTLRenderCommandEncoder() = default;

// The way to a stage's bindings for every setter: 0 is vertex, anything else fragment. It may swap
// in a copy, so a reference from before a draw must not be used to make changes after it.
MTLStageBindings& MTLRenderCommandEncoder::stage(int which) {
  IM_ASSERT(!ended_);
  MTLDrawState& s = pass_->state;
  return which == 0 ? writableLent(s.vertex, s.vertexLent, pass_->keep)
                    : writableLent(s.fragment, s.fragmentLent, pass_->keep);
}

void MTLRenderCommandEncoder::setRenderPipelineState(
    const std::shared_ptr<MTLRenderPipelineState>& state) {
  IM_ASSERT(state != nullptr);
  replaceLent(pass_->state.pipeline, pass_->state.pipelineLent, state, pass_->keep);
}
// Null is allowed here, unlike for the pipeline, and leaves the draws that follow without a
// depth-stencil state.
void MTLRenderCommandEncoder::setDepthStencilState(const std::shared_ptr<MTLDepthStencilState>& state) {
  replaceLent(pass_->state.depthStencil, pass_->state.depthStencilLent, state, pass_->keep);
}
void MTLRenderCommandEncoder::setStencilReferenceValue(uint32_t value) {
  setStencilReferenceValues(value, value);
}
void MTLRenderCommandEncoder::setStencilReferenceValues(uint32_t front, uint32_t back) {
  pass_->state.stencilFront = front;
  pass_->state.stencilBack = back;
}
void MTLRenderCommandEncoder::setCullMode(MTLCullMode mode) {
  IM_ASSERT(mode <= MTLCullModeBack);
  pass_->state.cull = mode;
}
void MTLRenderCommandEncoder::setFrontFacingWinding(MTLWinding winding) {
  pass_->state.winding = winding;
}
// Clips the rectangle to the target. On a target 100 wide, x 80 with width 50 becomes x 80 with
// width 20. A rectangle wholly outside, at x 150, becomes x 100 with width 0, so x1 - x0 can't go
// below zero.
void MTLRenderCommandEncoder::setScissorRect(MTLScissorRect r) {
  size_t x0 = std::min(r.x, pass_->width), y0 = std::min(r.y, pass_->height);
  size_t x1 = std::min(r.x + r.width, pass_->width), y1 = std::min(r.y + r.height, pass_->height);
  pass_->state.scissor = MTLScissorRect{x0, y0, x1 - x0, y1 - y0};
}
void MTLRenderCommandEncoder::setViewport(MTLViewport viewport) {
  IM_ASSERT(viewport.width > 0 && viewport.height > 0);
  pass_->state.viewport = viewport;
}

void MTLRenderCommandEncoder::setVertexBuffer(std::shared_ptr<MTLBuffer> buffer, size_t offset,
                                              size_t index) {
  bindBuffer(stage(0), std::move(buffer), offset, index);
}
void MTLRenderCommandEncoder::setVertexBufferOffset(size_t offset, size_t index) {
  IM_ASSERT(index < kMTLMaxBufferBindings);
  // Going through stage() matters even for a lone offset: draws already recorded keep the offset
  // they were made with.
  stage(0).buffer(index).offset = offset;
}
void MTLRenderCommandEncoder::setVertexBytes(const void* bytes, size_t length, size_t index) {
  // The bytes go into the arena shared by both stages of the pass, so they live as long as the
  // record.
  bindBytes(stage(0), pass_->arena, bytes, length, index);
}
void MTLRenderCommandEncoder::setVertexTexture(std::shared_ptr<MTLTexture> texture, size_t index) {
  IM_ASSERT(index < kMTLMaxTextureBindings);
  stage(0).texture(index) = std::move(texture);
}
void MTLRenderCommandEncoder::setVertexSamplerState(std::shared_ptr<MTLSamplerState> sampler,
                                                    size_t index) {
  IM_ASSERT(index < kMTLMaxSamplerBindings);
  stage(0).sampler(index) = std::move(sampler);
}
void MTLRenderCommandEncoder::setFragmentBuffer(std::shared_ptr<MTLBuffer> buffer, size_t offset,
                                                size_t index) {
  bindBuffer(stage(1), std::move(buffer), offset, index);
}
void MTLRenderCommandEncoder::setFragmentBufferOffset(size_t offset, size_t index) {
  IM_ASSERT(index < kMTLMaxBufferBindings);
  stage(1).buffer(index).offset = offset;
}
void MTLRenderCommandEncoder::setFragmentBytes(const void* bytes, size_t length, size_t index) {
  bindBytes(stage(1), pass_->arena, bytes, length, index);
}
void MTLRenderCommandEncoder::setFragmentTexture(std::shared_ptr<MTLTexture> texture,
                                                 size_t index) {
  IM_ASSERT(index < kMTLMaxTextureBindings);
  stage(1).texture(index) = std::move(texture);
}
void MTLRenderCommandEncoder::setFragmentSamplerState(std::shared_ptr<MTLSamplerState> sampler,
                                                      size_t index) {
  IM_ASSERT(index < kMTLMaxSamplerBindings);
  stage(1).sampler(index) = std::move(sampler);
}
void MTLRenderCommandEncoder::setTileBuffer(std::shared_ptr<MTLBuffer>, size_t, size_t index) {
  IM_ASSERT(!ended_ && index < kMTLMaxBufferBindings);
}
void MTLRenderCommandEncoder::setTileBytes(const void*, size_t, size_t index) {
  IM_ASSERT(!ended_ && index < kMTLMaxBufferBindings);
}
void MTLRenderCommandEncoder::setTileTexture(std::shared_ptr<MTLTexture>, size_t index) {
  IM_ASSERT(!ended_ && index < kMTLMaxTextureBindings);
}
void MTLRenderCommandEncoder::setTileSamplerState(std::shared_ptr<MTLSamplerState>, size_t index) {
  IM_ASSERT(!ended_ && index < kMTLMaxSamplerBindings);
}

// All draw calls end up here. A null index buffer means a plain draw, where `start` is the first
// vertex. The current state is captured in a draw record, so later setters don't affect it.
void MTLRenderCommandEncoder::record(MTLPrimitiveType type, size_t start, size_t count,
                                     size_t instances, size_t baseInstance,
                                     std::shared_ptr<MTLBuffer> indexBuffer, size_t indexOffset,
                                     MTLIndexType indexType) {
  IM_ASSERT(!ended_);
  IM_ASSERT(type == MTLPrimitiveTypeTriangle || type == MTLPrimitiveTypeTriangleStrip);
  IM_ASSERT(pass_->state.pipeline != nullptr);
  // The pipeline must match the pass's attachments.
  const MTLRenderPipelineDescriptor& pd = pass_->state.pipeline->descriptor();
  const auto& color = pass_->desc.colorAttachments[0].texture;
  IM_ASSERT(pd.rasterSampleCount == pass_->samples);
  IM_ASSERT(!color || pd.colorAttachments[0].pixelFormat == color->pixelFormat());
  MTLDrawState& st = pass_->state;
  // Taken before the early return, so a declared figure is used up even by an empty draw and can't
  // slip onto the one after it.
  const size_t declared = std::exchange(st.nextDrawWork, SIZE_MAX);
  // An empty draw is still checked against the pass but leaves no record, and it lends nothing, so
  // the next change needs no copy.
  if (count == 0 || instances == 0) return;
  MTLDrawRecord d;
  d.pipeline = st.pipeline;
  d.depthStencil = st.depthStencil;
  d.stencilFront = st.stencilFront;
  d.stencilBack = st.stencilBack;
  d.cull = st.cull;
  d.winding = st.winding;
  d.scissor = st.scissor;
  d.viewport = st.viewport;
  d.vertex = MTLBorrowed<MTLStageBindings>(st.vertex);
  d.fragment = MTLBorrowed<MTLStageBindings>(st.fragment);
  // From here on the draw points at these four objects. The flags make the next setter keep or
  // copy them instead of changing or freeing them under the draw.
  st.pipelineLent = st.depthStencilLent = st.vertexLent = st.fragmentLent = true;
  d.type = type;
  d.start = start;
  d.count = count;
  d.instances = instances;
  d.baseInstance = baseInstance;
  if (indexBuffer) {
    // The offset must be a multiple of the index size and the last index must fit: three 16-bit
    // indices at offset 6 need a buffer of at least 6 + 3 * 2 = 12 bytes.
    size_t size = indexType == MTLIndexTypeUInt16 ? 2 : 4;
    IM_ASSERT(indexOffset % size == 0 && indexOffset + count * size <= indexBuffer->length());
  }
  if (indexBuffer) {
    // The draw takes its reference before the pointer is moved into `keep`. Only the last kept
    // entry is compared, so buffers used as A, A, B, A are kept three times, which costs an entry
    // but does no harm.
    d.indexBuffer = indexBuffer;
    // A pass's draws mostly share one index buffer: kept once in a row.
    if (pass_->keep.empty() || pass_->keep.back() != indexBuffer) pass_->keep.push_back(std::move(indexBuffer));
  }
  d.indexOffset = indexOffset;
  d.indexType = indexType;
  d.work = declared;
  pass_->draws.push_back(std::move(d));
}

// Applies to the next draw only: record() takes the value and puts SIZE_MAX, meaning none
// declared, in its place.
void MTLRenderCommandEncoder::setNextDrawWork(size_t pixels) {
  IM_ASSERT(!ended_);
  pass_->state.nextDrawWork = pixels;
}

void MTLRenderCommandEncoder::drawPrimitives(MTLPrimitiveType type, size_t vertexStart,
                                             size_t vertexCount) {
  record(type, vertexStart, vertexCount, 1, 0, nullptr, 0, MTLIndexTypeUInt16);
}
void MTLRenderCommandEncoder::drawPrimitives(MTLPrimitiveType type, size_t vertexStart,
                                             size_t vertexCount, size_t instanceCount) {
  record(type, vertexStart, vertexCount, instanceCount, 0, nullptr, 0, MTLIndexTypeUInt16);
}
void MTLRenderCommandEncoder::drawPrimitives(MTLPrimitiveType type, size_t vertexStart,
                                             size_t vertexCount, size_t instanceCount,
                                             size_t baseInstance) {
  record(type, vertexStart, vertexCount, instanceCount, baseInstance, nullptr, 0,
         MTLIndexTypeUInt16);
}
void MTLRenderCommandEncoder::drawIndexedPrimitives(MTLPrimitiveType type, size_t indexCount,
                                                    MTLIndexType indexType,
                                                    std::shared_ptr<MTLBuffer> indexBuffer,
                                                    size_t indexBufferOffset) {
  drawIndexedPrimitives(type, indexCount, indexType, std::move(indexBuffer), indexBufferOffset, 1);
}
void MTLRenderCommandEncoder::drawIndexedPrimitives(MTLPrimitiveType type, size_t indexCount,
                                                    MTLIndexType indexType,
                                                    std::shared_ptr<MTLBuffer> indexBuffer,
                                                    size_t indexBufferOffset,
                                                    size_t instanceCount) {
  // Must hold before record() is called, which would take a null buffer for a plain, unindexed
  // draw.
  IM_ASSERT(indexBuffer != nullptr);
  record(type, 0, indexCount, instanceCount, 0, std::move(indexBuffer), indexBufferOffset,
         indexType);
}

// Only for use while encoding, as endEncoding() gives up the record.
size_t MTLRenderCommandEncoder::drawCount() const { return pass_->draws.size(); }

void MTLRenderCommandEncoder::endEncoding() {
  finish();
  pass_->label = label_;
  // What no draw borrows goes now, as before; the rest when the pass has run.
  MTLDrawState& st = pass_->state;
  // Only state set after the last draw, or in a pass without draws, is unlent here. Lent objects
  // must stay, as the draws point at them until the pass has run.
  if (!st.pipelineLent) st.pipeline.reset();
  if (!st.depthStencilLent) st.depthStencil.reset();
  if (!st.vertexLent) st.vertex->clear();
  if (!st.fragmentLent) st.fragment->clear();
  // The hold takes over the record as the unique pointer lets go of it, so just one of them ends
  // up freeing or recycling it.
  MTLPassHold hold = RenderRecords::hold(pass_.get());
  MTLRenderPassRecord* record = pass_.release();
  // Tracing reads the record while the local hold still owns it. The hold moves to the command
  // buffer below, after which this method must not touch the record.
  if (MTLCaptureManager::sharedCaptureManager().isCapturing())
    MTLTraceRenderPass(*record, label_, owner_->capturedWork());
  // The command buffer holds the record through `keep` (and gives it back
  // once the pass has run): the function itself then fits in
  // std::function's own space, with no allocation of its own. What the
  // pass reads and writes, and its work, are found only if the executor
  // asks.
  MTLPassAccess access = accessOnDemand<MTLRenderPassRecord, MTLRenderPassAccess, MTLRenderPassWork>(record);
  owner_->endEncoder(this, [record] { MTLExecuteRenderPass(*record); }, std::move(access), std::move(hold));
}

// ---- compute ----
MTLComputeCommandEncoder::MTLComputeCommandEncoder(MTLCommandBuffer* owner)
    : MTLCommandEncoder(owner), pass_(std::make_unique<MTLComputePassRecord>()) {
  owner_->beginEncoder(this);
}
MTLComputeCommandEncoder::~MTLComputeCommandEncoder() = default;

// Gives the setters a table that no recorded dispatch shares, copying it first if need be.
MTLStageBindings& MTLComputeCommandEncoder::bindings() {
  IM_ASSERT(!ended_);
  return writable(pass_->bindings);
}

void MTLComputeCommandEncoder::setComputePipelineState(
    std::shared_ptr<MTLComputePipelineState> state) {
  IM_ASSERT(state != nullptr);
  pass_->pipeline = std::move(state);
}
void MTLComputeCommandEncoder::setBuffer(std::shared_ptr<MTLBuffer> buffer, size_t offset,
                                         size_t index) {
  bindBuffer(bindings(), std::move(buffer), offset, index);
}
void MTLComputeCommandEncoder::setBufferOffset(size_t offset, size_t index) {
  IM_ASSERT(index < kMTLMaxBufferBindings);
  bindings().buffer(index).offset = offset;
}
void MTLComputeCommandEncoder::setBytes(const void* bytes, size_t length, size_t index) {
  bindBytes(bindings(), pass_->arena, bytes, length, index);
}
void MTLComputeCommandEncoder::setTexture(std::shared_ptr<MTLTexture> texture, size_t index) {
  IM_ASSERT(index < kMTLMaxTextureBindings);
  bindings().texture(index) = std::move(texture);
}
void MTLComputeCommandEncoder::setSamplerState(std::shared_ptr<MTLSamplerState> sampler,
                                               size_t index) {
  IM_ASSERT(index < kMTLMaxSamplerBindings);
  bindings().sampler(index) = std::move(sampler);
}
void MTLComputeCommandEncoder::dispatchThreadgroups(MTLSize groups, MTLSize threads) {
  IM_ASSERT(!ended_ && pass_->pipeline != nullptr);
  // A height or depth of 0 counts as 1, so {64, 0, 0} is 64 threads. {32, 32, 1} gives 1024 and
  // just passes.
  IM_ASSERT(threads.width * std::max<size_t>(threads.height, 1) *
                std::max<size_t>(threads.depth, 1) <=
            1024);
  // A dispatch with nothing bound still gets a table, an empty one, so a recorded dispatch has no
  // null bindings.
  if (!pass_->bindings) pass_->bindings = MTLMakeStageBindings();
  auto norm = [](MTLSize s) {
    // Stores sizes with height and depth of at least 1, so {8, 0, 0} becomes {8, 1, 1}. A width of
    // 0 is kept.
    return MTLSize{s.width, std::max<size_t>(s.height, 1), std::max<size_t>(s.depth, 1)};
  };
  // The dispatch shares the pipeline and the table by reference count. That raised count is what
  // makes the next setter copy the table.
  pass_->dispatches.push_back({pass_->pipeline, pass_->bindings, norm(groups), norm(threads)});
}
void MTLComputeCommandEncoder::endEncoding() {
  finish();
  // The encoder's own references go now, while the recorded dispatches keep theirs.
  pass_->pipeline = nullptr;
  pass_->bindings = nullptr;
  // Shared rather than unique because std::function needs a copyable callable. The record is freed
  // with the last copy of the function and isn't recycled.
  auto pass = std::shared_ptr<MTLComputePassRecord>(std::move(pass_));
  if (MTLCaptureManager::sharedCaptureManager().isCapturing())
    MTLTraceComputePass(*pass, label_, owner_->capturedWork());
  owner_->endEncoder(this, [pass] { MTLExecuteComputePass(*pass); });
}

// ---- blit ----
MTLBlitCommandEncoder::MTLBlitCommandEncoder(MTLCommandBuffer* owner)
    : MTLCommandEncoder(owner), pass_(BlitRecords::take()) {
  owner_->beginEncoder(this);
}
MTLBlitCommandEncoder::~MTLBlitCommandEncoder() = default;

void MTLBlitCommandEncoder::copyFromTexture(std::shared_ptr<MTLTexture> source, size_t sourceSlice,
                                            size_t sourceLevel, MTLOrigin sourceOrigin,
                                            MTLSize sourceSize,
                                            std::shared_ptr<MTLTexture> destination,
                                            size_t destinationSlice, size_t destinationLevel,
                                            MTLOrigin destinationOrigin) {
  IM_ASSERT(!ended_ && source && destination);
  // Textures are copied as a single slice, between equal formats and sample counts.
  IM_ASSERT(sourceSlice == 0 && destinationSlice == 0);
  IM_ASSERT(source->pixelFormat() == destination->pixelFormat() &&
            source->sampleCount() == destination->sampleCount());
  IM_ASSERT(source->codec() != nullptr);
  // The levels are checked before their sizes are looked up. Both regions are then tested with the
  // one size, since a copy never scales.
  IM_ASSERT(sourceLevel < source->mipmapLevelCount() &&
            destinationLevel < destination->mipmapLevelCount());
  IM_ASSERT(sourceOrigin.x + sourceSize.width <= source->levelWidth(sourceLevel) &&
            sourceOrigin.y + sourceSize.height <= source->levelHeight(sourceLevel));
  IM_ASSERT(destinationOrigin.x + sourceSize.width <= destination->levelWidth(destinationLevel) &&
            destinationOrigin.y + sourceSize.height <= destination->levelHeight(destinationLevel));
  MTLBlitOp op;
  op.kind = MTLBlitOp::Copy;
  // The op owns references to both textures, so the caller may drop its own before the pass runs.
  op.source = std::move(source);
  op.destination = std::move(destination);
  op.sourceLevel = sourceLevel;
  op.destinationLevel = destinationLevel;
  op.sourceOrigin = sourceOrigin;
  op.destinationOrigin = destinationOrigin;
  op.size = sourceSize;
  pass_->ops.push_back(std::move(op));
}

void MTLBlitCommandEncoder::copyFromTexture(std::shared_ptr<MTLTexture> source,
                                            std::shared_ptr<MTLTexture> destination) {
  IM_ASSERT(source && destination);
  IM_ASSERT(source->width() == destination->width() && source->height() == destination->height());
  // Copies only the levels both textures have: a source with 9 levels and a destination with 1
  // give a single copy of level 0. The pointers are passed by copy because the next round needs
  // them again.
  size_t levels = std::min(source->mipmapLevelCount(), destination->mipmapLevelCount());
  for (size_t l = 0; l < levels; ++l) {
    copyFromTexture(source, 0, l, MTLOrigin{},
                    MTLSize{source->levelWidth(l), source->levelHeight(l), 1}, destination, 0, l,
                    MTLOrigin{});
  }
}

void MTLBlitCommandEncoder::generateMipmapsForTexture(std::shared_ptr<MTLTexture> texture) {
  IM_ASSERT(!ended_ && texture && texture->codec() != nullptr && texture->sampleCount() == 1);
  MTLBlitOp op;
  op.kind = MTLBlitOp::Mips;
  // Only the destination is set, as the texture is both read and written. It must be
  // single-sampled.
  op.destination = std::move(texture);
  pass_->ops.push_back(std::move(op));
}

void MTLBlitCommandEncoder::endEncoding() {
  finish();
  MTLPassHold hold = BlitRecords::hold(pass_.get());
  MTLBlitPassRecord* record = pass_.release();
  if (MTLCaptureManager::sharedCaptureManager().isCapturing())
    MTLTraceBlitPass(*record, label_, owner_->capturedWork());
  // As a render pass: the command buffer holds the record, and what it
  // touches is listed only if the executor asks.
  MTLPassAccess access = accessOnDemand<MTLBlitPassRecord, MTLBlitPassAccess>(record, MTLBlitPassWork(*record));
  owner_->endEncoder(this, [record] { MTLExecuteBlitPass(*record); }, std::move(access), std::move(hold));
}
