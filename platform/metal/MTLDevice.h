#pragma once
// The device: makes every resource, state, library and queue.
#include <memory>
#include <string>

#include "platform/metal/metal_types.h"

class MTLBuffer;
class MTLTexture;
class MTLSamplerState;
class MTLDepthStencilState;
class MTLLibrary;
class MTLFunction;
class MTLRenderPipelineState;
class MTLComputePipelineState;
class MTLCommandQueue;
struct MTLTextureDescriptor;
struct MTLSamplerDescriptor;
struct MTLDepthStencilDescriptor;
struct MTLRenderPipelineDescriptor;
struct MTLTileRenderPipelineDescriptor;

class MTLDevice : public std::enable_shared_from_this<MTLDevice> {
 public:
  MTLDevice() = default;
  MTLDevice(const MTLDevice&) = delete;
  MTLDevice& operator=(const MTLDevice&) = delete;

  std::string name() const { return "Inkmoor Software GPU"; }
  std::shared_ptr<MTLCommandQueue> newCommandQueue();

  // Zero-filled buffers of exactly `length` bytes; nullptr for length 0.
  std::shared_ptr<MTLBuffer> newBufferWithLength(size_t length, MTLResourceOptions options);
  std::shared_ptr<MTLBuffer> newBufferWithBytes(const void* bytes, size_t length,
                                                MTLResourceOptions options);
  // nullptr for an invalid descriptor (zero size, bad sample count or format).
  std::shared_ptr<MTLTexture> newTextureWithDescriptor(const MTLTextureDescriptor& desc);
  std::shared_ptr<MTLSamplerState> newSamplerStateWithDescriptor(const MTLSamplerDescriptor& desc);
  std::shared_ptr<MTLDepthStencilState> newDepthStencilStateWithDescriptor(
      const MTLDepthStencilDescriptor& desc);

  // Every function the application registered.
  std::shared_ptr<MTLLibrary> newDefaultLibrary();
  // Shading-language source cannot be compiled here: always nullptr, with
  // the reason in `error`.
  std::shared_ptr<MTLLibrary> newLibraryWithSource(const std::string& source, const void* options,
                                                   MTLError* error);

  // nullptr with `error` filled when the functions are missing or of the
  // wrong kind, formats do not fit, or the sample count is not 1 or 4.
  std::shared_ptr<MTLRenderPipelineState> newRenderPipelineStateWithDescriptor(
      const MTLRenderPipelineDescriptor& desc, MTLError* error);
  // Tile pipelines are not supported: always nullptr with `error` filled.
  std::shared_ptr<MTLRenderPipelineState> newRenderPipelineStateWithTileDescriptor(
      const MTLTileRenderPipelineDescriptor& desc, uint32_t options, void* reflection,
      MTLError* error);
  std::shared_ptr<MTLComputePipelineState> newComputePipelineStateWithFunction(
      std::shared_ptr<MTLFunction> function, MTLError* error);

  // The families the engine asks about are all supported (16384 textures).
  bool supportsFeatureSet(MTLFeatureSet featureSet) const;
  size_t maxTextureSide() const { return 16384; }
  // Row alignment of textures over buffers: 16 bytes for every format.
  size_t minimumLinearTextureAlignmentForPixelFormat(MTLPixelFormat format) const;
};

// The one device of the process (the same object every call).
std::shared_ptr<MTLDevice> MTLCreateSystemDefaultDevice();
