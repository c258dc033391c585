#include "platform/metal/MTLBuffer.h"

#include <cstdlib>
#include <cstring>

#include "platform/base/im_assert.h"
#include "platform/metal/MTLTexture.h"
#include "platform/metal/metal_memory.h"

namespace {

// Bytes allocated for a buffer: room for 16-byte vector reads at the end.
size_t paddedLength(size_t length) { return ((length + 63) & ~size_t{63}) + 64; }

}  // namespace

MTLBuffer::MTLBuffer(size_t length, MTLResourceOptions options)
    : length_(length), options_(options) {
  uint32_t mode = (options >> 4) & 0xF;
  storage_ = mode == 2 ? MTLStorageModePrivate
                       : (mode == 3 ? MTLStorageModeMemoryless : MTLStorageModeShared);
  data_ = MTLAllocateZeroed(paddedLength(length));
}

MTLBuffer::~MTLBuffer() { MTLFreeZeroed(data_, paddedLength(length_)); }

void* MTLBuffer::contents() const { return storage_ == MTLStorageModeShared ? data_ : nullptr; }

std::shared_ptr<MTLTexture> MTLBuffer::newTextureWithDescriptor(const MTLTextureDescriptor& desc,
                                                                size_t offset, size_t bytesPerRow) {
  if (!MTLTextureDescriptorIsValid(desc) || desc.mipmapLevelCount != 1 || desc.sampleCount != 1 ||
      MTLPixelFormatIsDepthStencil(desc.pixelFormat)) {
    return nullptr;
  }
  size_t bpp = MTLPixelFormatBytesPerPixel(desc.pixelFormat);
  if (bytesPerRow < desc.width * bpp || bytesPerRow % 16 != 0) return nullptr;
  if (offset + bytesPerRow * (desc.height - 1) + desc.width * bpp > length_) return nullptr;
  return std::make_shared<MTLTexture>(desc, shared_from_this(), offset, bytesPerRow);
}
