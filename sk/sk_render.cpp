/*
 * Records the live engine's draws into Metal render passes. sk_render_create opens an encoder on
 * an image, the draw functions bind a pipeline and its constants and record on that encoder, and
 * sk_render_end closes it, reduces a supersampled pass into its tile and marks the image as
 * holding valid pixels. Stamps, triangles and vector fans share begin_tile_draw, which opens a
 * debug group that each of them closes after drawing. The pass also keeps a running estimate of
 * the pixels it touches, based on the current scissor area, which the end adds to the device's
 * total.
 */
#include "sk/sk_render.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "gpu/gpu_metal.h"
#include "sk/sk_device_metal.h"
#include "sk/sk_image.h"
#include "sk/sk_log.h"
#include "sk/sk_value.h"

// Covers a pass dropped before its end; sk_render_end has already released the image and set it to
// null.
sk_render_s::~sk_render_s() { release_if_set(image); }

sk_render_s* sk_render_create_(sk_device_s* device, std::shared_ptr<MTLRenderCommandEncoder> encoder,
                               uint32_t width, uint32_t height) {
  // scissor_area stays 0 for a wrapped encoder until sk_render_set_scissor is called, so draws
  // before that add nothing to work.
  IM_ASSERT(device && encoder && width && height);
  auto* render = new sk_render_s();
  render->device = device;
  render->encoder = std::move(encoder);
  render->width = width;
  render->height = height;
  render->format = sk_format_rgba8;
  return render;
}

namespace {

// The cast is unchecked: each device given to this code must really be a sk_device_metal.
sk_device_metal* metal(const sk_render_s* render) { return static_cast<sk_device_metal*>(render->device); }

std::shared_ptr<MTLTexture> native(const sk_image_s* image) { return gpu_texture_get_native(image->tex); }

// An image still waiting for its clear counts as absent, because its pixels are left over from an
// earlier use.
bool present(const sk_image_s* image) { return image && !image->needs_clear; }

// The 48 bytes of the tile draws: rectangle, transform, two zeros.
struct TileConstants {
  float rect[4];
  float xform[6];
  float zero[2];
};

// A point maps to (a * x + c * y + tx, b * x + d * y + ty), the same reading of the six values as
// in stamp_misses_tile.
TileConstants tile_constants(const sk_xform_t& m, float x, float y, float w, float h) {
  return {{x, y, w, h}, {m.a, m.b, m.c, m.d, m.tx, m.ty}, {0, 0}};
}

void draw_quad(sk_render_s* render, const float* vertex, size_t bytes) {
  // Counts the whole scissor even when the quad is smaller, so work is an upper estimate.
  render->work += render->scissor_area;
  render->encoder->setVertexBytes(vertex, bytes, 0);
  render->encoder->drawPrimitives(MTLPrimitiveTypeTriangle, 0, 6);
}

// A composite quad: one instance of the tile quad's indices, which the
// renderer shades a row at a time (a tile's rows in place) instead of span
// by span. Its two triangles share one corner and, with the tile's corners
// on whole pixels, one plane: each row is one part.
void draw_composite_quad(sk_render_s* render, const float* vertex, size_t bytes) {
  render->work += render->scissor_area;
  render->encoder->setVertexBytes(vertex, bytes, 0);
  render->encoder->drawIndexedPrimitives(MTLPrimitiveTypeTriangle, 6, MTLIndexTypeUInt16,
                                         metal(render)->tile_quad_indices, 0, 1);
}

// A value as "%g" writes it: whole numbers under a million (every tile
// rectangle's) digit by digit, the rest through snprintf.
void append_g(std::string& out, float v) {
  char text[32];
  // The size limit also keeps the cast to int32_t in range, and NaN fails the comparison. Negative
  // zero goes to snprintf because "%g" writes "-0" where the integer path would write "0". So 256
  // takes the short path, while 0.5 and 1000000 ("1e+06") take the other.
  if (std::fabs(v) < 1e6f && v == std::trunc(v) && !(v == 0 && std::signbit(v))) {
    out.append(text, std::to_chars(text, text + sizeof text, static_cast<int32_t>(v)).ptr);
    return;
  }
  const int n = std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
  // snprintf returns a negative number on failure and the untruncated length otherwise; the clamp
  // keeps the append inside the array in both cases.
  out.append(text, static_cast<size_t>(std::clamp(n, 0, static_cast<int>(sizeof text) - 1)));
}

}  // namespace

// For example 12, "stamps", 256, 0, 256, 256 gives "12 stamps for tile (256, 0, 256, 256)".
std::string sk__render_tile_group(uint32_t shown, const char* what, float x, float y, float w, float h) {
  char count[16];
  std::string group(count, std::to_chars(count, count + sizeof count, shown).ptr);
  group.append(" ").append(what).append(" for tile (");
  append_g(group, x);
  group.append(", ");
  append_g(group, y);
  group.append(", ");
  append_g(group, w);
  group.append(", ");
  append_g(group, h);
  group.append(")");
  return group;
}

namespace {

// Appends text to a label at `at`, as much as fits before its last byte.
char* label_append(char* at, char* end, std::string_view text) {
  // The result never passes end - 1, so the subtraction stays non-negative in chained calls and
  // the caller's closing zero always has a byte left.
  const size_t n = std::min(text.size(), static_cast<size_t>(end - 1 - at));
  std::memcpy(at, text.data(), n);
  return at + n;
}

char* label_append(char* at, char* end, uint32_t v) {
  char digits[16];
  return label_append(at, end, std::string_view(digits, std::to_chars(digits, digits + sizeof digits, v).ptr));
}

}  // namespace

// Text beyond 63 characters is cut without notice, which may drop digits of the number.
sk_render_label::sk_render_label(const char* what, uint32_t a) {
  char* end = text + sizeof text;
  *label_append(label_append(text, end, what), end, a) = 0;
}

sk_render_label::sk_render_label(const char* what, uint32_t a, uint32_t b) {
  char* end = text + sizeof text;
  char* at = label_append(label_append(label_append(text, end, what), end, a), end, ", ");
  *label_append(at, end, b) = 0;
}

namespace {

// The common part of the tile draws, up to the draw itself.
void begin_tile_draw(sk_render_s* render, sk_buffer_s* buffer, uint32_t count, const char* what, uint32_t shown,
                     const sk_xform_t& m, float x, float y, float w, float h, size_t offset = 0) {
  IM_ASSERT(render && buffer && count);
  IM_ASSERT(metal(render)->commandBuffer);
  // Stamps the buffer with the current frame, so that the pool does not hand it out again until
  // the GPU has finished this draw. A buffer drawn again in a later frame gets the later stamp.
  buffer->frame = metal(render)->submitted;
  // The group stays open on return; the caller pops it after its draw.
  render->encoder->pushDebugGroup(sk__render_tile_group(shown, what, x, y, w, h));
  render->encoder->setCullMode(MTLCullModeNone);
  TileConstants c = tile_constants(m, x, y, w, h);
  render->encoder->setVertexBytes(&c, sizeof c, 0);
  // The offset is in bytes. Slot 1 holds the geometry and slot 0 the tile constants, for each of
  // the tile draws.
  render->encoder->setVertexBuffer(gpu_buffer_get_native(buffer->buf), offset, 1);
}

// The pixels stamps [first, count) of a buffer cover at most: each one's
// box turned by its angle (and by a mirror copy's turn), within the scissor.
uint64_t stamp_work(const sk_render_s* render, sk_buffer_s* buffer, uint32_t count, uint32_t first,
                    const sk_xform_t& m) {
  const auto* stamps = static_cast<const uint8_t*>(sk_buffer_contents(buffer));
  // With b or c set, the transform may turn the box as well. A square turned by 45 degrees has an
  // upright bounding box of twice its area, hence the doubling below.
  const bool turned = m.b != 0 || m.c != 0;
  uint64_t work = 0;
  for (uint32_t i = first; i < count; ++i) {
    float st[9];
    // A stamp is nine packed floats, 36 bytes. Read here are the half extents at 2 and 3 and the
    // angle at 8.
    std::memcpy(st, stamps + size_t{i} * sizeof st, sizeof st);
    const float rx = std::fabs(st[2]), ry = std::fabs(st[3]);
    const bool upright = st[8] == 0;  // cos 1 and sin 0, without the calls
    const float c = upright ? 1.0f : std::fabs(std::cos(st[8])), s = upright ? 0.0f : std::fabs(std::sin(st[8]));
    // The sides of the turned box's upright bounds, plus a pixel at each edge. Half extents of 10
    // without a turn give 22 * 22 = 484; at 45 degrees they give about 30.3 * 30.3 = 917.
    double area = (2.0 * (rx * c + ry * s) + 2) * (2.0 * (rx * s + ry * c) + 2);
    if (turned) area *= 2;
    // The limit is applied before the cast, because converting NaN or a value too large for
    // uint64_t is undefined. A stamp with a non-finite area counts as the whole scissor.
    work += std::isfinite(area) ? static_cast<uint64_t>(std::min(area, double(render->scissor_area)))
                                : render->scissor_area;
  }
  return work;
}

// Whether a stamp's box, turned any way and put through the transform,
// lies wholly outside the tile (x, y, w, h) by two pixels and by more than
// the vertex stage's float rounding could move its corners: it covers no
// pixel centre there (a stamp pass's viewport is its whole target, the
// tile). False where a value is not finite.
bool stamp_misses_tile(const float* st, const sk_xform_t& m, float x, float y, float w, float h) {
  // Centre, half extents and angle. The angle is not used further down, but a stamp with a bad one
  // must not be judged a miss.
  for (int k : {0, 1, 2, 3, 8})
    if (!std::isfinite(st[k])) return false;
  // A corner lies within |rx| + |ry| of the centre along either axis, whatever the turn.
  const double e = std::fabs(double{st[2]}) + std::fabs(double{st[3]});
  // With an identity transform, a stamp at (100, 100) with half extents of 10 has e = 20 and slack
  // = 2 + 0.001 * 240 = 2.24. It reaches at most x = 122.24, so it misses a tile that starts at x
  // = 256.
  const double cx = double{m.a} * st[0] + double{m.c} * st[1] + m.tx;
  const double cy = double{m.b} * st[0] + double{m.d} * st[1] + m.ty;
  const double ex = (std::fabs(double{m.a}) + std::fabs(double{m.c})) * e;
  const double ey = (std::fabs(double{m.b}) + std::fabs(double{m.d})) * e;
  const double slack = 2 + 1e-3 * (std::fabs(cx) + std::fabs(cy) + ex + ey);
  // A non-finite transform makes these sums infinite or NaN in such a way that the comparisons
  // fail, so the stamp is kept.
  return cx + ex + slack < x || cx - ex - slack > double{x} + w || cy + ey + slack < y ||
         cy - ey - slack > double{y} + h;
}

// Stamps [first, count) less the leading and trailing ones that miss the
// tile (a record's stamps before and after it crosses the cell), as
// [*lo, *hi); all of them where every one misses. Those draw nothing
// there, and the ones drawn keep their order.
void stamps_reaching(sk_buffer_s* buffer, uint32_t count, uint32_t first, const sk_xform_t& m, float x, float y,
                     float w, float h, uint32_t* lo, uint32_t* hi) {
  const auto* stamps = static_cast<const float*>(sk_buffer_contents(buffer));
  // Only the ends are trimmed, because one instanced draw needs a contiguous range; a stamp in the
  // middle that misses is still drawn. With first 2 and count 10, if stamps 2, 3 and 9 miss, the
  // result is [4, 9). Falling back to the full range when all miss keeps the instance count above
  // 0.
  uint32_t a = first, b = count;
  while (a < b && stamp_misses_tile(stamps + size_t{a} * 9, m, x, y, w, h)) ++a;
  while (b > a && stamp_misses_tile(stamps + size_t{b - 1} * 9, m, x, y, w, h)) --b;
  *lo = a < b ? a : first;
  *hi = a < b ? b : count;
}

}  // namespace

sk_render_s* sk_render_create(sk_device_s* device, sk_image_s* image, uint32_t flags) {
  IM_ASSERT(device && image);
  auto* d = static_cast<sk_device_metal*>(device);
  IM_ASSERT(d->commandBuffer);
  if (flags & sk_render_flag_supersample) {
    // The tile's old pixels are not copied into the supersample texture, so such a pass cannot
    // build on them and has to clear or overwrite everything.
    IM_ASSERT(flags & (sk_render_flag_clear | sk_render_flag_dont_care));
    IM_ASSERT(d->supersample_tex);
    IM_ASSERT(image->format == sk_format_rgba16 && image->width == 256 && image->height == 256);
  }
  // This has to come before the flags are stored, since the load action, the work estimate and
  // sk_render_end all go by the final flags.
  if ((flags & sk_render_flag_load) && image->needs_clear) {
    sk_log(2, "Forcing render pass to clear since image has invalid contents\n");
    flags = (flags & ~uint32_t{sk_render_flag_load}) | sk_render_flag_clear;
  }
  auto* render = new sk_render_s();
  render->device = device;
  render->flags = flags;
  render->image = image;
  add_ref(image);
  render->width = image->width;
  render->height = image->height;
  render->format = image->format;
  MTLRenderPassDescriptor pass;
  auto& color = pass.colorAttachments[0];
  color.texture = (flags & sk_render_flag_supersample) ? d->supersample_tex : native(image);
  // Clear wins over load when both are set. With neither, the old pixels are undefined and the
  // pass has to cover the whole target.
  color.loadAction = (flags & sk_render_flag_clear)  ? MTLLoadActionClear
                     : (flags & sk_render_flag_load) ? MTLLoadActionLoad
                                                     : MTLLoadActionDontCare;
  color.clearColor = MTLClearColor{0, 0, 0, 0};
  // The stencil is needed only inside this pass, between sk_render_vector and
  // sk_render_vector_cover, so it starts at 0 and is not stored.
  if (flags & sk_render_flag_stencil) {
    pass.stencilAttachment.texture = d->stencil_tex;
    pass.stencilAttachment.clearStencil = 0;
    pass.stencilAttachment.loadAction = MTLLoadActionClear;
    pass.stencilAttachment.storeAction = MTLStoreActionDontCare;
  }
  render->encoder = d->commandBuffer->renderCommandEncoderWithDescriptor(std::move(pass));
  // A 256 x 256 tile gives 65536, or 262144 when supersampled, as the pass then draws on four
  // times the pixels. Widening first keeps the product from overflowing 32 bits.
  render->scissor_area = uint64_t{render->width} * render->height * (flags & sk_render_flag_supersample ? 4 : 1);
  // A clear or a full overwrite touches each pixel once before any draw is counted; a load starts
  // from 0.
  if (flags & (sk_render_flag_clear | sk_render_flag_dont_care)) render->work = render->scissor_area;
  return render;
}

void sk_render_end(sk_render_s* render) {
  IM_ASSERT(render && render->encoder);
  // Metal allows one open encoder per command buffer, so this one must end before the resolve pass
  // opens.
  render->encoder->endEncoding();
  if (render->flags & sk_render_flag_supersample) {
    sk_device_metal* d = metal(render);
    MTLRenderPassDescriptor pass;
    pass.colorAttachments[0].texture = native(render->image);
    pass.colorAttachments[0].loadAction =
        (render->flags & sk_render_flag_clear) ? MTLLoadActionClear : MTLLoadActionDontCare;
    pass.colorAttachments[0].clearColor = MTLClearColor{0, 0, 0, 0};
    auto resolve = d->commandBuffer->renderCommandEncoderWithDescriptor(std::move(pass));
    const float one = 1.0f;
    // Laid out as in sk_render_checker: target size, two zeros, then x, y, width and height. The
    // quad fills its 512 x 512 space and therefore the whole tile.
    const float rect[8] = {512, 512, 0, 0, 0, 0, 512, 512};
    resolve->setRenderPipelineState(d->pipe[4]);
    resolve->setFragmentBytes(&one, sizeof one, 0);
    resolve->setFragmentTexture(d->supersample_tex, 0);
    resolve->setVertexBytes(rect, sizeof rect, 0);
    resolve->drawPrimitives(MTLPrimitiveTypeTriangle, 0, 6);
    resolve->endEncoding();
  }
  // A wrapped encoder has no image, so its work is not added to the device's. The resolve counts
  // as another 65536 pixels.
  if (render->image) {
    metal(render)->work += render->work + (render->flags & sk_render_flag_supersample ? 256 * 256 : 0);
    // Set before the release, which may free the image. From here on sk_render_image and
    // sk_render_apply_stage accept it as a source.
    render->image->needs_clear = false;
    release(render->image);
    render->image = nullptr;
  }
}

void sk_render_set_viewport(sk_render_s* render, float x, float y, float w, float h) {
  IM_ASSERT(render && w > 0 && h > 0);
  render->encoder->setViewport(MTLViewport{x, y, w, h, 0, 1});
}

void sk_render_set_scissor(sk_render_s* render, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
  IM_ASSERT(render && render->encoder);
  // Affects only the draws that follow; work already counted stays. In a supersampled pass the
  // rectangle is in pixels of the 512 x 512 target.
  render->scissor_area = uint64_t{w} * h;
  render->encoder->setScissorRect(MTLScissorRect{x, y, w, h});
}

// A null text still opens a group, an empty one, so each push keeps its matching pop.
void sk_render_debug_push(sk_render_s* render, const char* text) { render->encoder->pushDebugGroup(text ? text : ""); }
void sk_render_debug_pop(sk_render_s* render) { render->encoder->popDebugGroup(); }

void sk_render_checker(sk_render_s* render, float x, float y, float w, float h) {
  IM_ASSERT(render);
  sk_device_metal* d = metal(render);
  // Metal requires a pipeline's colour format to match its target, hence one pipeline for rgba8
  // and another for the rest.
  render->encoder->setRenderPipelineState(d->pipe[render->format == sk_format_rgba8 ? 0 : 1]);
  const int32_t size[4] = {static_cast<int32_t>(w), static_cast<int32_t>(h), 0, 0};
  render->encoder->setFragmentBytes(size, sizeof size, 0);
  const float rect[8] = {static_cast<float>(render->width), static_cast<float>(render->height), 0, 0, x, y, w, h};
  draw_quad(render, rect, sizeof rect);
}

void sk_render_image(sk_render_s* render, sk_image_s* image, bool blend, float x, float y, float w, float h,
                     float alpha) {
  // An image that still needs a clear is an error here, whereas sk_render_composite treats it as
  // absent.
  IM_ASSERT(render && image && !image->needs_clear);
  sk_device_metal* d = metal(render);
  // Unblended into an rgba16 target takes the rgba16 pipeline (4): the
  // rgba8 one (3) cannot draw there.
  bool wide = render->format == sk_format_rgba16;
  int pipe = blend ? (wide ? 6 : 5) : (wide ? 4 : 3);
  render->encoder->setRenderPipelineState(d->pipe[pipe]);
  render->encoder->setFragmentBytes(&alpha, sizeof alpha, 0);
  render->encoder->setFragmentTexture(native(image), 0);
  // alpha goes to both stages: as the last vertex float here and as the fragment bytes above.
  const float rect[9] = {static_cast<float>(render->width), static_cast<float>(render->height), 0, 0, x, y, w, h, alpha};
  draw_quad(render, rect, sizeof rect);
}

void sk_render_composite(sk_render_s* render, sk_image_s* destination, sk_image_s* layer, sk_image_s* mask,
                         sk_image_s* stage, int32_t blend, float alpha, float stage_opacity, bool onto_clear) {
  (void)destination;  // the pass's own target
  (void)mask;         // masks are not drawn
  IM_ASSERT(render && blend >= 0 && blend <= 15);
  bool has_layer = present(layer), has_stage = present(stage);
  // Leaves before any state is set. With neither image slm would be -1, and blend 0 would index
  // before the start of the pipeline table.
  if (!sk_render_composite_draws(layer, stage)) return;
  // Each blend mode has three pipelines in a row: 0 for the stage alone, 1 for the layer alone, 2
  // for both. Blend 3 with both images takes 3 * 3 + 2 = 11, and the highest index is 15 * 3 + 2 =
  // 47.
  int slm = (has_layer ? 2 : 0) + (has_stage ? 1 : 0) - 1;
  sk_device_metal* d = metal(render);
  render->encoder->setRenderPipelineState(d->pipe_comp[blend * 3 + slm]);
  const float quad[7] = {0, 0, 256, 256, 256, 256, 256};
  const float c[3] = {alpha, stage_opacity, onto_clear ? 1.0f : 0.0f};
  render->encoder->setFragmentBytes(c, sizeof c, 0);
  // The slots are fixed, layer in 0 and stage in 1, even when only one of them is bound.
  if (has_layer) render->encoder->setFragmentTexture(native(layer), 0);
  if (has_stage) render->encoder->setFragmentTexture(native(stage), 1);
  draw_composite_quad(render, quad, sizeof quad);
}

// sk_render_composite uses this same test, so a caller that asks beforehand gets the answer the
// draw will follow.
bool sk_render_composite_draws(const sk_image_s* layer, const sk_image_s* stage) {
  return present(layer) || present(stage);
}

void sk_render_apply_stage(sk_render_s* render, sk_image_s* stage, sk_image_s* base, float opacity) {
  IM_ASSERT(render && stage && !stage->needs_clear);
  sk_device_metal* d = metal(render);
  bool has_base = present(base);
  render->encoder->setRenderPipelineState(d->pipe[has_base ? 10 : 11]);
  const float quad[7] = {0, 0, 256, 256, 256, 256, 256};
  const float c[2] = {1.0f, opacity};
  render->encoder->setFragmentBytes(c, sizeof c, 0);
  // Here the stage is in slot 0 and the base in slot 1, unlike sk_render_composite, where the
  // stage is in slot 1.
  render->encoder->setFragmentTexture(native(stage), 0);
  if (has_base) render->encoder->setFragmentTexture(native(base), 1);
  draw_composite_quad(render, quad, sizeof quad);
}

void sk_render_dabs(sk_render_s* render, sk_buffer_s* buffer, uint32_t count, sk_image_s* nib,
                    const sk_xform_t& transform, float x, float y, float w, float h, uint32_t first) {
  // Being unsigned, first < count also rules out an empty draw.
  IM_ASSERT(nib && first < count);
  // One instance of the quad indices per stamp, from the first stamp that
  // reaches the tile to the last; the group names the whole range.
  uint32_t lo, hi;
  stamps_reaching(buffer, count, first, transform, x, y, w, h, &lo, &hi);
  // The trimmed leading stamps are skipped through the byte offset, so instance 0 reads stamp lo:
  // with lo = 4 the buffer is bound at 4 * 36 = 144 bytes.
  begin_tile_draw(render, buffer, count, "stamps", count - first, transform, x, y, w, h, size_t{lo} * 9 * sizeof(float));
  sk_device_metal* d = metal(render);
  render->encoder->setRenderPipelineState(d->pipe[7]);
  render->encoder->setFragmentTexture(native(nib), 0);
  render->encoder->drawIndexedPrimitives(MTLPrimitiveTypeTriangle, 6, MTLIndexTypeUInt16, d->quad_indices, 0,
                                         hi - lo);
  // Goes over the full range from first, including stamps trimmed from the draw, so the estimate
  // can exceed what is shaded.
  render->work += stamp_work(render, buffer, count, first, transform);
  render->encoder->popDebugGroup();
}

void sk_render_triangles(sk_render_s* render, sk_buffer_s* buffer, uint32_t vert_count, const sk_xform_t& transform,
                         float x, float y, float w, float h, uint32_t first) {
  IM_ASSERT(first < vert_count);
  begin_tile_draw(render, buffer, vert_count, "triangles", vert_count / 3, transform, x, y, w, h);
  render->encoder->setRenderPipelineState(metal(render)->pipe[8]);
  // The buffer is bound from its start and skipped into by vertex number, unlike the byte offset
  // of sk_render_dabs. first should be a multiple of 3, or the triangles would be cut across.
  render->encoder->drawPrimitives(MTLPrimitiveTypeTriangle, first, vert_count - first);
  render->work += render->scissor_area;
  render->encoder->popDebugGroup();
}

void sk_render_vector(sk_render_s* render, sk_buffer_s* buffer, uint32_t count, const sk_xform_t& transform,
                      float x, float y, float w, float h) {
  // The fans only mark the stencil; colour arrives with sk_render_vector_cover, so both belong in
  // the same pass, this one first.
  IM_ASSERT(render && (render->flags & sk_render_flag_stencil));
  begin_tile_draw(render, buffer, count, "vector vertices", count, transform, x, y, w, h);
  render->encoder->setDepthStencilState(metal(render)->depth_winding);
  render->encoder->setRenderPipelineState(metal(render)->pipe_stencil);
  render->encoder->drawPrimitives(MTLPrimitiveTypeTriangle, 0, count);
  render->work += render->scissor_area;
  render->encoder->popDebugGroup();
}

void sk_render_vector_cover(sk_render_s* render, const float color[4], sk_rect_t bounds, const sk_xform_t& transform,
                            float x, float y, float w, float h) {
  IM_ASSERT(render && (render->flags & sk_render_flag_stencil));
  // Leaves before the debug group is pushed, so pushes and pops stay paired.
  if (sk_rect_is_empty(bounds)) return;
  sk_device_metal* d = metal(render);
  IM_ASSERT(d->commandBuffer);
  render->encoder->pushDebugGroup("Vector cover");
  render->encoder->setCullMode(MTLCullModeNone);
  TileConstants c = tile_constants(transform, x, y, w, h);
  render->encoder->setVertexBytes(&c, sizeof c, 0);
  const float x0 = bounds.x, y0 = bounds.y, x1 = bounds.x + bounds.w, y1 = bounds.y + bounds.h;
  // Two triangles sharing the diagonal from (x1, y0) to (x0, y1). Bounds at (10, 20) of size 30 x
  // 40 give x1 = 40 and y1 = 60.
  const float quad[12] = {x0, y0, x1, y0, x0, y1, x0, y1, x1, y0, x1, y1};
  // Passed inline in slot 1, where the other tile draws bind their buffer.
  render->encoder->setVertexBytes(quad, sizeof quad, 1);
  render->encoder->setFragmentBytes(color, 4 * sizeof(float), 0);
  render->encoder->setDepthStencilState(d->depth_cover);
  render->encoder->setRenderPipelineState(d->pipe[9]);
  render->encoder->drawPrimitives(MTLPrimitiveTypeTriangle, 0, 6);
  // Later draws in this pass would otherwise inherit depth_cover.
  render->encoder->setDepthStencilState(d->depth_default);
  render->encoder->popDebugGroup();
}

void sk_gpu_test(sk_device_s* device, sk_image_s* target, sk_buffer_s* buffer, uint32_t count, sk_image_s* nib,
                 const sk_xform_t& transform, float x, float y, float w, float h) {
  IM_ASSERT(device && target && buffer && count && nib);
  IM_ASSERT(static_cast<sk_device_metal*>(device)->commandBuffer);
  gpu_shader_desc fs_desc, vs_desc;
  fs_desc.name = "DrawStampFS";
  vs_desc.name = "DrawStampVS";
  gpu_shader fs = gpu_create_shader(&fs_desc), vs = gpu_create_shader(&vs_desc);
  gpu_pipeline_desc pipe_desc;
  pipe_desc.label = "Dab pipeline";
  pipe_desc.blend = gpu_blend_premul;
  pipe_desc.color_format = gpu_format_rgba16unorm;
  pipe_desc.shader_fragment = fs;
  pipe_desc.shader_vertex = vs;
  gpu_pipeline pipe = gpu_create_pipeline(&pipe_desc);
  gpu_cmdbuf cmds = gpu_cmdbuf_begin("");
  gpu_render_desc pass;
  pass.color = target->tex;
  // Stale pixels are cleared; valid ones are loaded, so the stamps land on top of them.
  pass.color_load = target->needs_clear ? gpu_load_clear : gpu_load_load;
  pass.color_store = gpu_store_store;
  gpu_encoder coder = gpu_render_begin(cmds, &pass);
  gpu_encoder_debug_push_text(coder, "Test of new GPU API");
  gpu_render_set_cull(coder, gpu_cull_none);
  gpu_render_set_pipeline(coder, pipe);
  TileConstants c = tile_constants(transform, x, y, w, h);
  gpu_render_set_bytes(coder, gpu_stage_vertex, 0, sizeof c, &c);
  gpu_render_set_buffer(coder, gpu_stage_vertex, 1, buffer->buf, 0);
  gpu_render_set_texture(coder, gpu_stage_fragment, 0, nib->tex);
  // Six plain vertices per stamp instead of an indexed instance: 10 stamps make 60 vertices. The
  // buffer is bound at 0, so all stamps are drawn, without the trimming of sk_render_dabs.
  gpu_render_draw(coder, gpu_prim_triangle, 0, count * 6);
  gpu_encoder_debug_pop(coder);
  gpu_render_end(coder);
  // The commands are submitted before the objects they were recorded with are destroyed.
  gpu_cmdbuf_commit(cmds);
  gpu_destroy_cmdbuf(cmds);
  gpu_destroy_pipeline(pipe);
  gpu_destroy_shader(fs);
  gpu_destroy_shader(vs);
}
