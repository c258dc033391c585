/*
 * Translates the gpu layer's own enum values into their Metal counterparts and holds the state
 * shared by that layer. Pixel formats go through a table indexed by the enum value, while filters,
 * address modes, load and store actions, primitives and vertex formats go through switches. A
 * value that a switch does not know reaches an assertion, so a new enum value needs its case here
 * as well. Warnings are formatted here and written to stderr.
 */
#include "gpu/gpu_int.h"

#include <cstdio>
#include <cstdlib>

gpu_state s_gpu;
std::vector<gpu_free_buffer> s_free_buffers;

namespace {

struct format_info {
  MTLPixelFormat metal;
  uint32_t bytes_per_pixel;
  uint32_t channels;
};

// The row number is the gpu_format value, so rows must keep the order of that enum. Row 0 is the
// invalid format, with zero sizes. Row 8, RGBA16Float, has four channels of two bytes, hence 8
// bytes per pixel.
constexpr format_info k_formats[] = {
    {MTLPixelFormatInvalid, 0, 0},
    {MTLPixelFormatR8Unorm, 1, 1},
    {MTLPixelFormatR16Unorm, 2, 1},
    {MTLPixelFormatR16Float, 2, 1},
    {MTLPixelFormatR32Float, 4, 1},
    {MTLPixelFormatBGRA8Unorm, 4, 4},
    {MTLPixelFormatBGRA8Unorm_sRGB, 4, 4},
    {MTLPixelFormatRGBA8Unorm, 4, 4},
    {MTLPixelFormatRGBA16Float, 8, 4},
    {MTLPixelFormatRGBA16Unorm, 8, 4},
    {MTLPixelFormatStencil8, 1, 1},
    {MTLPixelFormatDepth32Float_Stencil8, 32, 1},
};
// Taken from the table itself, so the range checks below follow when a row is added; with twelve
// rows the last valid value is 11.
constexpr uint32_t k_format_count = sizeof(k_formats) / sizeof(k_formats[0]);

}  // namespace

uint32_t gpu_format_channels(gpu_format format) { return k_formats[format].channels; }

uint32_t gpu_format_bytes_per_pixel(gpu_format format) {
  IM_ASSERT(format < k_format_count);
  return k_formats[format].bytes_per_pixel;
}

MTLPixelFormat mtl_pixel_format(gpu_format format) {
  IM_ASSERT(format < k_format_count);
  return k_formats[format].metal;
}

void gpu_warn(const char* fmt, ...) {
  char text[1024];
  va_list args;
  va_start(args, fmt);
  int n = std::vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  // vsnprintf returns the full length without the terminator, even when it had to cut the text. A
  // length of 1023 just fits the buffer; 1024 means the last character was lost.
  if (n < static_cast<int>(sizeof text)) {
    std::fputs(text, stderr);
    return;
  }
  // Too long for the stack buffer: once more into a larger one.
  constexpr size_t k_large = 16384;
  char* large = static_cast<char*>(std::malloc(k_large));
  // The first pass used up the argument list, so it must be started again before a second read.
  va_start(args, fmt);
  // Text beyond 16383 characters is cut here.
  std::vsnprintf(large, k_large, fmt, args);
  va_end(args);
  std::fputs(large, stderr);
  std::free(large);
}

MTLSamplerMinMagFilter mtl_filter(uint32_t filter) {
  switch (filter) {
    case gpu_filter_nearest: return MTLSamplerMinMagFilterNearest;
    case gpu_filter_linear: return MTLSamplerMinMagFilterLinear;
    default: IM_ASSERT(0);
  }
}

MTLSamplerMipFilter mtl_filter_mip(uint32_t filter) {
  switch (filter) {
    case gpu_mip_none: return MTLSamplerMipFilterNotMipmapped;
    case gpu_mip_nearest: return MTLSamplerMipFilterNearest;
    case gpu_mip_linear: return MTLSamplerMipFilterLinear;
    default: IM_ASSERT(0);
  }
}

MTLSamplerAddressMode mtl_address(uint32_t address) {
  switch (address) {
    case gpu_address_clamp_edge: return MTLSamplerAddressModeClampToEdge;
    // Outside the texture this reads zero colour, where clamp to edge repeats the border texel.
    case gpu_address_clamp_zero: return MTLSamplerAddressModeClampToZero;
    case gpu_address_repeat: return MTLSamplerAddressModeRepeat;
    default: IM_ASSERT(0);
  }
}

MTLLoadAction mtl_load_action(uint32_t load) {
  switch (load) {
    case gpu_load_clear: return MTLLoadActionClear;
    case gpu_load_dontcare: return MTLLoadActionDontCare;
    case gpu_load_load: return MTLLoadActionLoad;
    default: IM_ASSERT(0);
  }
}

MTLStoreAction mtl_store_action(uint32_t store) {
  switch (store) {
    case gpu_store_dontcare: return MTLStoreActionDontCare;
    // Resolve writes only the resolved texture; the multisampled contents are not kept.
    case gpu_store_resolve: return MTLStoreActionMultisampleResolve;
    case gpu_store_store: return MTLStoreActionStore;
    default: IM_ASSERT(0);
  }
}

MTLPrimitiveType mtl_prim_type(uint32_t prim) {
  switch (prim) {
    case gpu_prim_line: return MTLPrimitiveTypeLine;
    case gpu_prim_point: return MTLPrimitiveTypePoint;
    case gpu_prim_triangle: return MTLPrimitiveTypeTriangle;
    default: IM_ASSERT(0);
  }
}

MTLVertexFormat mtl_vertex_format(uint32_t format) {
  switch (format) {
    case gpu_vertex_float: return MTLVertexFormatFloat;
    case gpu_vertex_float2: return MTLVertexFormatFloat2;
    case gpu_vertex_float3: return MTLVertexFormatFloat3;
    case gpu_vertex_float4: return MTLVertexFormatFloat4;
    // Four bytes reach the shader as floats from 0 to 1, so 255 becomes 1.0.
    case gpu_vertex_uchar4n: return MTLVertexFormatUChar4Normalized;
    default: IM_ASSERT(0);
  }
}
