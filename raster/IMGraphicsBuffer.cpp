#include "raster/IMGraphicsBuffer.h"

#include <cstring>
#include <vector>

#include "gpu/im_cocoa.h"
#include "platform/base/im_assert.h"
#include "platform/base/im_thread.h"
#include "platform/cg/cg_bitmap_context.h"
#include "platform/dispatch/dispatch.h"
#include "platform/metal/MTLBuffer.h"
#include "platform/metal/MTLCommandBuffer.h"
#include "platform/metal/MTLDevice.h"
#include "platform/metal/MTLTexture.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIImage.h"

namespace {

bool high_precision(uint64_t options) {
  return options & (IMGraphicsBufferOptionHighPrecision | IMGraphicsBufferOptionHighPrecisionColor);
}

std::shared_ptr<MTLDevice> engine_device() {
  std::shared_ptr<MTLDevice> device = im_cocoa_device();
  return device ? device : MTLCreateSystemDefaultDevice();
}

}  // namespace

gpu_format IMGraphicsBuffer::gpuFormatForOptions(uint64_t options) {
  if (options & IMGraphicsBufferOptionSRGB) return gpu_format_rgba8unorm_srgb;
  if (options & IMGraphicsBufferOptionSingleChannel) {
    return (options & IMGraphicsBufferOptionHighPrecision) ? gpu_format_r16f : gpu_format_r8unorm;
  }
  if (options & IMGraphicsBufferOptionHighPrecisionColor) return gpu_format_rgba16f;
  return gpu_format_rgba8unorm;
}

IMGraphicsBuffer::IMGraphicsBuffer(CGSize size, uint64_t options) : _options(options), _size(size) {
  if (options & (IMGraphicsBufferOptionGpuOnly | IMGraphicsBufferOptionMipmapped)) {
    allocGpu();
  } else if (!high_precision(options)) {
    allocShared();
  }
}

IMGraphicsBuffer::IMGraphicsBuffer(gpu_texture texture) : _gpuTexture(texture) {
  gpu_texture_desc desc;
  gpu_texture_get_desc(texture, &desc);
  _size = CGSizeMake(desc.dims_x, desc.dims_y);
  _options = IMGraphicsBufferOptionGpuOnly;
  if (desc.mips != 1) _options |= IMGraphicsBufferOptionMipmapped;
  if (desc.shader_write) _options |= IMGraphicsBufferOptionShaderWrite;
  _memory = IMGraphicsBufferMemoryGpu;
}

IMGraphicsBuffer::~IMGraphicsBuffer() {
  _context.reset();
  gpu_buffer buffer = _gpuBuffer;
  gpu_texture texture = _gpuTexture;
  if (!buffer.id && !texture.id) return;
  auto destroy = [buffer, texture] {
    if (buffer.id) gpu_destroy_buffer(buffer);
    if (texture.id) gpu_destroy_texture(texture);
  };
  if (im_is_main_thread()) {
    destroy();
  } else {
    dispatch_async(dispatch_get_main_queue(), destroy);
  }
}

// ---- allocation ----
size_t IMGraphicsBuffer::cpuBytesPerPixel() const {
  if (!(_options & IMGraphicsBufferOptionSingleChannel)) return 4;
  return (_options & IMGraphicsBufferOptionHighPrecision) ? 2 : 1;
}

bool IMGraphicsBuffer::hasCpuSide() const {
  // A high-precision colour texture holds 8 bytes a pixel; an 8-bit bitmap
  // cannot mirror it, so such buffers live on the GPU only.
  return (_options & IMGraphicsBufferOptionSingleChannel) ||
         !(_options & IMGraphicsBufferOptionHighPrecisionColor);
}

bool IMGraphicsBuffer::makeBitmap() {
  auto w = size_t(_size.width), h = size_t(_size.height);
  if (_options & IMGraphicsBufferOptionSingleChannel) {
    size_t bpc = cpuBytesPerPixel() * 8;
    _context = CGBitmapContextCreate(nullptr, w, h, bpc, w * cpuBytesPerPixel(), CGColorSpaceCreateDeviceGray(),
                                     kCGImageAlphaNone | (bpc == 16 ? kCGBitmapByteOrder16Little : 0));
  } else {
    _context = CGBitmapContextCreate(nullptr, w, h, 8, w * 4, CGColorSpaceCreateDeviceRGB(),
                                     kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
  }
  return _context != nullptr;
}

void IMGraphicsBuffer::allocCpu() {
  if (_memory == IMGraphicsBufferMemoryNone) _memory = IMGraphicsBufferMemoryCpu;
  makeBitmap();
}

void IMGraphicsBuffer::allocGpu() {
  if (_memory == IMGraphicsBufferMemoryNone) _memory = IMGraphicsBufferMemoryGpu;
  gpu_texture_desc desc;
  desc.dims_x = uint32_t(_size.width);
  desc.dims_y = uint32_t(_size.height);
  desc.format = gpuFormatForOptions(_options);
  desc.mips = (_options & IMGraphicsBufferOptionMipmapped) ? 0 : 1;
  desc.render_target = true;
  desc.shader_write = (_options & IMGraphicsBufferOptionShaderWrite) != 0;
  _gpuTexture = gpu_create_texture(&desc);
}

void IMGraphicsBuffer::allocShared() {
  _memory = IMGraphicsBufferMemoryShared;
  std::shared_ptr<MTLDevice> device = engine_device();
  bool single = _options & IMGraphicsBufferOptionSingleChannel;
  MTLPixelFormat format = (_options & IMGraphicsBufferOptionSRGB) ? MTLPixelFormatBGRA8Unorm_sRGB
                          : single                               ? MTLPixelFormatR8Unorm
                                                                 : MTLPixelFormatBGRA8Unorm;
  auto w = size_t(_size.width), h = size_t(_size.height);
  size_t align = device->minimumLinearTextureAlignmentForPixelFormat(format);
  size_t row = w * (single ? 1 : 4);
  _bytesPerRow = (row + align - 1) / align * align;
  _buffer = device->newBufferWithLength(h * _bytesPerRow, MTLResourceStorageModeShared);
  IM_ASSERT(_buffer);
  MTLTextureDescriptor desc = MTLTextureDescriptor::texture2DDescriptorWithPixelFormat(format, w, h, false);
  desc.storageMode = MTLStorageModeShared;
  desc.usage = MTLTextureUsageShaderRead | MTLTextureUsageRenderTarget;
  if (_options & IMGraphicsBufferOptionShaderWrite) desc.usage |= MTLTextureUsageShaderWrite;
  _metalTexture = _buffer->newTextureWithDescriptor(desc, 0, _bytesPerRow);
  IM_ASSERT(_metalTexture);
}

void IMGraphicsBuffer::allocSharedCpuContext() {
  bool single = _options & IMGraphicsBufferOptionSingleChannel;
  _context = CGBitmapContextCreate(
      _buffer->contents(), size_t(_size.width), size_t(_size.height), 8, _bytesPerRow,
      single ? CGColorSpaceCreateDeviceGray() : CGColorSpaceCreateDeviceRGB(),
      single ? kCGImageAlphaNone : (kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little));
}

void IMGraphicsBuffer::allocSharedGpuTexture() {
  gpu_texture_desc desc;
  desc.dims_x = uint32_t(_size.width);
  desc.dims_y = uint32_t(_size.height);
  desc.format = gpuFormatForOptions(_options);
  desc.mips = 1;
  desc.render_target = true;
  desc.shader_write = (_options & IMGraphicsBufferOptionShaderWrite) != 0;
  desc.user0 = 1;
  desc.native = _metalTexture;
  _gpuTexture = gpu_create_texture(&desc);
  IM_ASSERT(_gpuTexture.id);
}

// ---- CPU access ----
CGContextRef IMGraphicsBuffer::lock() {
  touch();
  waitForPending();
  switch (_memory) {
    case IMGraphicsBufferMemoryShared:
      if (!_context) allocSharedCpuContext();
      break;
    case IMGraphicsBufferMemoryNone:
      if (hasCpuSide()) allocCpu();
      break;
    case IMGraphicsBufferMemoryCpu:
      // A clear recorded on the texture copy is newer than the bitmap.
      if (_cpuDirty && _gpuTexture.id) syncCpuFromGpu();
      break;
    case IMGraphicsBufferMemoryGpu:
      if (!hasCpuSide()) break;
      if (!_context) {
        allocCpu();
        syncCpuFromGpu();
      } else if (_cpuDirty) {
        syncCpuFromGpu();
      }
      _memory = IMGraphicsBufferMemoryCpu;
      break;
  }
  ++_locked;
  return _context;
}

void IMGraphicsBuffer::unlockModified(bool modified) {
  touch();
  --_locked;
  if (modified) _gpuDirty = true;
}

void* IMGraphicsBuffer::lockBitsWithStride(uint32_t* stride) {
  touch();
  waitForPending();
  ++_locked;
  if (stride) *stride = uint32_t(_bytesPerRow);
  return _buffer ? _buffer->contents() : nullptr;
}

void IMGraphicsBuffer::unlockBits() {
  touch();
  --_locked;
}

// ---- GPU access ----
gpu_texture IMGraphicsBuffer::gpuTexture() {
  touch();
  return gpuTextureForReading();
}

gpu_texture IMGraphicsBuffer::gpuTextureForReading() {
  if (_gpuTexture.id && _memory != IMGraphicsBufferMemoryShared && _gpuDirty) syncGpuFromCpu();
  switch (_memory) {
    case IMGraphicsBufferMemoryShared:
      if (!_gpuTexture.id) allocSharedGpuTexture();
      break;
    case IMGraphicsBufferMemoryCpu:
      if (!_gpuTexture.id) {
        allocGpu();
        syncGpuFromCpu();
      }
      break;
    case IMGraphicsBufferMemoryNone:
      if (high_precision(_options)) {
        allocGpu();
        clear();
      } else {
        allocShared();
        allocSharedGpuTexture();
      }
      break;
    case IMGraphicsBufferMemoryGpu:
      break;
  }
  IM_ASSERT(_gpuTexture.id);
  return _gpuTexture;
}

gpu_buffer IMGraphicsBuffer::gpuBuffer() {
  gpuTexture();
  if (!_gpuBuffer.id && _buffer) {
    gpu_buffer_desc desc;
    desc.bytes = uint32_t(_buffer->length());
    desc.usage = gpu_usage_immutable;
    desc.native = _buffer;
    _gpuBuffer = gpu_create_buffer(&desc);
  }
  IM_ASSERT(_gpuBuffer.id);
  return _gpuBuffer;
}

void IMGraphicsBuffer::gpuAccessedWith(gpu_cmdbuf cmdbuf) {
  touch();
  gpuReadWith(cmdbuf);
}

void IMGraphicsBuffer::gpuReadWith(gpu_cmdbuf cmdbuf) {
  std::lock_guard<std::mutex> hold(_pendingMutex);
  _pendingCommandBuffer = gpu_cmdbuf_get_native(cmdbuf);
  _hasPending.store(true, std::memory_order_release);
}

bool IMGraphicsBuffer::usedByUncommittedOtherThan(gpu_cmdbuf cmdbuf) {
  std::lock_guard<std::mutex> hold(_pendingMutex);
  const std::shared_ptr<MTLCommandBuffer> pending = _pendingCommandBuffer.lock();
  return pending && pending != gpu_cmdbuf_get_native(cmdbuf) &&
         pending->status() == MTLCommandBufferStatusNotEnqueued;
}

std::shared_ptr<MTLCommandBuffer> IMGraphicsBuffer::takePending(bool committedOnly) {
  // Most buffers have none: no lock for them (a save syncs every tile).
  if (!_hasPending.load(std::memory_order_acquire)) return nullptr;
  std::lock_guard<std::mutex> hold(_pendingMutex);
  std::shared_ptr<MTLCommandBuffer> pending = _pendingCommandBuffer.lock();
  if (committedOnly && pending && pending->status() == MTLCommandBufferStatusNotEnqueued) return nullptr;
  _pendingCommandBuffer.reset();
  _hasPending.store(false, std::memory_order_relaxed);
  return pending;
}

void IMGraphicsBuffer::waitForPending() {
  if (!im_is_main_thread() || !_gpuTexture.id) return;
  std::shared_ptr<MTLCommandBuffer> pending = takePending();
  if (pending && pending->status() != MTLCommandBufferStatusCompleted) pending->waitUntilCompleted();
}

void IMGraphicsBuffer::syncCpuIfDirty() {
  // A command buffer the main thread is still recording stays its own: its
  // work has not reached the pixels yet, and only the main thread can
  // commit it, so a worker reading meanwhile (an autosave's tiles) neither
  // waits for it nor takes it from the main thread's next wait.
  std::shared_ptr<MTLCommandBuffer> pending = takePending(!im_is_main_thread());
  if (pending && pending->status() != MTLCommandBufferStatusCompleted) pending->waitUntilCompleted();
  if (_memory == IMGraphicsBufferMemoryShared || !hasCpuSide()) return;
  bool made = false;
  if (!_context) {
    allocCpu();
    made = true;
  }
  if (_cpuDirty || made) syncCpuFromGpu();
}

void IMGraphicsBuffer::syncCpuFromGpu() {
  if (!_gpuTexture.id || !hasCpuSide()) return;
  if (!_context && !makeBitmap()) return;
  gpu_texture_read(_gpuTexture, CGBitmapContextGetData(_context));
  _cpuDirty = false;
}

void IMGraphicsBuffer::syncGpuFromCpu() {
  if (!_context || !_gpuTexture.id) return;
  size_t stride = CGBitmapContextGetBytesPerRow(_context);
  gpu_texture_set_bits(_gpuTexture, 0, 0, uint32_t(stride * CGBitmapContextGetHeight(_context)),
                       CGBitmapContextGetData(_context), uint32_t(stride));
  _gpuDirty = false;
}

// ---- clearing ----
void IMGraphicsBuffer::clear() {
  touch();
  if (_context && _memory != IMGraphicsBufferMemoryShared) {
    std::memset(CGBitmapContextGetData(_context), 0,
                CGBitmapContextGetBytesPerRow(_context) * CGBitmapContextGetHeight(_context));
  } else {
    gpu_cmdbuf cmdbuf = gpu_cmdbuf_begin("clear");
    clearWithCmdbuf(cmdbuf);
    gpu_cmdbuf_commit(cmdbuf);
    gpu_destroy_cmdbuf(cmdbuf);
  }
  _cpuDirty = false;
  _gpuDirty = false;
}

void IMGraphicsBuffer::clearWithCmdbuf(gpu_cmdbuf cmdbuf) { clearWithColor(UIColor::clearColor(), cmdbuf); }

void IMGraphicsBuffer::clearWithColor(const std::shared_ptr<UIColor>& color, gpu_cmdbuf cmdbuf) {
  touch();
  gpu_render_desc desc;
  desc.label = "clear";
  desc.color = gpuTexture();
  desc.color_load = gpu_load_clear;
  desc.color_store = gpu_store_store;
  CGFloat r = 0, g = 0, b = 0, a = 0;
  if (color) color->getRed(&r, &g, &b, &a);
  desc.clear_color[0] = float(r);
  desc.clear_color[1] = float(g);
  desc.clear_color[2] = float(b);
  desc.clear_color[3] = float(a);
  gpu_encoder enc = gpu_render_begin(cmdbuf, &desc);
  gpu_render_end(enc);
  gpu_destroy_encoder(enc);
  gpuAccessedWith(cmdbuf);
  _cpuDirty = true;
  _gpuDirty = false;
}

std::shared_ptr<UIImage> IMGraphicsBuffer::toImage() {
  CGContextRef context = lock();
  std::shared_ptr<UIImage> image;
  if (context) image = UIImage::imageWithCGImage(CGBitmapContextCreateImage(context), 1);
  unlockModified(false);
  return image;
}

void IMGraphicsBuffer::setEmpty(bool) {}

void IMGraphicsBuffer::trimMemory() {}

// ---- pool ----
namespace {
std::vector<std::shared_ptr<IMGraphicsBuffer>>& pool() {
  static auto* buffers = new std::vector<std::shared_ptr<IMGraphicsBuffer>>();
  return *buffers;
}
}  // namespace

std::shared_ptr<IMGraphicsBuffer> IMGraphicsBuffer::poolGetBufferWithSize(CGSize size, uint64_t options) {
  auto& buffers = pool();
  for (auto it = buffers.begin(); it != buffers.end(); ++it) {
    const auto& b = *it;
    if (b->size().width == size.width && b->size().height == size.height && b->options() == options) {
      std::shared_ptr<IMGraphicsBuffer> found = b;
      buffers.erase(it);
      return found;
    }
  }
  return std::make_shared<IMGraphicsBuffer>(size, options);
}

void IMGraphicsBuffer::poolPutBuffer(std::shared_ptr<IMGraphicsBuffer> buffer) {
  if (buffer) pool().push_back(std::move(buffer));
}

void IMGraphicsBuffer::trimPoolMemory() { pool().clear(); }
