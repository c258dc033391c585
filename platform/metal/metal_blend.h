#pragma once
// Fixed-function blending of a run of source colours onto destination
// colours (both float4 r, g, b, a). Internal to the software GPU.
#include "platform/metal/MTLPipeline.h"
#include "platform/metal/metal_simd.h"

struct MTLBlender {
  enum Kind { Off, Premultiplied, Alpha, Additive, General } kind = Off;
  MTLRenderPipelineColorAttachmentDescriptor desc;
  bool clampSource = false;  // normalized targets clamp fragment colours to 0..1

  static MTLBlender make(const MTLRenderPipelineColorAttachmentDescriptor& desc, bool normalized);
  // src[i] := blend(src[i], dst[i]) for n colours.
  void apply(float4* src, const float4* dst, int n) const;
};
