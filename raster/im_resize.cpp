#include "raster/im_resize.h"

namespace {
thread_local const std::function<void(float)>* t_progress = nullptr;
void report(float value) {
  if (t_progress && *t_progress) (*t_progress)(value);
}
}  // namespace

#define STBIR_PROGRESS_REPORT(val) report(val)
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_STATIC
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wdouble-promotion"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wcast-qual"
#include <stb/stb_image_resize.h>
#pragma GCC diagnostic pop

bool im_resize_rgba8(const uint8_t* in, int inW, int inH, uint8_t* out, int outW, int outH, int32_t filter,
                     const std::function<void(float)>& progress) {
  stbir_filter f = STBIR_FILTER_CUBICBSPLINE;
  if (filter == 1) f = STBIR_FILTER_BOX;
  if (filter == 2) f = STBIR_FILTER_TRIANGLE;
  if (filter == 4) f = STBIR_FILTER_MITCHELL;
  t_progress = &progress;
  const int ok = stbir_resize(in, inW, inH, 0, out, outW, outH, 0, STBIR_TYPE_UINT8, 4, 3,
                              STBIR_FLAG_ALPHA_PREMULTIPLIED, STBIR_EDGE_CLAMP, STBIR_EDGE_CLAMP, f, f,
                              STBIR_COLORSPACE_LINEAR, nullptr);
  t_progress = nullptr;
  return ok != 0;
}
