#pragma once
// Building the raster engine's pipelines: the shared pipeline builder, with
// the raster shaders registered first.
#include <cstdint>

#include "gpu/gpu_metal.h"
#include "gpu/im_pipeline.h"

// A pipeline of the two named functions with the constants given to both
// (each function reads the ones it declares).
gpu_pipeline im_build_raster_pipeline(const char* label, const char* vs_name,
                                      const char* fs_name, gpu_format format, uint32_t blend,
                                      bool multisample, const im_constants& constants);

// Whether the encoder's render target is a 4-sample texture, and its format.
bool im_target_is_multisample(gpu_encoder enc);
gpu_format im_target_format(gpu_encoder enc);
