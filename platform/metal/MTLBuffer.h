#pragma once
// A block of GPU-visible memory. Shared buffers expose their bytes through
// contents(); private ones return nullptr there (only kernels and draws
// reach their memory).
#include <cstdint>
#include <memory>
#include <string>

#include "platform/metal/metal_types.h"

class MTLTexture;
struct MTLTextureDescriptor;

class MTLBuffer : public std::enable_shared_from_this<MTLBuffer> {
 public:
  // Zero-filled memory of exactly `length` bytes (64-byte aligned).
  MTLBuffer(size_t length, MTLResourceOptions options);
  ~MTLBuffer();
  MTLBuffer(const MTLBuffer&) = delete;
  MTLBuffer& operator=(const MTLBuffer&) = delete;

  size_t length() const { return length_; }
  // CPU pointer for shared storage; nullptr for private storage.
  void* contents() const;
  MTLStorageMode storageMode() const { return storage_; }
  MTLResourceOptions resourceOptions() const { return options_; }
  const std::string& label() const { return label_; }
  void setLabel(std::string label) { label_ = std::move(label); }

  // A texture over this buffer's memory from `offset`, rows `bytesPerRow`
  // apart (a multiple of minimumLinearTextureAlignmentForPixelFormat).
  // Writes through contents() show in the texture and the other way round.
  // Returns nullptr for a descriptor that cannot live in a buffer (mip
  // chains, multisample, depth/stencil formats) or that does not fit.
  std::shared_ptr<MTLTexture> newTextureWithDescriptor(const MTLTextureDescriptor& desc,
                                                       size_t offset, size_t bytesPerRow);

  // The memory in any storage mode, for draws and kernels.
  uint8_t* gpuData() const { return data_; }

 private:
  size_t length_;
  MTLResourceOptions options_;
  MTLStorageMode storage_;
  uint8_t* data_;
  std::string label_;
};
