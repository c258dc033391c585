#pragma once
// Encoders record work into a command buffer; nothing runs until the
// command buffer is committed. Only one encoder of a command buffer records
// at a time; endEncoding() hands its work to the command buffer.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <memory_resource>
#include <string>
#include <string_view>
#include <vector>

#include "platform/metal/MTLRenderPass.h"
#include "platform/metal/metal_types.h"

class MTLBuffer;
class MTLTexture;
class MTLSamplerState;
class MTLDepthStencilState;
class MTLRenderPipelineState;
class MTLComputePipelineState;
class MTLCommandBuffer;
struct MTLRenderPassRecord;
struct MTLComputePassRecord;
struct MTLBlitPassRecord;
struct MTLStageBindings;

class MTLCommandEncoder {
 public:
  explicit MTLCommandEncoder(MTLCommandBuffer* owner) : owner_(owner) {}
  virtual ~MTLCommandEncoder() = default;
  MTLCommandEncoder(const MTLCommandEncoder&) = delete;
  MTLCommandEncoder& operator=(const MTLCommandEncoder&) = delete;

  const std::string& label() const { return label_; }
  void setLabel(std::string label) { label_ = std::move(label); }
  void pushDebugGroup(std::string_view name);
  void popDebugGroup();
  // Every group pushed so far, in order (kept for tests and traces).
  std::vector<std::string> debugGroups() const;
  bool isEnded() const { return ended_; }
  virtual void endEncoding() = 0;

 protected:
  void finish();  // marks the end and releases the command buffer's encoder slot
  // An ended encoder made ready to record into `owner` again, as a new one
  // would: no label, no debug groups.
  void restart(MTLCommandBuffer* owner);
  MTLCommandBuffer* owner_;
  std::string label_;
  // A pass's few groups (a composite's name for each tile it draws) take
  // their storage from room inside the encoder: only more than that
  // allocates.
  static constexpr size_t kGroupRoom = 384;
  alignas(std::max_align_t) std::byte groupRoom_[kGroupRoom];
  std::pmr::monotonic_buffer_resource groupSource_{groupRoom_, kGroupRoom};
  std::pmr::vector<std::pmr::string> debugGroups_{&groupSource_};
  int depth_ = 0;
  bool ended_ = false;
};

class MTLRenderCommandEncoder : public MTLCommandEncoder {
 public:
  // Takes the descriptor's references over.
  MTLRenderCommandEncoder(MTLCommandBuffer* owner, MTLRenderPassDescriptor&& desc);
  ~MTLRenderCommandEncoder() override;
  // An encoder whose pass has ended records a new pass into `owner`, as a
  // new encoder made with `desc` would: whoever made it may keep it for
  // the next pass rather than make another.
  void restart(MTLCommandBuffer* owner, MTLRenderPassDescriptor&& desc);

  // A reference is taken only when the state changes.
  void setRenderPipelineState(const std::shared_ptr<MTLRenderPipelineState>& state);
  void setDepthStencilState(const std::shared_ptr<MTLDepthStencilState>& state);
  void setStencilReferenceValue(uint32_t value);
  void setStencilReferenceValues(uint32_t front, uint32_t back);
  void setCullMode(MTLCullMode mode);
  void setFrontFacingWinding(MTLWinding winding);
  void setScissorRect(MTLScissorRect rect);  // clamped to the target
  void setViewport(MTLViewport viewport);

  void setVertexBuffer(std::shared_ptr<MTLBuffer> buffer, size_t offset, size_t index);
  void setVertexBufferOffset(size_t offset, size_t index);
  void setVertexBytes(const void* bytes, size_t length, size_t index);
  void setVertexTexture(std::shared_ptr<MTLTexture> texture, size_t index);
  void setVertexSamplerState(std::shared_ptr<MTLSamplerState> sampler, size_t index);
  void setFragmentBuffer(std::shared_ptr<MTLBuffer> buffer, size_t offset, size_t index);
  void setFragmentBufferOffset(size_t offset, size_t index);
  void setFragmentBytes(const void* bytes, size_t length, size_t index);
  void setFragmentTexture(std::shared_ptr<MTLTexture> texture, size_t index);
  void setFragmentSamplerState(std::shared_ptr<MTLSamplerState> sampler, size_t index);
  // Tile-stage bindings are accepted and ignored (no tile pipeline runs).
  void setTileBuffer(std::shared_ptr<MTLBuffer> buffer, size_t offset, size_t index);
  void setTileBytes(const void* bytes, size_t length, size_t index);
  void setTileTexture(std::shared_ptr<MTLTexture> texture, size_t index);
  void setTileSamplerState(std::shared_ptr<MTLSamplerState> sampler, size_t index);

  // Triangles and triangle strips are drawn; points and lines stop the
  // program.
  void drawPrimitives(MTLPrimitiveType type, size_t vertexStart, size_t vertexCount);
  void drawPrimitives(MTLPrimitiveType type, size_t vertexStart, size_t vertexCount,
                      size_t instanceCount);
  void drawPrimitives(MTLPrimitiveType type, size_t vertexStart, size_t vertexCount,
                      size_t instanceCount, size_t baseInstance);
  void drawIndexedPrimitives(MTLPrimitiveType type, size_t indexCount, MTLIndexType indexType,
                             std::shared_ptr<MTLBuffer> indexBuffer, size_t indexBufferOffset);
  void drawIndexedPrimitives(MTLPrimitiveType type, size_t indexCount, MTLIndexType indexType,
                             std::shared_ptr<MTLBuffer> indexBuffer, size_t indexBufferOffset,
                             size_t instanceCount);

  // The pixels the next draw call shades at most (per sample), where
  // whoever encodes it knows them (a brush knows its stamps' boxes): the
  // executor then takes them as the draw's work rather than running its
  // vertex stage to find it. Only the next draw call takes it.
  void setNextDrawWork(size_t pixels);

  void endEncoding() override;

  // Draw calls recorded so far.
  size_t drawCount() const;

 private:
  MTLStageBindings& stage(int which);
  void begin(MTLRenderPassDescriptor&& desc);
  void record(MTLPrimitiveType type, size_t start, size_t count, size_t instances,
              size_t baseInstance, std::shared_ptr<MTLBuffer> indexBuffer, size_t indexOffset,
              MTLIndexType indexType);
  std::unique_ptr<MTLRenderPassRecord> pass_;
};

class MTLComputeCommandEncoder : public MTLCommandEncoder {
 public:
  explicit MTLComputeCommandEncoder(MTLCommandBuffer* owner);
  ~MTLComputeCommandEncoder() override;

  void setComputePipelineState(std::shared_ptr<MTLComputePipelineState> state);
  void setBuffer(std::shared_ptr<MTLBuffer> buffer, size_t offset, size_t index);
  void setBufferOffset(size_t offset, size_t index);
  void setBytes(const void* bytes, size_t length, size_t index);
  void setTexture(std::shared_ptr<MTLTexture> texture, size_t index);
  void setSamplerState(std::shared_ptr<MTLSamplerState> sampler, size_t index);
  // Runs the kernel once per threadgroup of the grid.
  void dispatchThreadgroups(MTLSize threadgroupsPerGrid, MTLSize threadsPerThreadgroup);
  void endEncoding() override;

 private:
  MTLStageBindings& bindings();
  std::unique_ptr<MTLComputePassRecord> pass_;
};

class MTLBlitCommandEncoder : public MTLCommandEncoder {
 public:
  explicit MTLBlitCommandEncoder(MTLCommandBuffer* owner);
  ~MTLBlitCommandEncoder() override;

  // Copies a region of one level/slice to another texture of the same pixel
  // format and sample count.
  void copyFromTexture(std::shared_ptr<MTLTexture> source, size_t sourceSlice, size_t sourceLevel,
                       MTLOrigin sourceOrigin, MTLSize sourceSize,
                       std::shared_ptr<MTLTexture> destination, size_t destinationSlice,
                       size_t destinationLevel, MTLOrigin destinationOrigin);
  // Copies every level both textures have, whole.
  void copyFromTexture(std::shared_ptr<MTLTexture> source, std::shared_ptr<MTLTexture> destination);
  // Rebuilds levels 1.. from level 0 with a 2 x 2 box filter.
  void generateMipmapsForTexture(std::shared_ptr<MTLTexture> texture);
  void endEncoding() override;

 private:
  std::unique_ptr<MTLBlitPassRecord> pass_;
};
