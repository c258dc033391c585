// A participant's stroke in progress: its tool regenerates the stroke
// buffers that may still change, the stage tiles show every vertex of the
// stroke drawn exactly once (settled vertices from the settled tiles, the
// live ones drawn over a copy), and at the stroke's end the stage is applied
// to the participant's layer. Whatever the number of updates a device ran,
// the stage ends up with the same pixels (sk_stroke_buf.h).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

#include "sk/sk_canvas.h"
#include "sk/sk_client.h"
#include "sk/sk_device.h"
#include "sk/sk_image.h"
#include "sk/sk_layer.h"
#include "sk/sk_log.h"
#include "sk/sk_pool.h"
#include "sk/sk_render.h"
#include "sk/sk_state.h"
#include "sk/sk_stroke.h"
#include "sk/sk_tile.h"
#include "sk/sk_tool.h"

namespace {

// Vertices per chunk when the stroke has mirror copies: small enough that
// a live update redraws little, large enough to keep the draws few, and a
// multiple of 3 so that a chunk holds whole triangles.
constexpr uint32_t kChunk = 48;

bool finite(const sk_xform_t& m) {
  return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) &&
         std::isfinite(m.tx) && std::isfinite(m.ty);
}

// Rotation by `angle` about (cx, cy).
sk_xform_t rotation_about(double angle, double cx, double cy) {
  double k = std::cos(angle), s = std::sin(angle);
  return {static_cast<float>(k), static_cast<float>(s), static_cast<float>(-s), static_cast<float>(k),
          static_cast<float>(cx - k * cx + s * cy), static_cast<float>(cy - s * cx - k * cy)};
}

}  // namespace

std::vector<sk_xform_t> sk__client_mirror_transforms(const sk_client_s* client) {
  IM_ASSERT(client && client->state && client->state->canvas);
  const float mx = client->mirror_x, my = client->mirror_y;
  const sk_xform_t across = {-1, 0, 0, 1, mx, 0}, down = {1, 0, 0, -1, 0, my}, both = {-1, 0, 0, -1, mx, my};
  std::vector<sk_xform_t> out{sk_xform_identity()};
  switch (client->mirror_mode) {
    case 1: out.push_back(across); break;
    case 2: out.push_back(down); break;
    case 3: out.insert(out.end(), {across, down, both}); break;
    case 4: {
      const double n = mx;
      const double cx = client->state->canvas->width / 2, cy = client->state->canvas->height / 2;
      for (uint32_t k = 1; k < n && out.size() < sk_client_max_mirror_copies; ++k)
        out.push_back(rotation_about(k * 2 * std::numbers::pi / n, cx, cy));
      break;
    }
    default: break;
  }
  // A copy a peer's values put nowhere (not a number, or infinite) is left out.
  out.erase(std::remove_if(out.begin(), out.end(), [](const sk_xform_t& m) { return !finite(m); }), out.end());
  return out;
}

namespace {

// Whether r surely overlaps `all` (a rectangle of positive size), told
// with a few comparisons: where the larger of their left edges lies below
// the smaller of their right edges, and the same down, every test
// sk_rect_overlaps makes passes and their intersection has a size (the
// difference of two different floats is never 0). False wherever that
// does not hold, a number that is not one included: sk_rect_overlaps then
// decides. Every stamp a stroke places on the canvas is told here.
bool surely_overlaps(sk_rect_t r, sk_rect_t all) {
  return r.w > 0 && r.h > 0 && std::max(r.x, all.x) < std::min(r.x + r.w, all.x + all.w) &&
         std::max(r.y, all.y) < std::min(r.y + r.h, all.y + all.h);
}

}  // namespace

bool sk__client_reaches_canvas(const sk_client_s* client, sk_rect_t r) {
  IM_ASSERT(client && client->state && client->state->canvas);
  const sk_canvas_s* canvas = client->state->canvas;
  const sk_rect_t all = sk_rect_make(0, 0, static_cast<float>(canvas->width), static_cast<float>(canvas->height));
  if (all.w > 0 && all.h > 0 && surely_overlaps(r, all)) return true;
  if (sk_rect_overlaps(r, all)) return true;
  for (const sk_xform_t& m : client->stage_progress.mirrors) {
    sk_rect_t t = sk_xform_rect(m, r);
    if (std::isfinite(t.x) && std::isfinite(t.y) && std::isfinite(t.w) && std::isfinite(t.h) && sk_rect_overlaps(t, all))
      return true;
  }
  return false;
}

void sk__client_stroke_begin(sk_client_s* client) {
  IM_ASSERT(client && client->tool && client->state);
  if (!client->stroke) client->stroke = sk_stroke_create();
  sk_stage_progress& g = client->stage_progress;
  IM_ASSERT(client->stroke_bufs.empty());
  g.settled = 0;
  g.mirrors = sk__client_mirror_transforms(client);
  g.chunk = g.mirrors.size() > 1 ? kChunk : 1;
  g.live = sk_bounds{};
  client->tool->begin_stroke();
}

// ---- the update -----------------------------------------------------------------

namespace {

// Velocities of the points after the processed index that have none yet:
// distance over time walking back at least 1/60 s and 25 px (or to the first
// point). A velocity depends only on the points before it, so it comes out
// the same whenever it is worked out. The first point always follows the
// second, which may have been a prediction since replaced.
void compute_velocities(sk_stroke_s* stroke) {
  auto& p = stroke->points;
  const int64_t n = static_cast<int64_t>(p.size());
  for (int64_t i = n - 1; i >= 1 && i > static_cast<int64_t>(stroke->processed_index); --i) {
    if (p[i].velocity != 0) continue;
    double time = 0, distance = 0;
    for (int64_t j = i - 1; j >= 0; --j) {
      time += p[j + 1].time - p[j].time;
      distance += std::hypot(double{p[j + 1].pos_x} - p[j].pos_x, double{p[j + 1].pos_y} - p[j].pos_y);
      if (time >= 1.0 / 60 && distance >= 25) break;
    }
    if (time > 0.0001) p[i].velocity = static_cast<float>(distance / time);
  }
  if (n >= 2) p[0].velocity = p[1].velocity;
}

// The first spline segment whose samples may still change once the points
// up to `known` are final: four points behind it, and with a time window T,
// further back to the last segment whose control points (each smoothed over
// T ahead of its own time) only see points at least that old. -1: from the
// start.
int64_t stable_point(const sk_stroke_s* stroke, int64_t known, float window) {
  const auto& p = stroke->points;
  int64_t k0 = std::clamp<int64_t>(known - 4, 0, static_cast<int64_t>(p.size()) - 1);
  if (window == 0) return k0;
  for (int64_t j = k0 - 1; j >= 0; --j)
    if (p[j + 1].time + window < p[k0].time) return j;
  return -1;  // an infinite window (or one that is not a number) too
}

// The record a regeneration starts at: the first that reaches the stable
// point, or lies within the distance or time window of the last.
uint32_t resume_record(const std::vector<sk_stroke_buf_s>& records, int64_t c, float distance, float time) {
  if (records.empty()) return 0;
  const sk_stroke_buf_s& last = records.back();
  for (uint32_t i = 0; i < records.size(); ++i) {
    const sk_stroke_buf_s& b = records[i];
    if (int64_t{b.end_point} >= c || (distance > 0 && b.distance >= last.distance - distance) ||
        (time > 0 && b.elapsed >= last.elapsed - time))
      return i;
  }
  return 0;
}

// Where inside record `l` a regeneration may start: the last resume point
// before which the record, were it closed there, would not be the one
// resume_record picks (its vertices before the point stay as they are),
// standing on a chunk boundary of the stage; 0 for none. `last` is where
// the last record closed.
uint32_t resume_vertex(const sk_stroke_buf_s& record, uint64_t first, int64_t c, float distance, float time,
                       const sk_stroke_buf_s& last, uint32_t chunk) {
  uint32_t vertex = 0;
  for (const sk_stroke_resume_point& p : record.resumes) {
    if (int64_t{p.end_point} >= c || (distance > 0 && p.distance >= last.distance - distance) ||
        (time > 0 && p.elapsed >= last.elapsed - time))
      break;
    if ((first + p.vertex) % chunk == 0) vertex = p.vertex;
  }
  return vertex;
}

}  // namespace

void sk__client_stroke_update(sk_client_s* client, bool final) {
  IM_ASSERT(client && client->tool && client->tool->owner == client && client->state);
  sk_stroke_s* stroke = client->stroke;
  if (!stroke || stroke->points.empty()) return;
  sk_state_s* state = client->state;
  if (!state->device->draws()) return;  // nothing keeps pixels without a drawing device
  float window_distance = 0, window_time = 0;
  client->tool->resume_window(final, &window_distance, &window_time);
  const int64_t c = stable_point(stroke, stroke->processed_index, window_time);
  auto& records = client->stroke_bufs;
  const uint32_t l = resume_record(records, c, window_distance, window_time);
  uint32_t vertex = 0;
  if (l < records.size()) {
    uint64_t first = 0;
    for (uint32_t i = 0; i < l; ++i) first += records[i].count;
    vertex = resume_vertex(records[l], first, c, window_distance, window_time, records.back(),
                           std::max(client->stage_progress.chunk, 1u));
  }
  sk_rect_t dirty = sk_rect_zero();
  while (records.size() > size_t{l} + 1) {
    sk_pool_put_buffer(state->pool, records.back().buffer);
    dirty = sk_rect_union(dirty, sk_rect_round_out(records.back().rect));
    records.pop_back();
  }
  compute_velocities(stroke);
  const sk_stroke_resume_point* resume = nullptr;
  if (vertex) {
    for (const sk_stroke_resume_point& p : records[l].resumes)
      if (p.vertex == vertex) resume = &p;
  }
  sk_stroke_advance_state walker = resume               ? resume->start
                                   : l < records.size() ? records[l].start
                                                        : sk__stroke_fresh_state(stroke, *client->random);
  client->stroke_resume_vertex = vertex;
  // What the stage may settle: the samples the next update will not
  // regenerate, those behind the last real point (predictions go again).
  int64_t last_real = static_cast<int64_t>(stroke->points.size()) - 1;
  while (last_real > 0 && (stroke->points[last_real].flags & sk_point_flag_predicted)) --last_real;
  sk_stage_progress& g = client->stage_progress;
  g.stable_point = static_cast<int32_t>(std::max({c, stable_point(stroke, last_real, window_time), int64_t{-1}}));
  g.marked = false;
  g.mark = 0;
  g.settling = g.fresh = sk_bounds{};
  dirty = sk_rect_round_out(sk_rect_union(dirty, client->tool->update(final, &walker, l)));
  if (!sk_rect_is_empty(dirty)) {
    state->update_rects.push_back(dirty);
    state->update_colors.push_back(0xFFFF0000u);
  }
  stroke->processed_index = static_cast<uint32_t>(stroke->points.size() - 1);
  sk__client_draw_stroke_bufs(client);
}

// ---- drawing the stage ------------------------------------------------------------

namespace {

struct Cell {
  uint32_t x, y;
  size_t j;
  sk_rect_t rect;
};

bool hits(sk_rect_t r, const sk_xform_t& m, sk_rect_t tile) {
  if (sk_rect_is_empty(r)) return false;
  sk_rect_t t = sk_xform_rect(m, r);
  return std::isfinite(t.x) && std::isfinite(t.y) && std::isfinite(t.w) && std::isfinite(t.h) &&
         sk_rect_overlaps(t, tile);
}

// A filled shape into the open pass of one cell: for each mirror copy every
// record that reaches the cell marks the stencil, then one cover fills it.
bool draw_shape(sk_client_s* client, sk_render_s* render, const Cell& cell, bool dry) {
  const sk_stage_progress& g = client->stage_progress;
  bool drew = false;
  for (const sk_xform_t& m : g.mirrors) {
    sk_bounds marked;
    for (const sk_stroke_buf_s& record : client->stroke_bufs) {
      if (record.count < 3 || !hits(record.rect, m, cell.rect)) continue;
      if (dry) return true;
      client->tool->draw(render, cell.rect.x, cell.rect.y, cell.rect.w, cell.rect.h, record, m, 0);
      client->state->update_rects.push_back(record.rect);
      client->state->update_colors.push_back(0xFFFFFF00u);
      marked.add(record.rect);
    }
    if (marked.empty()) continue;
    const sk_rect_t bounds = sk_rect_make(marked.x0, marked.y0, marked.x1 - marked.x0, marked.y1 - marked.y0);
    client->tool->cover(render, cell.rect.x, cell.rect.y, cell.rect.w, cell.rect.h, bounds, m);
    drew = true;
  }
  return drew;
}

uint32_t pass_flags(const sk_client_s* client, uint32_t flags) {
  return client->tool->fills() ? flags | sk_render_flag_stencil : flags;
}

// Vertices [from, to) of the records, with the first record holding any
// of them (`record`, after `base` vertices): an update draws the range in
// every cell it touches, and a long stroke's records before it are passed
// over once, not once a cell.
struct Range {
  uint64_t from, to;
  size_t record = 0;
  uint64_t base = 0;
};

Range range_of(const sk_client_s* client, uint64_t from, uint64_t to) {
  Range r{from, to};
  const auto& records = client->stroke_bufs;
  while (r.record < records.size() && r.base + records[r.record].count <= from) r.base += records[r.record++].count;
  return r;
}

// Draws the range's vertices, clipped to `region`, in the stroke's order,
// into the open pass of one cell; with `dry` only tells whether anything
// would be drawn.
bool draw_range(sk_client_s* client, sk_render_s* render, const Cell& cell, const Range& range,
                const sk_bounds& region, bool dry) {
  const uint64_t from = range.from, to = range.to;
  if (client->tool->fills()) return from < to && draw_shape(client, render, cell, dry);
  const sk_stage_progress& g = client->stage_progress;
  const auto& records = client->stroke_bufs;
  const sk_rect_t clip = region.rect();
  const uint64_t chunk = g.mirrors.size() > 1 ? g.chunk : UINT64_MAX;
  bool drew = false;
  for (uint64_t c0 = from; c0 < to;) {
    const uint64_t c1 = chunk == UINT64_MAX ? to : std::min(to, (c0 / chunk + 1) * chunk);
    for (const sk_xform_t& m : g.mirrors) {
      uint64_t base = range.base;
      for (size_t i = range.record; i < records.size(); ++i) {
        const sk_stroke_buf_s& record = records[i];
        const uint64_t first = std::max(c0, base), last = std::min(c1, base + record.count);
        base += record.count;
        if (first >= last || sk_rect_is_empty(record.rect)) continue;
        if (!hits(sk_rect_intersect(record.rect, clip), m, cell.rect)) continue;
        if (dry) return true;
        sk_stroke_buf_s part = record;
        part.count = static_cast<uint32_t>(last - (base - record.count));
        client->tool->draw(render, cell.rect.x, cell.rect.y, cell.rect.w, cell.rect.h, part, m,
                           static_cast<uint32_t>(first - (base - record.count)));
        client->state->update_rects.push_back(record.rect);
        client->state->update_colors.push_back(0xFFFFFF00u);
        drew = true;
      }
    }
    c0 = c1;
  }
  return drew;
}

Cell make_cell(uint32_t x, uint32_t y, uint32_t columns) {
  const float side = sk_tile_size;
  return {x, y, size_t{y} * columns + x, sk_rect_make(x * side, y * side, side, side)};
}

// The cells a region covers in any mirror copy, column by column, each
// column top to bottom; with `holding`, every cell that has a stage tile too.
// A region in one copy, without the held cells (most of a stroke's calls,
// several an update), is its range of cells in that order, without a look
// at every cell of the canvas.
std::vector<Cell> cells_of(const sk_client_s* client, const sk_bounds& region, bool holding) {
  const sk_canvas_s* canvas = client->state->canvas;
  const uint32_t cx = sk_canvas_get_columns(canvas), cy = sk_canvas_get_rows(canvas);
  const std::vector<sk_xform_t>& mirrors = client->stage_progress.mirrors;
  std::vector<Cell> cells;
  if (!holding && mirrors.size() == 1) {
    const sk_cell_range r = sk_canvas_cells_of(canvas, sk_xform_rect(mirrors[0], region.rect()));
    if (r.x0 >= r.x1 || r.y0 >= r.y1) return cells;
    cells.reserve(size_t{r.x1 - r.x0} * (r.y1 - r.y0));
    for (uint32_t x = r.x0; x < r.x1; ++x)
      for (uint32_t y = r.y0; y < r.y1; ++y) cells.push_back(make_cell(x, y, cx));
    return cells;
  }
  std::vector<bool> on(size_t{cx} * cy, false);
  for (const sk_xform_t& m : mirrors) {
    sk_cell_range r = sk_canvas_cells_of(canvas, sk_xform_rect(m, region.rect()));
    for (uint32_t y = r.y0; y < r.y1; ++y)
      for (uint32_t x = r.x0; x < r.x1; ++x) on[size_t{y} * cx + x] = true;
  }
  for (uint32_t x = 0; x < cx; ++x)
    for (uint32_t y = 0; y < cy; ++y) {
      const size_t j = size_t{y} * cx + x;
      if (on[j] || (holding && client->stage_tiles[j])) cells.push_back(make_cell(x, y, cx));
    }
  return cells;
}

// Cell pixels [x0, x1) x [y0, y1).
struct Part {
  uint32_t x0 = 0, y0 = 0, x1 = sk_tile_size, y1 = sk_tile_size;
  uint32_t w() const { return x1 - x0; }
  uint32_t h() const { return y1 - y0; }
  bool whole() const { return x0 == 0 && y0 == 0 && x1 == sk_tile_size && y1 == sk_tile_size; }
};

// The cell pixels a region covers in any mirror copy, rounded out.
Part part_of(const sk_bounds& region, const std::vector<sk_xform_t>& mirrors, const Cell& cell) {
  sk_bounds b;
  for (const sk_xform_t& m : mirrors) {
    sk_rect_t r = sk_xform_rect(m, region.rect());
    if (std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.w) && std::isfinite(r.h))
      b.add(sk_rect_intersect(r, cell.rect));
  }
  if (b.empty()) return Part{};
  auto local = [](double v, float origin) {
    return static_cast<uint32_t>(std::clamp(v - origin, 0.0, double{sk_tile_size}));
  };
  return {local(std::floor(b.x0), cell.rect.x), local(std::floor(b.y0), cell.rect.y),
          local(std::ceil(double{b.x1}), cell.rect.x), local(std::ceil(double{b.y1}), cell.rect.y)};
}

sk_tile_s* named_tile(sk_pool_s* pool, const char* what, const Cell& cell) {
  sk_tile_s* tile = sk_pool_get_tile(pool);
  char name[64];
  std::snprintf(name, sizeof name, "%s tile %u, %u", what, cell.x, cell.y);
  sk_image_set_debug_name(tile->image, name);
  return tile;
}

// The part of a cell its stage and settled tiles may hold drawing in (see
// stage_part below).
Part drawn_part(const sk_client_s* client, const Cell& cell) {
  return part_of(client->stage_progress.drawn, client->stage_progress.mirrors, cell);
}

// A tile image just taken from the pool made clear where it may hold old
// pixels, except within `keep` (which the caller overwrites next): only
// the part the pool knows it held. False, with nothing done, when the
// pool knew nothing (the caller then clears or copies the whole image).
bool clear_held(sk_device_s* device, sk_image_s* image, const Part& keep) {
  IM_ASSERT(image->needs_clear);
  const uint32_t* h = image->held;
  if (h[0] == 0 && h[1] == 0 && h[2] >= image->width && h[3] >= image->height) return false;
  const uint32_t x0 = std::min(h[0], image->width), y0 = std::min(h[1], image->height);
  const uint32_t x1 = std::clamp(h[2], x0, image->width), y1 = std::clamp(h[3], y0, image->height);
  auto clear = [&](uint32_t cx0, uint32_t cy0, uint32_t cx1, uint32_t cy1) {
    if (cx0 < cx1 && cy0 < cy1) device->image_clear_rect(image, cx0, cy0, cx1 - cx0, cy1 - cy0);
  };
  if (keep.w() == 0 || keep.h() == 0) {
    clear(x0, y0, x1, y1);
  } else {  // the held part around `keep`: above, below, then left and right of it
    const uint32_t my0 = std::clamp(keep.y0, y0, y1), my1 = std::clamp(keep.y1, my0, y1);
    clear(x0, y0, x1, my0);
    clear(x0, my1, x1, y1);
    clear(x0, my0, std::min(x1, keep.x0), my1);
    clear(std::max(x0, keep.x1), my0, x1, my1);
  }
  image->needs_clear = false;
  const uint32_t whole[4] = {0, 0, UINT32_MAX, UINT32_MAX};
  std::copy(whole, whole + 4, image->held);
  return true;
}

// A tile image just taken from the pool made a copy of `source`, whose
// pixels are 0 outside `drawn`: only that part is copied (and what the
// image held around it cleared) when the pool knows what the image held.
void copy_into_taken(sk_device_s* device, sk_image_s* source, sk_image_s* image, const Part& drawn) {
  if (image->needs_clear && clear_held(device, image, drawn))
    device->image_copy_rect(source, image, drawn.x0, drawn.y0, drawn.w(), drawn.h());
  else
    device->image_copy(source, image);
}

// The load flag for a pass drawing over a tile just taken from the pool:
// load what clear_held left clear, or clear the whole image.
uint32_t taken_tile_flags(sk_device_s* device, sk_image_s* image) {
  return image->needs_clear && clear_held(device, image, Part{0, 0, 0, 0}) ? sk_render_flag_load
                                                                              : sk_render_flag_clear;
}

void settle(sk_client_s* client, uint64_t from, uint64_t to, const sk_bounds& region) {
  sk_state_s* state = client->state;
  sk_stage_progress& g = client->stage_progress;
  const Range range = range_of(client, from, to);
  for (const Cell& cell : cells_of(client, region, false)) {
    if (!draw_range(client, nullptr, cell, range, region, true)) continue;
    sk_tile_s*& tile = g.settled_tiles[cell.j];
    const bool fresh = !tile;
    if (fresh) tile = named_tile(state->pool, "Settled", cell);
    sk_image_s* image = sk_tile_get_image_write(tile);
    const uint32_t load = fresh ? taken_tile_flags(state->device, image) : sk_render_flag_load;
    sk_render_s* render = sk_render_create(state->device, image, pass_flags(client, load));
    draw_range(client, render, cell, range, region, false);
    sk_render_end(render);
    release(render);
  }
}

// The composite is made again over the region, in each mirror copy.
void mark_dirty(sk_client_s* client, const sk_bounds& region) {
  for (const sk_xform_t& m : client->stage_progress.mirrors) {
    sk_rect_t r = sk_rect_round_out(sk_xform_rect(m, region.rect()));
    if (std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.w) && std::isfinite(r.h))
      sk_canvas_add_dirty_rect(client->state->canvas, r.x, r.y, r.w, r.h);
  }
}

// Vertices [from, to), which lie within the region, drawn over what the
// stage shows (a new stage tile starts as its cell's settled tile).
void draw_over_stage(sk_client_s* client, uint64_t from, uint64_t to, const sk_bounds& region) {
  sk_state_s* state = client->state;
  const sk_stage_progress& g = client->stage_progress;
  mark_dirty(client, region);
  const Range range = range_of(client, from, to);
  for (const Cell& cell : cells_of(client, region, false)) {
    if (!draw_range(client, nullptr, cell, range, region, true)) continue;
    sk_tile_s* settled = g.settled_tiles[cell.j];
    sk_tile_s*& stage = client->stage_tiles[cell.j];
    uint32_t load = sk_render_flag_load;
    if (!stage) {
      stage = named_tile(state->pool, "Stage", cell);
      sk_image_s* image = sk_tile_get_image_write(stage);
      if (settled)
        copy_into_taken(state->device, sk_tile_get_image_read(settled), image, drawn_part(client, cell));
      else
        load = taken_tile_flags(state->device, image);
    }
    sk_render_s* render = sk_render_create(state->device, sk_tile_get_image_write(stage), pass_flags(client, load));
    draw_range(client, render, cell, range, region, false);
    sk_render_end(render);
    release(render);
  }
}

// Each touched cell's stage: its settled tile with the live vertices over
// it; a cell left with neither gives its stage tile back.
void compose(sk_client_s* client, uint64_t from, uint64_t to, const sk_bounds& region, const sk_bounds& live,
             bool every_stage) {
  sk_state_s* state = client->state;
  const sk_stage_progress& g = client->stage_progress;
  // What the stage shows changes only inside the region (in each copy);
  // a stage tile redrawn from nothing changes as a whole.
  mark_dirty(client, region);
  const Range range = range_of(client, from, to);
  for (const Cell& cell : cells_of(client, region, every_stage)) {
    if (every_stage) sk_canvas_add_dirty_tile(state->canvas, cell.x, cell.y);
    sk_tile_s* settled = g.settled_tiles[cell.j];
    const bool drawn = draw_range(client, nullptr, cell, range, live, true);
    sk_tile_s*& stage = client->stage_tiles[cell.j];
    if (!settled && !drawn) {
      if (stage) sk__client_pool_tile(client, cell.j, stage);
      stage = nullptr;
      continue;
    }
    const bool fresh = !stage;
    if (fresh) stage = named_tile(state->pool, "Stage", cell);
    sk_image_s* image = sk_tile_get_image_write(stage);
    // Outside the region the stage already shows what it must: only the
    // region's part is made again (all of it for a new stage tile).
    const Part part = fresh || every_stage ? Part{} : part_of(region, g.mirrors, cell);
    if (settled && part.whole())
      copy_into_taken(state->device, sk_tile_get_image_read(settled), image, drawn_part(client, cell));
    else if (settled)
      state->device->image_copy_rect(sk_tile_get_image_read(settled), image, part.x0, part.y0, part.w(), part.h());
    else if (!part.whole())
      state->device->image_clear_rect(image, part.x0, part.y0, part.w(), part.h());
    if (!drawn) continue;
    const uint32_t load = settled || !part.whole() ? sk_render_flag_load
                          : fresh                  ? taken_tile_flags(state->device, image)
                                                   : sk_render_flag_clear;
    sk_render_s* render = sk_render_create(state->device, image, pass_flags(client, load));
    if (!part.whole()) sk_render_set_scissor(render, part.x0, part.y0, part.w(), part.h());
    draw_range(client, render, cell, range, live, false);
    sk_render_end(render);
    release(render);
  }
}

// Calls `piece(bytes, length)` for the bytes of vertices [from, to) of
// the records, in order, a record's part at a time, while it returns true;
// false when it stopped.
template <class Piece>
bool each_vertex_piece(const sk_client_s* client, uint64_t from, uint64_t to, Piece&& piece) {
  const uint32_t size = client->stage_progress.vertex_size;
  if (!size || from >= to) return true;
  uint64_t base = 0;
  for (const sk_stroke_buf_s& record : client->stroke_bufs) {
    const uint64_t first = std::max(from, base), last = std::min(to, base + record.count);
    if (first < last) {
      const auto* bytes = static_cast<const uint8_t*>(sk_buffer_contents(record.buffer));
      if (!piece(bytes + (first - base) * size, static_cast<size_t>((last - first) * size))) return false;
    }
    base += record.count;
  }
  return true;
}

// The bytes of vertices [from, to) of the records, in order, into `out`
// (its storage kept: the stage keeps them at every update).
void vertex_bytes_into(const sk_client_s* client, uint64_t from, uint64_t to, std::vector<uint8_t>& out) {
  out.clear();
  if (from < to) out.reserve((to - from) * client->stage_progress.vertex_size);
  each_vertex_piece(client, from, to, [&out](const uint8_t* bytes, size_t n) {
    out.insert(out.end(), bytes, bytes + n);
    return true;
  });
}

std::vector<uint8_t> vertex_bytes(const sk_client_s* client, uint64_t from, uint64_t to) {
  std::vector<uint8_t> out;
  vertex_bytes_into(client, from, to, out);
  return out;
}

// Whether the bytes of vertices [from, to) are `bytes` (vertex_bytes(...)
// == bytes, read in place).
bool vertex_bytes_are(const sk_client_s* client, uint64_t from, uint64_t to, const std::vector<uint8_t>& bytes) {
  size_t at = 0;
  const bool same = each_vertex_piece(client, from, to, [&](const uint8_t* piece, size_t n) {
    if (n > bytes.size() - at || std::memcmp(piece, bytes.data() + at, n) != 0) return false;
    at += n;
    return true;
  });
  return same && at == bytes.size();
}

// Whether the stage shows exactly what the settled tiles are about to hold:
// every vertex it drew over them settles now, unchanged, and (with mirror
// copies) they end on a chunk boundary, so drawing on from there keeps the
// order.
bool stage_settles(const sk_client_s* client, uint64_t mark) {
  const sk_stage_progress& g = client->stage_progress;
  if (g.shown_to <= g.settled || mark < g.shown_to) return false;
  if (g.mirrors.size() > 1 && g.shown_to % g.chunk != 0) return false;
  return vertex_bytes_are(client, g.settled, g.shown_to, g.shown);
}

struct FanTriangle {
  double x[3], y[3];
};

// Appends the triangles (0, k, k + 1) of the fan `v` (n vertices of `size`
// bytes) that use any of its vertices from `i` on.
void add_fan_from(std::vector<FanTriangle>& out, const uint8_t* v, uint32_t n, uint32_t i, uint32_t size) {
  if (n < 3 || i >= n) return;
  auto at = [&](uint32_t k, FanTriangle& t, int c) {
    float xy[2];
    std::memcpy(xy, v + size_t{k} * size, sizeof xy);
    t.x[c] = xy[0];
    t.y[c] = xy[1];
  };
  for (uint32_t k = std::max(i, 2u) - 1; k + 1 < n; ++k) {
    FanTriangle& t = out.emplace_back();
    at(0, t, 0);
    at(k, t, 1);
    at(k + 1, t, 2);
  }
}

// The triangles of a filled shape's fans that differ from the ones the
// stage shows (every record empty: all of them): outside them every fan
// triangle is the same, so the stencil sums and the cover give the pixels
// the stage holds.
std::vector<FanTriangle> changed_fans(const sk_client_s* client) {
  const sk_stage_progress& g = client->stage_progress;
  const uint32_t size = g.vertex_size;
  const auto& records = client->stroke_bufs;
  uint64_t shown_total = 0;
  for (uint32_t n : g.shown_counts) shown_total += n;
  const bool known = size >= 8 && shown_total * size == g.shown.size();
  const size_t was_records = known ? g.shown_counts.size() : 0;
  std::vector<FanTriangle> out;
  size_t was_base = 0;
  for (size_t r = 0; r < std::max(records.size(), was_records); ++r) {
    const uint32_t now_n = r < records.size() ? records[r].count : 0;
    const uint32_t was_n = r < was_records ? g.shown_counts[r] : 0;
    const auto* now = now_n ? static_cast<const uint8_t*>(sk_buffer_contents(records[r].buffer)) : nullptr;
    const uint8_t* was = g.shown.data() + was_base * size;
    was_base += was_n;
    uint32_t i = 0;
    while (i < std::min(now_n, was_n) && std::memcmp(now + size_t{i} * size, was + size_t{i} * size, size) == 0) ++i;
    if (i == now_n && i == was_n) continue;
    add_fan_from(out, now, now_n, i, size);
    add_fan_from(out, was, was_n, i, size);
  }
  return out;
}

// Boxes that hold every pixel whose centre lies in one of the triangles:
// their bounds cut into bands of rows, each as wide as the triangles are
// within it (a pixel wider each way, so that snapping the corners to the
// rasteriser's grid cannot move a covered centre out). A long thin fan
// piece reaching across the canvas is redrawn along itself, not over its
// whole bounding box.
std::vector<sk_bounds> bands_of(const std::vector<FanTriangle>& tris) {
  sk_bounds all;
  for (const FanTriangle& t : tris)
    for (int c = 0; c < 3; ++c) all.add(static_cast<float>(t.x[c]), static_cast<float>(t.y[c]), 0);
  if (all.empty()) return {};
  constexpr double kRows = 32;
  constexpr int kMaxBands = 16;
  const double height = double{all.y1} - all.y0;
  const double rows = std::max(kRows, std::ceil(height / kMaxBands));
  std::vector<sk_bounds> out;
  for (int band = 0; band < kMaxBands && band * rows <= height; ++band) {
    const double y0 = all.y0 + band * rows, y1 = band + 1 < kMaxBands ? std::min(y0 + rows, double{all.y1}) : all.y1;
    const double lo = y0 - 1, hi = y1 + 1;  // the triangles' extent within [lo, hi]
    double x0 = INFINITY, x1 = -INFINITY;
    auto add = [&](double x) { x0 = std::min(x0, x), x1 = std::max(x1, x); };
    for (const FanTriangle& t : tris) {
      for (int e = 0; e < 3; ++e) {
        const double px = t.x[e], py = t.y[e], qx = t.x[(e + 1) % 3], qy = t.y[(e + 1) % 3];
        if (py >= lo && py <= hi) add(px);
        for (double bound : {lo, hi})
          if ((py < bound) != (qy < bound)) add(px + (bound - py) / (qy - py) * (qx - px));
      }
    }
    if (x0 > x1) continue;
    out.push_back(sk_bounds{static_cast<float>(x0 - 1), static_cast<float>(y0), static_cast<float>(x1 + 1),
                            static_cast<float>(y1)});
  }
  return out;
}

// Where the stage's pixels may change from what it shows, when that can be
// told: around the vertices from the first one that differs from those the
// stage shows (or that it never showed), taken back to the first vertex of
// a draw it may belong to, both as they are now and as the stage showed
// them. Every pixel outside has the same draws over it in the same order,
// so it keeps its value.
bool changed_region(const sk_client_s* client, uint64_t total, sk_bounds* out) {
  const sk_stage_progress& g = client->stage_progress;
  const uint32_t size = g.vertex_size;
  if (!g.emitted || !g.shown_reach_known || size < 8 || g.settled == sk_stage_progress::stale || g.shown_to < g.settled)
    return false;
  const uint64_t shown_n = g.shown_to - g.settled;
  if (g.shown.size() != shown_n * size || g.shown_reach.size() != shown_n) return false;
  const std::vector<uint8_t> now = vertex_bytes(client, g.settled, total);
  const uint64_t now_n = now.size() / size;
  uint64_t i = 0;
  while (i < std::min(now_n, shown_n) && std::memcmp(&now[i * size], &g.shown[i * size], size) == 0) ++i;
  i -= std::min<uint64_t>(i, g.primitive - 1);
  if (g.settled + i < g.emitted_from || total - g.emitted_from != g.emitted_reach.size()) return false;
  auto add = [out](const uint8_t* vertex, float reach) {
    float xy[2];
    std::memcpy(xy, vertex, sizeof xy);
    out->add(xy[0], xy[1], reach);
  };
  for (uint64_t k = i; k < now_n; ++k) add(&now[k * size], g.emitted_reach[g.settled + k - g.emitted_from]);
  for (uint64_t k = i; k < shown_n; ++k) add(&g.shown[k * size], g.shown_reach[k]);
  return true;
}

// The settled tiles take the stage's pixels where the shown vertices lie.
void promote_stage(sk_client_s* client) {
  sk_state_s* state = client->state;
  sk_stage_progress& g = client->stage_progress;
  for (const Cell& cell : cells_of(client, g.live, false)) {
    sk_tile_s* stage = client->stage_tiles[cell.j];
    if (!stage || stage->image->needs_clear) continue;
    const Part part = part_of(g.live, g.mirrors, cell);
    if (part.w() == 0 || part.h() == 0) continue;
    sk_tile_s*& settled = g.settled_tiles[cell.j];
    if (!settled) {
      settled = named_tile(state->pool, "Settled", cell);
      copy_into_taken(state->device, sk_tile_get_image_read(stage), sk_tile_get_image_write(settled),
                      drawn_part(client, cell));
    } else {
      state->device->image_copy_rect(sk_tile_get_image_read(stage), sk_tile_get_image_write(settled), part.x0,
                                     part.y0, part.w(), part.h());
    }
  }
  g.settled = g.shown_to;
}

}  // namespace

void sk__client_draw_stroke_bufs(sk_client_s* client) {
  IM_ASSERT(client && client->tool && client->state);
  sk_stage_progress& g = client->stage_progress;
  if (g.mirrors.empty()) g.mirrors.push_back(sk_xform_identity());
  if (g.settled_tiles.size() != client->stage_tiles.size()) g.settled_tiles.assign(client->stage_tiles.size(), nullptr);
  uint64_t total = 0;
  sk_bounds all;
  for (const sk_stroke_buf_s& r : client->stroke_bufs) {
    total += r.count;
    all.add(r.rect);
  }
  g.drawn.add(all);
  // A filled shape's marks sum over all of it: all of it stays live, and
  // it is drawn again only where its fans changed (changed_fans).
  if (client->tool->fills()) {
    g.marked = true;
    g.mark = 0;
    g.fresh = all;
  }
  // A mark before the settled point (a point the settled vertices rest on
  // went away), or none at all: the settled tiles start again from nothing.
  const bool rebuild = !g.marked || g.mark < g.settled;
  const uint64_t mark = g.marked ? std::min(g.mark, total) : 0;
  sk_bounds settling = g.live, live = g.marked ? g.fresh : all;
  // The stage is made again only where its pixels change, when that is known.
  sk_bounds changed;
  const bool change_known = !rebuild && !client->tool->fills() && changed_region(client, total, &changed);
  bool over = false;
  if (rebuild) {
    for (size_t j = 0; j < g.settled_tiles.size(); ++j) {
      if (g.settled_tiles[j]) sk__client_pool_tile(client, j, g.settled_tiles[j]);
      g.settled_tiles[j] = nullptr;
    }
    g.settled = 0;
    settling = all;
  } else {
    settling.add(g.settling);
    if (stage_settles(client, mark)) {
      promote_stage(client);
      // Every vertex the stage showed settled as it was: the stage takes
      // the ones after them over what it shows, and the settled tiles take
      // those the next time the stage settles (or the next update draws
      // them there), instead of a copy of the settled tiles with the live
      // vertices drawn again.
      over = change_known;
    }
  }
  if (over) {
    if (!changed.empty()) draw_over_stage(client, g.settled, total, changed);
    live = changed;
  } else {
    if (mark > g.settled) settle(client, g.settled, mark, settling);
    g.settled = mark;
    sk_bounds touched = settling;
    touched.add(g.live);
    touched.add(live);
    if (client->tool->fills() && !rebuild) {
      for (const sk_bounds& band : bands_of(changed_fans(client))) compose(client, mark, total, band, live, false);
    } else if (change_known) {
      if (!changed.empty()) compose(client, mark, total, changed, live, false);
    } else {
      compose(client, mark, total, touched, live, rebuild);
    }
  }
  g.live = live;
  g.shown_to = total;
  vertex_bytes_into(client, g.settled, total, g.shown);
  g.shown_reach_known =
      g.emitted && g.settled >= g.emitted_from && total - g.emitted_from == g.emitted_reach.size();
  if (g.shown_reach_known)
    g.shown_reach.assign(g.emitted_reach.begin() + static_cast<ptrdiff_t>(g.settled - g.emitted_from),
                         g.emitted_reach.end());
  g.emitted = false;
  g.shown_counts.clear();
  if (client->tool->fills())
    for (const sk_stroke_buf_s& r : client->stroke_bufs) g.shown_counts.push_back(r.count);
}

// ---- where the stage holds drawing ---------------------------------------------------

namespace {

Cell cell_at(const sk_client_s* client, size_t j) {
  const uint32_t cx = sk_canvas_get_columns(client->state->canvas);
  const uint32_t x = static_cast<uint32_t>(j % cx), y = static_cast<uint32_t>(j / cx);
  const float side = sk_tile_size;
  return {x, y, j, sk_rect_make(x * side, y * side, side, side)};
}

// A stage tile only ever takes vertices of the records drawn since it was
// made (drawn directly, or copied from a settled tile that took them), and
// each of those lies within its record's rectangle in its mirror copy: the
// stage is clear outside the drawn bounds in every copy.
Part stage_part(const sk_client_s* client, const Cell& cell) {
  return part_of(client->stage_progress.drawn, client->stage_progress.mirrors, cell);
}

}  // namespace

std::vector<size_t> sk__client_cells_of(const sk_client_s* client, const sk_bounds& region, bool holding) {
  IM_ASSERT(client && client->state && client->state->canvas);
  std::vector<size_t> out;
  for (const Cell& cell : cells_of(client, region, holding)) out.push_back(cell.j);
  return out;
}

sk_rect_t sk__client_stage_part(const sk_client_s* client, size_t cell) {
  IM_ASSERT(client && client->state && client->state->canvas && cell < client->stage_tiles.size());
  const Part part = stage_part(client, cell_at(client, cell));
  return sk_rect_make(static_cast<float>(part.x0), static_cast<float>(part.y0), static_cast<float>(part.w()),
                      static_cast<float>(part.h()));
}

void sk__client_pool_tile(sk_client_s* client, size_t cell, sk_tile_s* tile) {
  IM_ASSERT(client && client->state && tile);
  const Part part = stage_part(client, cell_at(client, cell));
  sk_pool_put_tile_holding(client->state->pool, tile, part.x0, part.y0, part.x1, part.y1);
}

void sk__client_mark_stage_dirty(sk_client_s* client) {
  IM_ASSERT(client && client->state && client->state->canvas);
  for (size_t j = 0; j < client->stage_tiles.size(); ++j) {
    if (!client->stage_tiles[j]) continue;
    const Cell cell = cell_at(client, j);
    const Part part = stage_part(client, cell);
    if (part.w() == 0 || part.h() == 0) continue;
    sk_canvas_add_dirty_rect(client->state->canvas, cell.rect.x + static_cast<float>(part.x0),
                             cell.rect.y + static_cast<float>(part.y0), static_cast<float>(part.w()),
                             static_cast<float>(part.h()));
  }
}

// ---- the end ------------------------------------------------------------------------

namespace {

// Every stage tile that holds drawing, at the participant's opacity, over
// the layer's tile (made when the layer has none there). Only the part the
// stage may cover is drawn and marked dirty: elsewhere the stage is clear,
// and a clear stage leaves each layer value as it is.
void apply_stage(sk_client_s* client, sk_layer_s* layer) {
  sk_state_s* state = client->state;
  for (size_t j = 0; j < client->stage_tiles.size(); ++j) {
    sk_tile_s* stage = client->stage_tiles[j];
    if (!stage || stage->image->needs_clear) continue;
    const Cell cell = cell_at(client, j);
    Part part = stage_part(client, cell);
    if (part.w() == 0 || part.h() == 0) part = Part{};
    const uint32_t x = cell.x, y = cell.y;
    sk_tile_s*& tile = layer->tiles[j];
    const bool created = !tile;
    if (created) {
      tile = sk_pool_get_tile(state->pool);
      char name[64];
      std::snprintf(name, sizeof name, "Layer %x tile %u, %u", layer->id, x, y);
      sk_image_set_debug_name(tile->image, name);
    }
    sk_image_s* image = sk_tile_get_image_write(tile);
    sk_render_s* render =
        sk_render_create(state->device, image, created ? sk_render_flag_clear : sk_render_flag_load);
    if (!part.whole()) sk_render_set_scissor(render, part.x0, part.y0, part.w(), part.h());
    sk_render_debug_push(render, "Apply stage tile to layer");
    sk_render_apply_stage(render, sk_tile_get_image_read(stage), image, client->opacity);
    sk_render_debug_pop(render);
    sk_render_end(render);
    release(render);
    sk_canvas_add_dirty_rect(state->canvas, cell.rect.x + static_cast<float>(part.x0),
                             cell.rect.y + static_cast<float>(part.y0), static_cast<float>(part.w()),
                             static_cast<float>(part.h()));
  }
}

}  // namespace

void sk__client_stroke_end(sk_client_s* client) {
  IM_ASSERT(client && client->state);
  if (!client->stroke) return;
  if (!client->stroke->points.empty()) {
    sk_layer_s* layer = sk__canvas_get_layer_by_id(client->state->canvas, static_cast<uint32_t>(client->layer_id));
    if (!layer)
      sk_log(1, "Missing layer for id %d\n", client->layer_id);
    else if (client->state->device->draws())
      apply_stage(client, layer);
  }
  sk__client_stroke_cancel(client);
}

void sk__client_stroke_cancel(sk_client_s* client) {
  IM_ASSERT(client && client->state);
  for (sk_stroke_buf_s& b : client->stroke_bufs) sk_pool_put_buffer(client->state->pool, b.buffer);
  client->stroke_bufs.clear();
  if (client->stroke) release(client->stroke);
  client->stroke = nullptr;
  sk__client_release_stage(client);
}
