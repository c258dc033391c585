#pragma once
// The pixel tool: fills the cells of a fixed lattice that the stroke passes
// over with flat shapes of the brush size (triangle, square, hexagon, a
// polygon around a jittered lattice point, or circle). Each cell is written
// once per walk; the jitter comes from process-wide value-noise tables of a
// fixed seed, so every device draws the same polygons. The shape is an
// enumeration whose stored value a peer may set to anything finite: values
// outside 0..4, like a brush size that is not a positive finite number,
// draw nothing.
#include "sk/sk_tool.h"

// The vertex of the pixel tool's stroke buffers (24 bytes).
struct sk_pixel_vertex {
  float x, y;        // canvas pixels
  float r, g, b, a;  // straight colour
};
static_assert(sizeof(sk_pixel_vertex) == 24);

enum : uint32_t {
  sk_pixel_triangle = 0,
  sk_pixel_square = 1,
  sk_pixel_hexagon = 2,
  sk_pixel_cell = 3,
  sk_pixel_circle = 4,
};

struct sk_pixel : sk_tool_s {
  // What the stroke in progress is drawn with, fixed at begin_stroke, so a
  // change that arrives mid-stroke shapes the next stroke on every device.
  struct stroke_values {
    bool taken = false;
    float size = 0, inset = 0;
    bool pressure_flow = true, pressure_inset = false;
    uint32_t shape = 0;  // UINT32_MAX: a value that names no shape
    sk_color_t color = {0, 0, 0, 1};
  } stroke;

  void begin_stroke() override;
  sk_tool_s* clone(sk_client_s* new_owner) const override;
  void draw(sk_render_s* render, float x, float y, float w, float h, const sk_stroke_buf_s& record,
            const sk_xform_t& transform, uint32_t first) override;
  sk_rect_t update(bool final, sk_stroke_advance_state* state, uint32_t resume) override;

 private:
  void take_stroke_values();
};

sk_pixel* sk_pixel_create(sk_client_s* owner);

// The value-noise tables (built on first use): the permutation and the
// first float of each of the 256 entries.
struct sk_pixel_noise {
  uint8_t perm[256];
  float value[256][3];
};
const sk_pixel_noise& sk__pixel_noise();
// The jittered lattice point of cell (i, j), in cell units.
void sk__pixel_lattice_point(int32_t i, int32_t j, double* x, double* y);
// The polygon of the Cell shape for cell (i, j) with inset h, in cell units
// (at most 16 points, written to xy as pairs); returns the point count.
uint32_t sk__pixel_cell_polygon(int32_t i, int32_t j, double h, double* xy);
