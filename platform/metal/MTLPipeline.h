#pragma once
// Render, compute and tile pipeline descriptors and states.
#include <array>
#include <memory>
#include <optional>
#include <string>

#include "platform/metal/MTLShader.h"
#include "platform/metal/metal_types.h"

class MTLFunction;

struct MTLVertexAttributeDescriptor {
  MTLVertexFormat format = MTLVertexFormatInvalid;
  size_t offset = 0;
  size_t bufferIndex = 0;
};
struct MTLVertexBufferLayoutDescriptor {
  size_t stride = 0;
  MTLVertexStepFunction stepFunction = MTLVertexStepFunctionPerVertex;
  size_t stepRate = 1;
};
// Attributes end at the first one whose format is Invalid.
struct MTLVertexDescriptor {
  std::array<MTLVertexAttributeDescriptor, kMTLMaxVertexAttributes> attributes{};
  std::array<MTLVertexBufferLayoutDescriptor, kMTLMaxBufferBindings> layouts{};
};
size_t MTLVertexFormatSize(MTLVertexFormat format);

struct MTLRenderPipelineColorAttachmentDescriptor {
  MTLPixelFormat pixelFormat = MTLPixelFormatInvalid;
  bool blendingEnabled = false;
  MTLBlendFactor sourceRGBBlendFactor = MTLBlendFactorOne;
  MTLBlendFactor destinationRGBBlendFactor = MTLBlendFactorZero;
  MTLBlendOperation rgbBlendOperation = MTLBlendOperationAdd;
  MTLBlendFactor sourceAlphaBlendFactor = MTLBlendFactorOne;
  MTLBlendFactor destinationAlphaBlendFactor = MTLBlendFactorZero;
  MTLBlendOperation alphaBlendOperation = MTLBlendOperationAdd;
  MTLColorWriteMask writeMask = MTLColorWriteMaskAll;
};

// Only colour attachment 0 is drawn to.
struct MTLRenderPipelineDescriptor {
  std::string label;
  std::shared_ptr<MTLFunction> vertexFunction;
  std::shared_ptr<MTLFunction> fragmentFunction;
  std::optional<MTLVertexDescriptor> vertexDescriptor;
  size_t rasterSampleCount = 1;  // 1 or 4
  std::array<MTLRenderPipelineColorAttachmentDescriptor, 1> colorAttachments{};
  MTLPixelFormat depthAttachmentPixelFormat = MTLPixelFormatInvalid;
  MTLPixelFormat stencilAttachmentPixelFormat = MTLPixelFormatInvalid;
};

class MTLRenderPipelineState {
 public:
  explicit MTLRenderPipelineState(const MTLRenderPipelineDescriptor& desc);
  const std::string& label() const { return desc_.label; }
  const MTLRenderPipelineDescriptor& descriptor() const { return desc_; }
  // The functions' quad forms this pipeline may use (see MTLShader.h):
  // the fragment's only when it may write the target itself (one sample,
  // blending off, full write mask, no depth or stencil); nullptr for none.
  MTLQuadVertexFunction quadVertexFunction() const { return quadVertex_; }
  MTLQuadFragmentFunction quadFragmentFunction() const { return quadFragment_; }
  // Whether that quad form takes split quads.
  bool quadFragmentSplits() const { return quadSplits_; }

 private:
  MTLRenderPipelineDescriptor desc_;
  MTLQuadVertexFunction quadVertex_ = nullptr;
  MTLQuadFragmentFunction quadFragment_ = nullptr;
  bool quadSplits_ = false;
};

class MTLComputePipelineState {
 public:
  explicit MTLComputePipelineState(std::shared_ptr<MTLFunction> function)
      : function_(std::move(function)) {}
  const std::shared_ptr<MTLFunction>& function() const { return function_; }
  size_t maxTotalThreadsPerThreadgroup() const { return 1024; }
  size_t threadExecutionWidth() const { return 32; }

 private:
  std::shared_ptr<MTLFunction> function_;
};

// Tile pipelines exist as an interface only: creating one always fails.
struct MTLTileRenderPipelineColorAttachmentDescriptor {
  MTLPixelFormat pixelFormat = MTLPixelFormatInvalid;
};
struct MTLTileRenderPipelineDescriptor {
  std::string label;
  size_t rasterSampleCount = 1;
  std::array<MTLTileRenderPipelineColorAttachmentDescriptor, 1> colorAttachments{};
  bool threadgroupSizeMatchesTileSize = false;
  std::shared_ptr<MTLFunction> tileFunction;
};
