#pragma once
// One render pass of the live engine: opened on an engine image inside the
// device's command buffer, or wrapped around an encoder the caller opened
// (the screen drawable). Draw operations bind one of the device's pipelines.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/metal/metal.h"
#include "sk/sk_object.h"
#include "sk/sk_value.h"

struct sk_device_s;
struct sk_image_s;

struct sk_render_s : sk_object {
  ~sk_render_s() override;

  sk_device_s* device = nullptr;  // not counted
  std::shared_ptr<MTLRenderCommandEncoder> encoder;
  uint32_t flags = 0;
  sk_image_s* image = nullptr;  // one reference held, or null for a wrapped encoder
  uint32_t width = 0, height = 0;
  uint32_t format = 2;  // sk_format_rgba8 for wrapped encoders
  uint64_t scissor_area = 0;  // target pixels a draw may reach
  uint64_t work = 0;          // pixels the pass clears and shades at most, added to the device's at the end
};

struct sk_buffer_s;
struct sk_xform_t;

enum : uint32_t {
  sk_render_flag_clear = 1,        // load action Clear to (0, 0, 0, 0)
  sk_render_flag_dont_care = 2,    // the whole target will be overwritten
  sk_render_flag_load = 4,         // keep the existing pixels
  sk_render_flag_supersample = 8,  // draw at 512 x 512, reduce into the 256 x 256 tile at the end
  sk_render_flag_stencil = 16,     // attach the device's stencil texture, cleared to 0
};

// Opens a pass on the image inside the device's open command buffer. Load on
// an image that needs clearing clears instead (with a log line).
sk_render_s* sk_render_create(sk_device_s* device, sk_image_s* image, uint32_t flags);
// Wraps the caller's encoder (flags 0, no image, format rgba8); the caller
// ends its own encoder.
sk_render_s* sk_render_create_(sk_device_s* device, std::shared_ptr<MTLRenderCommandEncoder> encoder,
                               uint32_t width, uint32_t height);
// Ends an own pass: a supersampled one is reduced into its tile; the image
// no longer needs clearing.
void sk_render_end(sk_render_s* render);
void sk_render_set_viewport(sk_render_s* render, float x, float y, float w, float h);
// Draws reach only the pixels of that rectangle (clamped to the target).
void sk_render_set_scissor(sk_render_s* render, uint32_t x, uint32_t y, uint32_t w, uint32_t h);
void sk_render_debug_push(sk_render_s* render, const char* text);
void sk_render_debug_pop(sk_render_s* render);
void sk_render_checker(sk_render_s* render, float x, float y, float w, float h);
void sk_render_image(sk_render_s* render, sk_image_s* image, bool blend, float x, float y, float w, float h,
                     float alpha);
// One layer cell onto the open tile pass (the destination is the pass's own
// target); nothing without a layer or a stage. It reaches every pixel the
// pass may change. `onto_clear`: the target is taken as 0 there, whatever
// it holds (the pass's first draw, which needs no clear before it).
void sk_render_composite(sk_render_s* render, sk_image_s* destination, sk_image_s* layer, sk_image_s* mask,
                         sk_image_s* stage, int32_t blend, float alpha, float stage_opacity, bool onto_clear = false);
// Whether sk_render_composite draws anything with these images.
bool sk_render_composite_draws(const sk_image_s* layer, const sk_image_s* stage);
void sk_render_apply_stage(sk_render_s* render, sk_image_s* stage, sk_image_s* base, float opacity);
// Tile draws from a stroke buffer; the transform maps canvas positions, the
// rectangle is the tile's in canvas pixels.
// Stamps [first, count) of the buffer.
void sk_render_dabs(sk_render_s* render, sk_buffer_s* buffer, uint32_t count, sk_image_s* nib,
                    const sk_xform_t& transform, float x, float y, float w, float h, uint32_t first = 0);
// Vertices [first, vert_count) of the pixel tool, three per triangle.
void sk_render_triangles(sk_render_s* render, sk_buffer_s* buffer, uint32_t vert_count, const sk_xform_t& transform,
                         float x, float y, float w, float h, uint32_t first = 0);
// `count` vertices of triangles, 3 per fan triangle: the buffer holds fans
// (a centre, then the outline), expanded as they are drawn.
void sk_render_vector(sk_render_s* render, sk_buffer_s* buffer, uint32_t count, const sk_xform_t& transform,
                      float x, float y, float w, float h);
// Fills `color` (premultiplied) where the stencil is not 0 inside `bounds`
// (canvas pixels, through the transform) and sets the stencil back to 0.
void sk_render_vector_cover(sk_render_s* render, const float color[4], sk_rect_t bounds, const sk_xform_t& transform,
                            float x, float y, float w, float h);
// The debug group a tile draw opens: "<shown> <what> for tile (x, y, w, h)",
// the numbers as "%u" and "%g" write them.
std::string sk__render_tile_group(uint32_t shown, const char* what, float x, float y, float w, float h);
// A pass's or a layer's debug label: `what`, then the numbers as "%u"
// writes them, with ", " between them ("Composite tile 3, 4", "Layer 0").
// Every composite cell opens two, so they are written without printf.
struct sk_render_label {
  char text[64];
  sk_render_label(const char* what, uint32_t a);
  sk_render_label(const char* what, uint32_t a, uint32_t b);
};
// Draws stamps like sk_render_dabs, through the GPU layer, in a pass and a
// command buffer of its own.
void sk_gpu_test(sk_device_s* device, sk_image_s* target, sk_buffer_s* buffer, uint32_t count, sk_image_s* nib,
                 const sk_xform_t& transform, float x, float y, float w, float h);
