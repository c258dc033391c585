#pragma once
// A rectangle of pixels that lives as a CPU bitmap, a GPU texture, or one
// Metal buffer backing both at once (shared mode). Each side is allocated
// when first needed; two staleness flags say which side must be refreshed
// before use, and the other side is copied on demand. CPU locks are
// counted atomically, and the last command buffer that used the texture is
// remembered so that CPU access can wait for the GPU.
//
// GPU sides are created and destroyed on the main thread only; the pool and
// the allocation steps are not locked. Lock, unlock and syncCpuIfDirty may
// run on tile-pass worker threads.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "gpu/gpu_metal.h"
#include "platform/cg/cg_context.h"
#include "platform/cg/cg_geometry.h"

class MTLBuffer;
class MTLTexture;
class MTLCommandBuffer;
class UIColor;
class UIImage;

inline constexpr uint64_t IMGraphicsBufferOptionSingleChannel = 1;
inline constexpr uint64_t IMGraphicsBufferOptionHighPrecision = 2;
inline constexpr uint64_t IMGraphicsBufferOptionHighPrecisionColor = 4;
inline constexpr uint64_t IMGraphicsBufferOptionGpuOnly = 8;
inline constexpr uint64_t IMGraphicsBufferOptionShaderWrite = 16;
inline constexpr uint64_t IMGraphicsBufferOptionMipmapped = 32;
inline constexpr uint64_t IMGraphicsBufferOptionSRGB = 64;

enum IMGraphicsBufferMemory : int64_t {
  IMGraphicsBufferMemoryNone = 0,
  IMGraphicsBufferMemoryCpu = 1,     // the bitmap is primary; a texture may be a copy
  IMGraphicsBufferMemoryGpu = 2,     // the texture is primary; a bitmap may be a copy
  IMGraphicsBufferMemoryShared = 3,  // one Metal buffer is both; nothing is copied
};

class IMGraphicsBuffer {
 public:
  // Options 8 or 32 allocate the texture now; otherwise, without a
  // high-precision bit, shared memory is allocated now; else nothing yet.
  IMGraphicsBuffer(CGSize size, uint64_t options);
  // Adopts (and from now on owns) an existing texture.
  explicit IMGraphicsBuffer(gpu_texture texture);
  virtual ~IMGraphicsBuffer();
  IMGraphicsBuffer(const IMGraphicsBuffer&) = delete;
  IMGraphicsBuffer& operator=(const IMGraphicsBuffer&) = delete;

  // The bitmap, current and locked; nullptr when no bitmap can be made
  // (or for a high-precision colour buffer, which has no CPU side).
  CGContextRef lock();
  void unlockModified(bool modified);
  // The shared memory, locked, with its row stride; nullptr for buffers
  // that are not shared.
  void* lockBitsWithStride(uint32_t* stride);
  void unlockBits();
  bool isLocked() const { return _locked.load() != 0; }

  gpu_texture gpuTexture();
  gpu_buffer gpuBuffer();
  void gpuAccessedWith(gpu_cmdbuf cmdbuf);

  // A number that moves whenever the pixels may change: every way in to them
  // that can write (the locks and their unlocks, the texture or buffer handed
  // out, a command buffer recorded as using them, a clear) moves it. Whoever
  // keeps something worked out from the pixels reads them through the two
  // read-only ways in below, which leave it alone.
  uint64_t contentVersion() const { return _version.load(std::memory_order_relaxed); }
  // The texture for a pass that only reads it, and that pass's record.
  gpu_texture gpuTextureForReading();
  void gpuReadWith(gpu_cmdbuf cmdbuf);
  // Whether the last command buffer recorded as using the pixels is one not
  // yet committed other than `cmdbuf` (its work runs after what `cmdbuf`
  // reads now).
  bool usedByUncommittedOtherThan(gpu_cmdbuf cmdbuf);
  void waitForPending();
  void syncCpuIfDirty();
  void syncCpuFromGpu();
  void syncGpuFromCpu();

  void clear();
  void clearWithCmdbuf(gpu_cmdbuf cmdbuf);
  void clearWithColor(const std::shared_ptr<UIColor>& color, gpu_cmdbuf cmdbuf);
  std::shared_ptr<UIImage> toImage();

  uint64_t options() const { return _options; }
  CGSize size() const { return _size; }
  IMGraphicsBufferMemory memory() const { return _memory; }
  bool cpuDirty() const { return _cpuDirty.load(); }
  bool gpuDirty() const { return _gpuDirty.load(); }
  // Hooks for owners that keep buffers in free lists.
  virtual void setEmpty(bool empty);
  virtual void trimMemory();

  // The process-wide pool of reusable buffers (main thread only).
  static std::shared_ptr<IMGraphicsBuffer> poolGetBufferWithSize(CGSize size, uint64_t options);
  static void poolPutBuffer(std::shared_ptr<IMGraphicsBuffer> buffer);
  static void trimPoolMemory();

  // GPU format and CPU bytes per pixel of an option set.
  static gpu_format gpuFormatForOptions(uint64_t options);

 private:
  void allocCpu();
  void allocGpu();
  void allocShared();
  void allocSharedCpuContext();
  void allocSharedGpuTexture();
  bool makeBitmap();
  bool hasCpuSide() const;
  size_t cpuBytesPerPixel() const;
  // The last command buffer recorded as using the pixels, forgotten here;
  // with `committedOnly`, none while that one is still being recorded.
  std::shared_ptr<MTLCommandBuffer> takePending(bool committedOnly = false);

  std::shared_ptr<MTLBuffer> _buffer;
  uint64_t _bytesPerRow = 0;
  CGContextRef _context;
  gpu_buffer _gpuBuffer = {0};
  gpu_texture _gpuTexture = {0};
  std::atomic<int32_t> _locked{0};
  IMGraphicsBufferMemory _memory = IMGraphicsBufferMemoryNone;
  std::shared_ptr<MTLTexture> _metalTexture;
  uint64_t _options = 0;
  CGSize _size = {0, 0};
  std::mutex _pendingMutex;
  std::weak_ptr<MTLCommandBuffer> _pendingCommandBuffer;
  std::atomic<bool> _hasPending{false};  // _pendingCommandBuffer was set since last taken
  std::atomic<bool> _cpuDirty{false};
  std::atomic<bool> _gpuDirty{false};
  std::atomic<uint64_t> _version{0};

  void touch() { _version.fetch_add(1, std::memory_order_relaxed); }
};
