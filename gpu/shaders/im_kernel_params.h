#pragma once
// The interface between the compute helpers of `im` and their kernels: the
// parameter blocks they pass as bytes 0 and the function-constant names of
// the convert kernel (bit i of the im_convert_* options sets name i).
#include <cstdint>

namespace im_shader {

struct mean_calc_params {
  float feedback;
  uint16_t x, y, w, h;
  uint16_t output_index;
  uint16_t pad;
};
static_assert(sizeof(mean_calc_params) == 16);

struct mean_combine_params {
  int32_t count;
  float weights[16];
};
static_assert(sizeof(mean_combine_params) == 68);

constexpr const char* k_convert_constants[5] = {
    "CONVERT_RB_SWIZZLE", "CONVERT_ALPHA_PREMULT_GAMMA", "CONVERT_ALPHA_PREMULT_LINEAR",
    "CONVERT_ALPHA_UNPREMULT_GAMMA", "CONVERT_ALPHA_UNPREMULT_LINEAR"};

}  // namespace im_shader
