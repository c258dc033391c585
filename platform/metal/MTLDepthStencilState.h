#pragma once
// Depth and stencil test settings bound on a render encoder.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/metal/metal_types.h"

struct MTLStencilDescriptor {
  MTLCompareFunction stencilCompareFunction = MTLCompareFunctionAlways;
  MTLStencilOperation stencilFailureOperation = MTLStencilOperationKeep;
  MTLStencilOperation depthFailureOperation = MTLStencilOperationKeep;
  MTLStencilOperation depthStencilPassOperation = MTLStencilOperationKeep;
  uint32_t readMask = 0xFF;
  uint32_t writeMask = 0xFF;
};

// Without a stencil descriptor for a face, that face passes the stencil test
// and leaves the stencil unchanged.
struct MTLDepthStencilDescriptor {
  MTLCompareFunction depthCompareFunction = MTLCompareFunctionAlways;
  bool depthWriteEnabled = false;
  std::optional<MTLStencilDescriptor> frontFaceStencil;
  std::optional<MTLStencilDescriptor> backFaceStencil;
  std::string label;
};

class MTLDepthStencilState {
 public:
  explicit MTLDepthStencilState(const MTLDepthStencilDescriptor& desc) : desc_(desc) {}
  const MTLDepthStencilDescriptor& descriptor() const { return desc_; }
  const std::string& label() const { return desc_.label; }

 private:
  MTLDepthStencilDescriptor desc_;
};
