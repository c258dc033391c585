#pragma once
// The built-in filters. Each lives in one file, ci_filter_<name>.cpp, that
// defines one CIBuiltin: the filter's name, its attributes, the function
// that builds its output image from its values, and the kernels it brings.
// ci_builtins.cpp lists them; the registry reads the list on first use.
// Adding a built-in is one new file and one line in that list.
#include <algorithm>
#include <cmath>
#include <tuple>
#include <initializer_list>
#include <string>
#include <utility>

#include "platform/coreimage/CIFilter.h"
#include "platform/coreimage/CIKernel.h"

struct CIBuiltin {
  const char* name;
  NSAny (*attributes)();
  CIFilter::OutputFunction output;
  const CIKernelDescriptor* kernels;
  size_t kernelCount;
};

// Registers every built-in filter and kernel, once per process.
void ci_register_builtins();
// The registry's own additions (no first-use registration inside).
void ci_registry_add_filter(const std::string& name, CIFilter::Constructor constructor, NSAny classAttributes);
void ci_registry_add_kernel(const CIKernelDescriptor& descriptor);

// --- building attribute dictionaries ---
inline constexpr double kCINoValue = NAN;  // an attribute that is left out
NSAny ci_attr_image(const char* displayName = "Image");
NSAny ci_attr_number(const char* type, const char* displayName, double def, double min, double max, double sliderMin,
                     double sliderMax, double identity);
NSAny ci_attr_vector(const char* type, const char* displayName, NSAny def);
NSAny ci_attr_transform(const char* displayName, NSAny def);
NSAny ci_filter_attributes(const char* name, const char* displayName, std::initializer_list<const char*> categories,
                           std::initializer_list<std::pair<const char*, NSAny>> inputs);

// Shared by the square and the hexagonal pixellate (ci_filter_pixellate.cpp):
// their attributes (centre (150, 150), scale 8 on a 1..100 slider) and their
// kernel arguments (scale, centre x, centre y).
NSAny ci_pixellate_attributes(const char* name, const char* displayName);
CIKernelArguments ci_pixellate_arguments(const CIFilter& f);

// The filter's input image, or nullptr when it has none.
inline CIImageRef ci_input_image(const CIFilter& f) { return f.imageValue(kCIInputImageKey); }

// --- pieces the built-ins share (ci_compose.cpp) ---
inline ci_float4 ci_unpremultiply(ci_float4 p) {
  const float a = p[3];
  ci_float4 c = a > 0.0f ? p / a : ci_float4{0, 0, 0, 0};
  c[3] = a;
  return c;
}
inline ci_float4 ci_premultiply(ci_float4 c) {
  const float a = c[3];
  ci_float4 p = c * a;
  p[3] = a;
  return p;
}
// ITU-R BT.709 luma of an (un-premultiplied) colour.
inline float ci_luma(ci_float4 c) { return 0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2]; }
inline float ci_smoothstep(float e0, float e1, float x) {
  const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
  return t * t * (3 - 2 * t);
}
// The output rectangle itself: for kernels that read only the pixel under
// them but need its position.
CIPixelRect ci_roi_same(const CIPixelRect& out, const CIPixelRect& input, const CIKernelArguments& args);
// The region's pixel nearest (x, y) (pixel-centre units), clamped into it.
ci_float4 ci_sample_nearest(const CIRegion& in, double x, double y);
// Bilinear sample at (x, y) in pixel-centre units (0 is pixel 0's centre);
// transparent beyond the region's outermost pixel centres by half a pixel.
ci_float4 ci_sample_bilinear(const CIRegion& in, double x, double y);
// A kernel over the filter's input image, keeping its extent (nullptr
// without an input image).
CIImageRef ci_kernel_output(const CIFilter& f, const CIKernelDescriptor& kernel, const CIKernelArguments& args);
// The input blurred by a Gaussian of standard deviation `sigma` (pixels),
// its extent grown by 3 sigma; the input itself for sigma below 0.3.
CIImageRef ci_gaussian(const CIImageRef& input, float sigma);
// Pixel-wise combination of two images over the extent of `a`: `row` gets a
// run of a's pixels (changed in place) and the same run of b's.
using CIBinaryRowFunction = void (*)(ci_float4* a, const ci_float4* b, size_t count, const CIKernelArguments& args);
CIImageRef ci_combine(const CIImageRef& a, const CIImageRef& b, CIBinaryRowFunction row, const CIKernelArguments& args);
// The filter's input combined by `row` with its Gaussian blur of standard
// deviation inputRadius (bloom, gloom, unsharp mask, highlights and shadows).
CIImageRef ci_combine_with_blur(const CIFilter& f, CIBinaryRowFunction row, const CIKernelArguments& args);
// A centre vector value (x, y) or `fallback` when unset.
CGPoint ci_point_value(const CIFilter& f, const char* key, CGPoint fallback = CGPointMake(150, 150));

// Shared by crystallize and pointillize (ci_filter_crystallize.cpp): one
// seed per square cell of `spacing` pixels, the cell's grid laid from
// `cx`, `cy`, each seed moved inside its cell by a fixed hash of the cell.
struct CISeedGrid {
  double spacing, cx, cy;
  // The seed nearest (x, y) (continuous coordinates) and its distance.
  CGPoint nearest(double x, double y, double* distance) const;
};
// Their attributes (radius 20 on a 1..100 slider, centre (150, 150)) and
// their output: `kernel` with the radius and the centre as arguments.
NSAny ci_seed_attributes(const char* name, const char* displayName);
CIImageRef ci_seed_output(const CIFilter& f, const CIKernelDescriptor& kernel);

// Shared by the dot, line and hatched screens (ci_filter_dot_screen.cpp):
// their attributes (centre, angle, width 6, sharpness 0.7) and their output
// (0 dots, 1 lines, 2 hatching).
NSAny ci_screen_attributes(const char* name, const char* displayName);
CIImageRef ci_screen_output(const CIFilter& f, int pattern);
