#pragma once
// A stroke-buffer record: one pooled GPU vertex buffer of a participant's
// stroke in progress, with the bounds of what it holds and the walker state
// it was begun at, so a live stroke is regenerated from the record that
// covers the part that can still change. The stage progress says how much
// of that geometry the participant's stage tiles already hold for good.
#include <cmath>
#include <cstdint>
#include <vector>

#include "sk/sk_stroke.h"
#include "sk/sk_value.h"

struct sk_buffer_s;
struct sk_tile_s;

// A place inside a record where a regeneration may start instead of at
// the record's start: before its vertex `vertex`, from the walker state
// saved at the vertex before it, as a record begun there would start. The
// walk stood at `end_point`, `distance` and `elapsed` at that vertex, as a
// record closed just before it would note them.
struct sk_stroke_resume_point {
  uint32_t vertex = 0;
  uint32_t end_point = 0;
  float distance = 0, elapsed = 0;
  sk_stroke_advance_state start;
};

struct sk_stroke_buf_s {
  sk_buffer_s* buffer = nullptr;  // one reference, from the state's pool
  uint32_t count = 0;             // vertices written
  sk_rect_t rect = {0, 0, 0, 0};  // bounds of the geometry, canvas pixels
  sk_stroke_advance_state start;  // regenerated from here
  uint32_t end_point = 0;         // stroke point index reached when closed
  float distance = 0;             // the walker's distance when closed
  float elapsed = 0;              // the walker's elapsed time when closed
  float last_x = 0, last_y = 0;   // the last vertex written
  // Of a tool whose every draw takes one vertex: a resume point every
  // sk_stroke_resume_every vertices, and each vertex's reach (the extent
  // it was emitted with), so that a regeneration starting at a resume
  // point keeps the vertices before it as they are.
  std::vector<sk_stroke_resume_point> resumes;
  std::vector<float> reach;
};

constexpr uint32_t sk_stroke_resume_every = 8;

// Bounds of points with an extent each; empty until the first point.
struct sk_bounds {
  float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;

  // std::fmin and std::fmax as the C library works them out (the smaller
  // or larger of two numbers, the second where they compare equal, the
  // other where one is not a number), without its call: bounds grow at
  // every vertex a tool emits.
  static float lower(float a, float b) { return a < b || b != b ? a : b; }
  static float upper(float a, float b) { return a > b || b != b ? a : b; }

  bool empty() const { return !(x0 <= x1 && y0 <= y1); }
  void add(float x, float y, float extent) {
    x0 = lower(x0, x - extent), y0 = lower(y0, y - extent);
    x1 = upper(x1, x + extent), y1 = upper(y1, y + extent);
  }
  void add(const sk_bounds& b) {
    if (!b.empty()) x0 = lower(x0, b.x0), y0 = lower(y0, b.y0), x1 = upper(x1, b.x1), y1 = upper(y1, b.y1);
  }
  void add(sk_rect_t r) {
    if (!sk_rect_is_empty(r)) add(sk_bounds{r.x, r.y, r.x + r.w, r.y + r.h});
  }
  // Half a pixel wider each way, so that a line of points still covers pixels.
  sk_rect_t rect() const { return empty() ? sk_rect_zero() : sk_rect_t{x0 - 0.5f, y0 - 0.5f, x1 - x0 + 1, y1 - y0 + 1}; }
};

// What a participant's stage tiles hold, so that every update leaves each
// vertex of the stroke drawn exactly once, in one fixed order, whatever the
// number of updates. Vertices are counted across the records (an ordinal);
// those before `settled` can no longer change and are drawn once into the
// settled tiles; a touched stage tile is a copy of its settled tile with
// the later, live vertices drawn over it. With more than one mirror copy the
// order is: for each chunk of `chunk` vertices, for each copy, the chunk; so
// `settled` only ever stands on a chunk boundary.
struct sk_stage_progress {
  // `settled` once the settled tiles no longer match the records (the tool
  // changed mid-stroke): the next update draws the stage again from nothing.
  static constexpr uint64_t stale = UINT64_MAX;

  std::vector<sk_tile_s*> settled_tiles;  // one slot per cell, null or pooled
  uint64_t settled = 0;
  sk_bounds live;                   // the vertices from `settled` on, as the stage shows them
  // Every record drawn since the stage tiles were last given back (before
  // mirroring): outside it, in every copy, the stage tiles hold nothing.
  sk_bounds drawn;
  std::vector<sk_xform_t> mirrors;  // the copies the stroke is drawn with, fixed when it begins
  uint32_t chunk = 1;

  // One update's findings, from the emitter: vertices of walker segments
  // before `stable_point` can no longer change; `mark` is the chunk boundary
  // at or before the first vertex past it; `settling` bounds the vertices
  // emitted in [settled, mark), `fresh` those from `mark` on.
  int32_t stable_point = 0;
  bool marked = false;
  uint64_t mark = 0;
  sk_bounds settling, fresh;

  // What the stage tiles show over the settled ones: vertices [settled,
  // shown_to), whose bytes (`vertex_size` each, from the emitter) are kept in
  // `shown`. When they all settle unchanged, the stage already holds the
  // settled tiles' next state and is copied instead of drawn again.
  uint64_t shown_to = 0;
  uint32_t vertex_size = 0;
  std::vector<uint8_t> shown;
  std::vector<uint32_t> shown_counts;  // the vertices of each record in `shown` (filled shapes)

  // How far each vertex's pixels reach from its x and y: of the vertices the
  // last tool update emitted, from ordinal `emitted_from` (`emitted` until
  // the stage is drawn from them), and of those in `shown` (when known).
  // A draw takes `primitive` vertices at most (3: triangles), so a vertex
  // that changed changes pixels of those up to `primitive` - 1 before it.
  bool emitted = false, shown_reach_known = false;
  uint32_t primitive = 3;
  uint64_t emitted_from = 0;
  std::vector<float> emitted_reach, shown_reach;
};
