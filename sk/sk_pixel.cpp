#include "sk/sk_pixel.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "sk/sk_client.h"
#include "sk/sk_pool.h"
#include "sk/sk_rand.h"
#include "sk/sk_render.h"
#include "sk/sk_stroke_buf_emitter.h"

sk_pixel* sk_pixel_create(sk_client_s* owner) {
  auto* pixel = new sk_pixel();
  pixel->owner = owner;
  pixel->add("Shape", "shap", sk_param_enum, 0, 4, 0).names = {"Triangle", "Square", "Hexagon", "Cell", "Circle"};
  pixel->add("Inset", "inst", sk_param_float, 0, 1, 0);
  pixel->add("Pressure flow", "pflo", sk_param_bool, 0, 1, 1);
  pixel->add("Pressure inset", "pins", sk_param_bool, 0, 1, 0);
  return pixel;
}

sk_tool_s* sk_pixel::clone(sk_client_s* new_owner) const {
  auto* copy = clone_params<sk_pixel>(new_owner);
  copy->stroke = stroke;
  return copy;
}

void sk_pixel::draw(sk_render_s* render, float x, float y, float w, float h, const sk_stroke_buf_s& record,
                    const sk_xform_t& transform, uint32_t first) {
  // A shape never spans two records, and the stage splits them only between
  // triangles (its chunks are multiples of 3 vertices).
  const uint32_t end = record.count - record.count % 3;
  if (end > first) sk_render_triangles(render, record.buffer, end, transform, x, y, w, h, first);
}

// ---- the value-noise lattice ---------------------------------------------------------

const sk_pixel_noise& sk__pixel_noise() {
  static const sk_pixel_noise tables = [] {
    sk_pixel_noise t{};
    sk_rand* r = sk_rand_create(4919);
    for (int i = 0; i < 256; ++i) t.perm[i] = static_cast<uint8_t>(i);
    for (int j = 0; j < 256; ++j) std::swap(t.perm[j], t.perm[sk_rand_next(r) & 0xFF]);
    for (auto& entry : t.value)
      for (float& v : entry) v = sk_rand_float(r);
    sk_rand_destroy(r);
    return t;
  }();
  return tables;
}

void sk__pixel_lattice_point(int32_t i, int32_t j, double* x, double* y) {
  const sk_pixel_noise& n = sk__pixel_noise();
  const uint8_t h = n.perm[(n.perm[(n.perm[0] + j) & 255] + i) & 255];
  const double v = 2.0 * n.value[h][0] - 1.0;
  *x = i + 0.25 * v;
  *y = j + 0.25 * v;
}

namespace {

// Keeps the part of the convex polygon where n . p - c > 0 (points within
// 1e-8 of the line count as on it and stay).
uint32_t clip(const double* in, uint32_t count, double nx, double ny, double c, double* out) {
  double d[16];
  bool any_in = false, any_out = false;
  for (uint32_t k = 0; k < count; ++k) {
    d[k] = nx * in[2 * k] + ny * in[2 * k + 1] - c;
    any_in |= d[k] > 1e-8;
    any_out |= d[k] < -1e-8;
  }
  if (!any_out) {
    std::copy(in, in + 2 * count, out);
    return count;
  }
  if (!any_in) return 0;
  uint32_t m = 0;
  for (uint32_t k = 0; k < count && m < 16; ++k) {
    const uint32_t l = (k + 1) % count;
    if (d[k] >= -1e-8) out[2 * m] = in[2 * k], out[2 * m + 1] = in[2 * k + 1], ++m;
    const bool cross = (d[k] > 1e-8 && d[l] < -1e-8) || (d[k] < -1e-8 && d[l] > 1e-8);
    if (cross && m < 16) {
      const double f = d[k] / (d[k] - d[l]);
      out[2 * m] = in[2 * k] + f * (in[2 * l] - in[2 * k]);
      out[2 * m + 1] = in[2 * k + 1] + f * (in[2 * l + 1] - in[2 * k + 1]);
      ++m;
    }
  }
  return m;
}

}  // namespace

uint32_t sk__pixel_cell_polygon(int32_t i, int32_t j, double h, double* xy) {
  static constexpr int32_t kAround[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}};
  double px, py;
  sk__pixel_lattice_point(i, j, &px, &py);
  const double f = 0.5 - 0.5 * h;
  double a[32] = {i - 2.0, j - 2.0, i + 2.0, j - 2.0, i + 2.0, j + 2.0, i - 2.0, j + 2.0}, b[32];
  uint32_t count = 4;
  for (const auto& o : kAround) {
    double qx, qy;
    sk__pixel_lattice_point(i + o[0], j + o[1], &qx, &qy);
    qx = px + (qx - px) * f;
    qy = py + (qy - py) * f;
    const double len = std::hypot(px - qx, py - qy);
    if (!(len > 0)) return 0;  // inset 1 shrinks the cell to its point
    const double nx = (px - qx) / len, ny = (py - qy) / len;
    count = clip(a, count, nx, ny, nx * qx + ny * qy, b);
    std::copy(b, b + 2 * count, a);
    if (count == 0) return 0;
  }
  std::copy(a, a + 2 * count, xy);
  return count;
}

// ---- the stroke ------------------------------------------------------------------------

void sk_pixel::take_stroke_values() {
  IM_ASSERT(owner);
  stroke = stroke_values{};
  stroke.taken = true;
  stroke.size = owner->size;
  stroke.color = owner->color;
  stroke.inset = get_float(sk_code("inst"));
  stroke.pressure_flow = get_bool(sk_code("pflo"));
  stroke.pressure_inset = get_bool(sk_code("pins"));
  // An enumeration a peer may have set to any finite value: only those that
  // truncate to 0..4 name a shape.
  const float shape = get_float(sk_code("shap"));
  stroke.shape = shape > -1 && shape < 5 ? static_cast<uint32_t>(shape) : UINT32_MAX;
}

void sk_pixel::begin_stroke() { take_stroke_values(); }

namespace {

constexpr uint32_t kRecordVertices = sk_pool_buffer_bytes / sizeof(sk_pixel_vertex);

// A cell index for v (cell units), or false where it would leave the
// range the lattice arithmetic works in.
bool index_of(double v, int32_t* out) {
  if (!(std::fabs(v) < 1e9)) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

struct Writer {
  sk_client_s* owner;
  sk_stroke_buf_emitter& emitter;
  sk_stroke_advance_state* s;
  sk_color_t color;

  // A whole shape: its triangles go into one record.
  void shape(const double* xy, const uint32_t* corners, uint32_t count) {
    sk_bounds b;
    for (uint32_t k = 0; k < count; ++k) b.add(static_cast<float>(xy[2 * corners[k]]), static_cast<float>(xy[2 * corners[k] + 1]), 0);
    if (b.empty() || !sk__client_reaches_canvas(owner, sk_rect_make(b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0))) return;
    if (emitter.room() < count && emitter.client->stroke_bufs[emitter._buffer].count > 0) emitter._next_buf(*s);
    for (uint32_t k = 0; k < count; ++k)
      emitter.emit(sk_pixel_vertex{static_cast<float>(xy[2 * corners[k]]), static_cast<float>(xy[2 * corners[k] + 1]),
                                   color.r, color.g, color.b, color.a},
                   *s, 0.0f);
  }
  // The fan (0, 1, 2), (0, 2, 3) ... of n points.
  void fan(const double* xy, uint32_t n) {
    std::vector<uint32_t> corners;
    corners.reserve(3 * n);
    for (uint32_t k = 1; k + 1 < n; ++k) corners.insert(corners.end(), {0, k, k + 1});
    shape(xy, corners.data(), static_cast<uint32_t>(corners.size()));
  }
};

// The same-cell test: false when (f, c) is the last cell, else it becomes it.
bool enter(int32_t f, int32_t c, int32_t last[2]) {
  if (f == last[0] && c == last[1]) return false;
  last[0] = f, last[1] = c;
  return true;
}

void triangle(Writer& w, double x, double y, double b, double h, int32_t last[2]) {
  int32_t c, q0;
  if (!index_of(y / b, &c)) return;
  const bool even = (c & 1) == 0;
  const double v = (y - c * b) / b;
  const double xp = x + b - (b / 2) * (even ? 1 - v : v);
  if (!index_of(xp / b, &q0)) return;
  const double u = (xp - q0 * b) / b;
  const int32_t f = 2 * q0 + (((even && v < u) || (!even && v > 1 - u)) ? 1 : 0);
  if (!enter(f, c, last)) return;
  const double q = (f / 2) * b, y0 = c * b, y1 = y0 + b, half = b / 2;
  double p[6];
  if (f & 1)
    even ? (void)(p[0] = q - half, p[1] = y0, p[2] = q + half, p[3] = y0, p[4] = q, p[5] = y1)
         : (void)(p[0] = q, p[1] = y0, p[2] = q + half, p[3] = y1, p[4] = q - half, p[5] = y1);
  else
    even ? (void)(p[0] = q - half, p[1] = y0, p[2] = q, p[3] = y1, p[4] = q - b, p[5] = y1)
         : (void)(p[0] = q - b, p[1] = y0, p[2] = q, p[3] = y0, p[4] = q - half, p[5] = y1);
  const double gx = (p[0] + p[2] + p[4]) / 3, gy = (p[1] + p[3] + p[5]) / 3;
  for (int k = 0; k < 3; ++k) p[2 * k] += (gx - p[2 * k]) * h, p[2 * k + 1] += (gy - p[2 * k + 1]) * h;
  static constexpr uint32_t kCorners[3] = {0, 1, 2};
  w.shape(p, kCorners, 3);
}

// The square cell under (x, y) and its centre; false when already written.
bool square_cell(double x, double y, double b, int32_t last[2], double* cx, double* cy) {
  int32_t f, c;
  if (!index_of(std::floor(x / b), &f) || !index_of(std::floor(y / b), &c) || !enter(f, c, last)) return false;
  *cx = (f + 0.5) * b;
  *cy = (c + 0.5) * b;
  return true;
}

void square(Writer& w, double x, double y, double b, double t, int32_t last[2]) {
  double cx, cy;
  if (!square_cell(x, y, b, last, &cx, &cy)) return;
  const double s = t * b / 2;
  const double p[8] = {cx - s, cy - s, cx + s, cy - s, cx - s, cy + s, cx + s, cy + s};  // TL TR BL BR
  static constexpr uint32_t kCorners[6] = {0, 1, 2, 2, 1, 3};
  w.shape(p, kCorners, 6);
}

void hexagon(Writer& w, double x, double y, double b, double t) {
  const double r = b / 2, root3 = std::sqrt(3.0);
  const double a = x * (2.0 / 3) / r, bb = (-x / 3 + y / root3) / r, c = -a - bb;
  if (!(std::fabs(a) < 1e9 && std::fabs(bb) < 1e9)) return;
  double ra = std::round(a), rb = std::round(bb), rc = std::round(c);
  const double da = std::fabs(ra - a), db = std::fabs(rb - bb), dc = std::fabs(rc - c);
  if (da > dc && da > db)
    ra = -rc - rb;
  else if (dc <= db)
    rb = -ra - rc;
  const double cx = 1.5 * r * ra, cy = r * (ra * root3 / 2 + rb * root3);
  double p[12];
  for (int k = 0; k < 6; ++k) {
    const double angle = k * std::numbers::pi / 3;
    p[2 * k] = cx + t * r * std::cos(angle);
    p[2 * k + 1] = cy + t * r * std::sin(angle);
  }
  w.fan(p, 6);
}

void cell(Writer& w, double x, double y, double b, double h, int32_t last[2]) {
  const double g = b * 0.75;
  int32_t i, j;
  if (!index_of((x + g / 2) / g, &i) || !index_of((y + g / 2) / g, &j) || !enter(i, j, last)) return;
  double p[32];
  const uint32_t n = sk__pixel_cell_polygon(i, j, h, p);
  for (uint32_t k = 0; k < 2 * n; ++k) p[k] *= g;
  w.fan(p, n);
}

void circle(Writer& w, double x, double y, double b, double t, const std::vector<double>& unit, int32_t last[2]) {
  double cx, cy;
  if (!square_cell(x, y, b, last, &cx, &cy)) return;
  std::vector<double> p(unit.size());
  for (size_t k = 0; k < unit.size(); k += 2) p[k] = cx + unit[k] * t * b / 2, p[k + 1] = cy + unit[k + 1] * t * b / 2;
  w.fan(p.data(), static_cast<uint32_t>(unit.size() / 2));
}

// The circle's unit points: trunc(B pi) / 2 of them, at least 4, and no
// more than one record holds as a fan (a record's worth is already finer
// than a pixel on the largest brush).
std::vector<double> circle_points(double b) {
  int64_t n = static_cast<int64_t>(std::min(b * std::numbers::pi, 1e9)) / 2;
  n = std::clamp<int64_t>(n, 4, kRecordVertices / 3 + 2);
  std::vector<double> unit(2 * n);
  for (int64_t k = 0; k < n; ++k) {
    unit[2 * k] = std::cos(2 * std::numbers::pi * k / n);
    unit[2 * k + 1] = std::sin(2 * std::numbers::pi * k / n);
  }
  return unit;
}

}  // namespace

sk_rect_t sk_pixel::update(bool final, sk_stroke_advance_state* s, uint32_t resume) {
  (void)final;
  IM_ASSERT(owner && owner->stroke && s);
  if (!stroke.taken) take_stroke_values();
  const stroke_values v = stroke;
  // The cell formulas divide by the size.
  if (!(std::isfinite(v.size) && v.size > 0) || v.shape > sk_pixel_circle) return sk_rect_zero();
  const double b = v.size;
  std::vector<double> unit;
  if (v.shape == sk_pixel_cell) (void)sk__pixel_noise();
  if (v.shape == sk_pixel_circle) unit = circle_points(b);
  sk_stroke_buf_emitter emitter(owner, resume, *s, sizeof(sk_pixel_vertex));
  Writer writer{owner, emitter, s, v.color};
  const float step = v.size * 0.25f;
  int32_t last[2] = {-1000, -1000};
  auto fn = [&](float x, float y) -> float {
    const float pressure = s->inputs[sk_input_pressure];
    double h = v.inset;
    if (v.pressure_inset) {
      h = std::clamp(1.0 - pressure * (1.0 - v.inset), 0.0, 1.0);
      if (h > 0.999) return s->spacing = step;
    }
    writer.color = v.color;
    if (v.pressure_flow) {
      const float p = std::clamp(pressure, 0.0f, 1.0f);
      if (!(p >= 1.0f / 65535)) return s->spacing = step;
      writer.color.a *= p;
    }
    const double t = 1 - h;
    s->spacing = v.shape == sk_pixel_triangle ? 1.0f : step;
    switch (v.shape) {
      case sk_pixel_triangle: triangle(writer, x, y, b, h, last); break;
      case sk_pixel_square: square(writer, x, y, b, t, last); break;
      case sk_pixel_hexagon: hexagon(writer, x, y, b, t); break;
      case sk_pixel_cell: cell(writer, x, y, b, h, last); break;
      default: circle(writer, x, y, b, t, unit, last); break;
    }
    return s->spacing;
  };
  sk__stroke_walk(owner->stroke, s, fn, 0.0f);
  return emitter.finish(*s);
}
