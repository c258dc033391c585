#include "platform/metal/MTLDevice.h"

#include <cstring>

#include "platform/base/im_assert.h"
#include "platform/metal/MTLBuffer.h"
#include "platform/metal/MTLCommandBuffer.h"
#include "platform/metal/MTLDepthStencilState.h"
#include "platform/metal/MTLLibrary.h"
#include "platform/metal/MTLPipeline.h"
#include "platform/metal/MTLSamplerState.h"
#include "platform/metal/MTLTexture.h"

size_t MTLVertexFormatSize(MTLVertexFormat format) {
  switch (format) {
    case MTLVertexFormatUChar4Normalized:
      return 4;
    case MTLVertexFormatFloat:
      return 4;
    case MTLVertexFormatFloat2:
      return 8;
    case MTLVertexFormatFloat3:
      return 12;
    case MTLVertexFormatFloat4:
      return 16;
    default:
      return 0;
  }
}

std::shared_ptr<MTLDevice> MTLCreateSystemDefaultDevice() {
  static std::shared_ptr<MTLDevice> device = std::make_shared<MTLDevice>();
  return device;
}

std::shared_ptr<MTLCommandQueue> MTLDevice::newCommandQueue() {
  return std::make_shared<MTLCommandQueue>(shared_from_this());
}

std::shared_ptr<MTLBuffer> MTLDevice::newBufferWithLength(size_t length,
                                                          MTLResourceOptions options) {
  if (length == 0) return nullptr;
  return std::make_shared<MTLBuffer>(length, options);
}

std::shared_ptr<MTLBuffer> MTLDevice::newBufferWithBytes(const void* bytes, size_t length,
                                                         MTLResourceOptions options) {
  auto buffer = newBufferWithLength(length, options);
  if (buffer && bytes) std::memcpy(buffer->gpuData(), bytes, length);
  return buffer;
}

std::shared_ptr<MTLTexture> MTLDevice::newTextureWithDescriptor(const MTLTextureDescriptor& desc) {
  if (!MTLTextureDescriptorIsValid(desc)) return nullptr;
  return std::make_shared<MTLTexture>(desc);
}

std::shared_ptr<MTLSamplerState> MTLDevice::newSamplerStateWithDescriptor(
    const MTLSamplerDescriptor& desc) {
  return std::make_shared<MTLSamplerState>(desc);
}

std::shared_ptr<MTLDepthStencilState> MTLDevice::newDepthStencilStateWithDescriptor(
    const MTLDepthStencilDescriptor& desc) {
  return std::make_shared<MTLDepthStencilState>(desc);
}

std::shared_ptr<MTLLibrary> MTLDevice::newDefaultLibrary() {
  return std::make_shared<MTLLibrary>();
}

std::shared_ptr<MTLLibrary> MTLDevice::newLibraryWithSource(const std::string& /*source*/,
                                                            const void* /*options*/,
                                                            MTLError* error) {
  if (error) {
    error->description =
        "Compiling shader source is not supported: shaders are C++ functions registered by name";
  }
  return nullptr;
}

MTLRenderPipelineState::MTLRenderPipelineState(const MTLRenderPipelineDescriptor& desc)
    : desc_(desc) {
  if (desc_.vertexFunction && !desc_.vertexDescriptor) {
    quadVertex_ = desc_.vertexFunction->quadVertexFunction();
  }
  const MTLRenderPipelineColorAttachmentDescriptor& c = desc_.colorAttachments[0];
  const bool writesItself = desc_.rasterSampleCount == 1 && !c.blendingEnabled &&
                            c.writeMask == MTLColorWriteMaskAll &&
                            c.pixelFormat != MTLPixelFormatInvalid &&
                            desc_.depthAttachmentPixelFormat == MTLPixelFormatInvalid &&
                            desc_.stencilAttachmentPixelFormat == MTLPixelFormatInvalid;
  if (desc_.fragmentFunction && writesItself) {
    quadFragment_ = desc_.fragmentFunction->quadFragmentFunction(c.pixelFormat);
    quadSplits_ = quadFragment_ && desc_.fragmentFunction->definition().quadFragmentSplits;
  }
}

namespace {

std::string checkRenderPipeline(const MTLRenderPipelineDescriptor& d) {
  if (!d.vertexFunction || d.vertexFunction->functionType() != MTLFunctionTypeVertex) {
    return "render pipeline needs a vertex function";
  }
  if (!d.fragmentFunction || d.fragmentFunction->functionType() != MTLFunctionTypeFragment) {
    return "render pipeline needs a fragment function";
  }
  if (d.fragmentFunction->definition().varyingCount > d.vertexFunction->definition().varyingCount) {
    return "fragment function '" + d.fragmentFunction->name() + "' reads more varyings than '" +
           d.vertexFunction->name() + "' writes";
  }
  if (d.rasterSampleCount != 1 && d.rasterSampleCount != 4) return "sample count must be 1 or 4";
  MTLPixelFormat color = d.colorAttachments[0].pixelFormat;
  if (color != MTLPixelFormatInvalid && MTLPixelCodecFor(color) == nullptr) {
    return "colour attachment format is not a colour format";
  }
  MTLPixelFormat depth = d.depthAttachmentPixelFormat;
  if (depth != MTLPixelFormatInvalid && depth != MTLPixelFormatDepth32Float_Stencil8) {
    return "depth attachment format must be Depth32Float_Stencil8";
  }
  MTLPixelFormat stencil = d.stencilAttachmentPixelFormat;
  if (stencil != MTLPixelFormatInvalid && !MTLPixelFormatIsDepthStencil(stencil)) {
    return "stencil attachment format must be a stencil format";
  }
  if (d.vertexDescriptor) {
    for (const auto& a : d.vertexDescriptor->attributes) {
      if (a.format == MTLVertexFormatInvalid) break;
      if (MTLVertexFormatSize(a.format) == 0 || a.bufferIndex >= kMTLMaxBufferBindings) {
        return "bad vertex attribute";
      }
    }
  }
  return "";
}

}  // namespace

std::shared_ptr<MTLRenderPipelineState> MTLDevice::newRenderPipelineStateWithDescriptor(
    const MTLRenderPipelineDescriptor& desc, MTLError* error) {
  std::string why = checkRenderPipeline(desc);
  if (!why.empty()) {
    if (error) error->description = why;
    return nullptr;
  }
  return std::make_shared<MTLRenderPipelineState>(desc);
}

std::shared_ptr<MTLRenderPipelineState> MTLDevice::newRenderPipelineStateWithTileDescriptor(
    const MTLTileRenderPipelineDescriptor& /*desc*/, uint32_t /*options*/, void* /*reflection*/,
    MTLError* error) {
  if (error) error->description = "Tile render pipelines are not supported by this GPU";
  return nullptr;
}

std::shared_ptr<MTLComputePipelineState> MTLDevice::newComputePipelineStateWithFunction(
    std::shared_ptr<MTLFunction> function, MTLError* error) {
  if (!function || function->functionType() != MTLFunctionTypeKernel) {
    if (error) error->description = "compute pipeline needs a kernel function";
    return nullptr;
  }
  return std::make_shared<MTLComputePipelineState>(std::move(function));
}

bool MTLDevice::supportsFeatureSet(MTLFeatureSet /*featureSet*/) const { return true; }

size_t MTLDevice::minimumLinearTextureAlignmentForPixelFormat(MTLPixelFormat /*format*/) const {
  return 16;
}
