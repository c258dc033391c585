#pragma once
// What the paint-mixing brush picks up from the canvas, shared by the
// mix-texture load and the mean-colour kernels.
//
// Layer tiles of 8 bits hold gamma-encoded premultiplied colour (the
// stage, the mix textures and the means work in linear light), so they are
// decoded first, except when the canvas works in sRGB, where everything
// stays gamma-encoded as in the compositor. Half-float and sRGB textures
// already read as linear.
#include "gpu/im.h"
#include "gpu/shaders/im_shader_util.h"

namespace im_shader {

inline bool canvas_texel_is_gamma(const MTLTexture& tex) {
  MTLPixelFormat f = tex.pixelFormat();
  return (f == MTLPixelFormatBGRA8Unorm || f == MTLPixelFormatRGBA8Unorm) &&
         !im_color_space_is_srgb();
}

// The canvas colour from a layer texel and, when there is one, a stage
// texel: the stage over the layer (or instead of it when it shadows the
// layer), weighed by feedback against the layer alone.
template <bool HasStage, bool Shadow>
inline float4 canvas_pickup(float4 layer, float4 stage, float feedback) {
  if (!HasStage) return layer;
  float4 with_stage = Shadow ? stage : stage + layer * (1.0f - stage[3]);
  return layer + (with_stage - layer) * feedback;
}

}  // namespace im_shader
