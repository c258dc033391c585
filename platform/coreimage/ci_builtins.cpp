// The list of built-in filters, and the helpers their attribute tables use.
#include "platform/coreimage/ci_builtins.h"

#include <mutex>

extern const CIBuiltin ci_filter_affine_clamp;
extern const CIBuiltin ci_filter_bloom;
extern const CIBuiltin ci_filter_color_controls;
extern const CIBuiltin ci_filter_color_invert;
extern const CIBuiltin ci_filter_color_monochrome;
extern const CIBuiltin ci_filter_color_posterize;
extern const CIBuiltin ci_filter_comic_effect;
extern const CIBuiltin ci_filter_convolution5x5;
extern const CIBuiltin ci_filter_crystallize;
extern const CIBuiltin ci_filter_dot_screen;
extern const CIBuiltin ci_filter_edge_work;
extern const CIBuiltin ci_filter_edges;
extern const CIBuiltin ci_filter_exposure_adjust;
extern const CIBuiltin ci_filter_gamma_adjust;
extern const CIBuiltin ci_filter_gaussian_blur;
extern const CIBuiltin ci_filter_gloom;
extern const CIBuiltin ci_filter_hatched_screen;
extern const CIBuiltin ci_filter_hexagonal_pixellate;
extern const CIBuiltin ci_filter_highlight_shadow_adjust;
extern const CIBuiltin ci_filter_hue_adjust;
extern const CIBuiltin ci_filter_line_screen;
extern const CIBuiltin ci_filter_median_filter;
extern const CIBuiltin ci_filter_motion_blur;
extern const CIBuiltin ci_filter_op_tile;
extern const CIBuiltin ci_filter_pinch_distortion;
extern const CIBuiltin ci_filter_pixellate;
extern const CIBuiltin ci_filter_pointillize;
extern const CIBuiltin ci_filter_sepia_tone;
extern const CIBuiltin ci_filter_triangle_kaleidoscope;
extern const CIBuiltin ci_filter_unsharp_mask;
extern const CIBuiltin ci_filter_vibrance;
extern const CIBuiltin ci_filter_vignette;
extern const CIBuiltin ci_filter_zoom_blur;

namespace {
const CIBuiltin* const kBuiltins[] = {
    &ci_filter_affine_clamp,
    &ci_filter_bloom,
    &ci_filter_color_controls,
    &ci_filter_color_invert,
    &ci_filter_color_monochrome,
    &ci_filter_color_posterize,
    &ci_filter_comic_effect,
    &ci_filter_convolution5x5,
    &ci_filter_crystallize,
    &ci_filter_dot_screen,
    &ci_filter_edge_work,
    &ci_filter_edges,
    &ci_filter_exposure_adjust,
    &ci_filter_gamma_adjust,
    &ci_filter_gaussian_blur,
    &ci_filter_gloom,
    &ci_filter_hatched_screen,
    &ci_filter_hexagonal_pixellate,
    &ci_filter_highlight_shadow_adjust,
    &ci_filter_hue_adjust,
    &ci_filter_line_screen,
    &ci_filter_median_filter,
    &ci_filter_motion_blur,
    &ci_filter_op_tile,
    &ci_filter_pinch_distortion,
    &ci_filter_pixellate,
    &ci_filter_pointillize,
    &ci_filter_sepia_tone,
    &ci_filter_triangle_kaleidoscope,
    &ci_filter_unsharp_mask,
    &ci_filter_vibrance,
    &ci_filter_vignette,
    &ci_filter_zoom_blur,
};
}  // namespace

void ci_register_builtins() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (const CIBuiltin* b : kBuiltins) {
      for (size_t i = 0; i < b->kernelCount; ++i) ci_registry_add_kernel(b->kernels[i]);
      NSAny attrs = b->attributes();
      const std::string name = b->name;
      const CIFilter::OutputFunction output = b->output;
      ci_registry_add_filter(
          name, [name, attrs, output] { return std::make_shared<CIFilter>(name, attrs, output); }, attrs);
    }
  });
}

NSAny ci_attr_image(const char* displayName) {
  return NSAny::dictionary({{kCIAttributeClass, "CIImage"},
                            {kCIAttributeType, "CIAttributeTypeImage"},
                            {kCIAttributeDisplayName, displayName}});
}

NSAny ci_attr_number(const char* type, const char* displayName, double def, double min, double max, double sliderMin,
                     double sliderMax, double identity) {
  NSAny a = NSAny::dictionary({{kCIAttributeClass, "NSNumber"}, {kCIAttributeType, type}});
  const std::pair<const char*, double> numbers[] = {{kCIAttributeDefault, def},     {kCIAttributeMin, min},
                                                    {kCIAttributeMax, max},         {kCIAttributeSliderMin, sliderMin},
                                                    {kCIAttributeSliderMax, sliderMax}, {kCIAttributeIdentity, identity}};
  for (const auto& [key, v] : numbers)
    if (!std::isnan(v)) a.setObject(NSAny(v), key);
  a.setObject(displayName, kCIAttributeDisplayName);
  return a;
}

NSAny ci_attr_vector(const char* type, const char* displayName, NSAny def) {
  return NSAny::dictionary({{kCIAttributeClass, "CIVector"},
                            {kCIAttributeType, type},
                            {kCIAttributeDefault, std::move(def)},
                            {kCIAttributeDisplayName, displayName}});
}

NSAny ci_attr_transform(const char* displayName, NSAny def) {
  return NSAny::dictionary({{kCIAttributeClass, "NSValue"},
                            {kCIAttributeType, kCIAttributeTypeTransform},
                            {kCIAttributeDefault, std::move(def)},
                            {kCIAttributeDisplayName, displayName}});
}

NSAny ci_filter_attributes(const char* name, const char* displayName, std::initializer_list<const char*> categories,
                           std::initializer_list<std::pair<const char*, NSAny>> inputs) {
  NSAny cats = NSAny::array();
  for (const char* c : categories) cats.addObject(c);
  NSAny a = NSAny::dictionary({{kCIAttributeFilterName, name},
                               {kCIAttributeFilterDisplayName, displayName},
                               {kCIAttributeFilterCategories, cats}});
  for (const auto& [key, attr] : inputs) a.setObject(attr, key);
  return a;
}
