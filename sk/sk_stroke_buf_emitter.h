#pragma once
// The writer behind every tool's geometry: opened at a record index of the
// owner's stroke buffers, it appends fixed-size vertices into pooled GPU
// buffers, opens a new record when one is full and closes the last one at
// the end. One emitter lives for one tool update. Each record keeps the
// walker state saved at the last vertex before it, so a regeneration that
// starts at the record repeats the walk exactly: the tool must set the
// state's spacing to what its walker callback returns before it emits.
//
//   sk_stroke_buf_emitter e(client, resume, state, sizeof(Stamp));
//   ... e.emit(stamp, state, radius) from the walker callback ...
//   sk_rect_t touched = e.finish(state);
#include <cstdint>

#include "sk/sk_stroke.h"
#include "sk/sk_stroke_buf.h"
#include "sk/sk_value.h"

struct sk_client_s;

struct sk_stroke_buf_emitter {
  // Opens on `client`'s records at `resume_start` (at most the record count):
  // below it that record is rewritten with a fresh buffer and keeps its start
  // state (or, from the client's stroke_resume_vertex at one of its resume
  // points, keeps its vertices before that one, `state` being the point's);
  // at it a new record starts from `state`. A record takes at most
  // `record_vertices` vertices (and what its buffer holds): shorter records
  // let a regeneration start nearer the point that may still change.
  // A tool whose every draw takes one vertex (a stamp) says so with
  // `primitive` 1; triangles take 3.
  sk_stroke_buf_emitter(sk_client_s* client, uint32_t resume_start, const sk_stroke_advance_state& state,
                        uint32_t vertex_size, uint32_t record_vertices = UINT32_MAX, uint32_t primitive = 3);
  sk_stroke_buf_emitter(const sk_stroke_buf_emitter&) = delete;
  sk_stroke_buf_emitter& operator=(const sk_stroke_buf_emitter&) = delete;

  // Appends one vertex (its first two floats are x and y); `extent` grows
  // the record's bounds on every side.
  void emit(const void* vertex, const sk_stroke_advance_state& state, float extent);
  template <class V>
  void emit(const V& vertex, const sk_stroke_advance_state& state, float extent) {
    static_assert(sizeof(V) >= 2 * sizeof(float));
    emit(static_cast<const void*>(&vertex), state, extent);
  }
  // Closes the open record and opens the next, begun at the saved state.
  void _next_buf(const sk_stroke_advance_state& state);
  // Closes the last record (or drops it when empty); returns the union of
  // the rectangles of every record written.
  sk_rect_t finish(const sk_stroke_advance_state& state);

  // Vertices the open record still takes.
  uint32_t room() const { return static_cast<uint32_t>((end - _pv) / vertex_size); }

  sk_client_s* client;
  uint32_t _buffer = 0;  // index of the record being written
  uint8_t* start = nullptr;
  uint8_t* end = nullptr;
  uint8_t* _pv = nullptr;
  sk_rect_t dirty = {0, 0, 0, 0};
  sk_stroke_advance_state saved;
  float extent = 0, min_x = 0, max_x = 0, min_y = 0, max_y = 0;
  uint32_t vertex_size;
  uint32_t record_vertices;

 private:
  void reset_bounds();
  void keep_vertices(sk_buffer_s* from, uint32_t keep);
  void bound(float x, float y, float vertex_extent);
  void take_buffer();
  void close(uint32_t end_point, const sk_stroke_advance_state& state);
  void track(uint64_t ordinal, bool stable, float x, float y, float extent);
  void track_end();

  bool resumable = false;   // records keep resume points (sk_stroke_buf_s)
  uint64_t base = 0;        // ordinal of the open record's first vertex
  sk_bounds chunk_bounds;   // the current chunk's vertices from the settled point on
};

// Whether stamp records keep resume points (on unless a test turns them off
// to check a walk resumed inside a record against one from its start).
void sk__stroke_buf_set_resume_points(bool on);
