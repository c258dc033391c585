#pragma once
// Sampler descriptors and states: filters, mip filter, addressing and
// coordinate normalisation.
#include <string>

#include "platform/metal/metal_types.h"

struct MTLSamplerDescriptor {
  MTLSamplerMinMagFilter minFilter = MTLSamplerMinMagFilterNearest;
  MTLSamplerMinMagFilter magFilter = MTLSamplerMinMagFilterNearest;
  MTLSamplerMipFilter mipFilter = MTLSamplerMipFilterNotMipmapped;
  // Above 1 the filtering stays trilinear (an approximation of anisotropy).
  size_t maxAnisotropy = 1;
  MTLSamplerAddressMode sAddressMode = MTLSamplerAddressModeClampToEdge;
  MTLSamplerAddressMode tAddressMode = MTLSamplerAddressModeClampToEdge;
  MTLSamplerAddressMode rAddressMode = MTLSamplerAddressModeClampToEdge;
  // false: coordinates are in texels of the sampled level.
  bool normalizedCoordinates = true;
  std::string label;
};

class MTLSamplerState {
 public:
  explicit MTLSamplerState(const MTLSamplerDescriptor& desc) : desc_(desc) {}
  const MTLSamplerDescriptor& descriptor() const { return desc_; }
  const std::string& label() const { return desc_.label; }

 private:
  MTLSamplerDescriptor desc_;
};
