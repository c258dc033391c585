#include "sk/sk_stroke_buf_emitter.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/base/im_assert.h"
#include "sk/sk_client.h"
#include "sk/sk_image.h"
#include "sk/sk_pool.h"
#include "sk/sk_state.h"

namespace {
std::atomic<bool> s_resume_points{true};
}  // namespace

void sk__stroke_buf_set_resume_points(bool on) { s_resume_points.store(on); }

sk_stroke_buf_emitter::sk_stroke_buf_emitter(sk_client_s* owner, uint32_t resume_start,
                                             const sk_stroke_advance_state& state, uint32_t size,
                                             uint32_t most, uint32_t primitive)
    : client(owner), saved(state), vertex_size(size), record_vertices(most) {
  IM_ASSERT(client && client->state && client->state->pool && client->stroke);
  IM_ASSERT(vertex_size > 0 && vertex_size <= sk_pool_buffer_bytes);
  client->stage_progress.vertex_size = vertex_size;
  auto& records = client->stroke_bufs;
  IM_ASSERT(resume_start <= records.size());
  reset_bounds();
  resumable = primitive == 1 && s_resume_points.load(std::memory_order_relaxed);
  const uint32_t keep =
      resume_start < records.size() ? std::min(client->stroke_resume_vertex, records[resume_start].count) : 0;
  client->stroke_resume_vertex = 0;
  sk_buffer_s* kept_from = nullptr;  // given back once the kept vertices are copied out
  if (resume_start < records.size()) {
    sk_stroke_buf_s& record = records[resume_start];
    if (keep)
      kept_from = record.buffer;
    else
      sk_pool_put_buffer(client->state->pool, record.buffer);
    record.buffer = nullptr;
    record.count = 0;
    if (!keep) record.resumes.clear(), record.reach.clear();
  } else {
    records.emplace_back();
    records.back().start = state;
  }
  IM_ASSERT(state.t >= 0 && state.t < 1);
  _buffer = resume_start;
  for (uint32_t i = 0; i < resume_start; ++i) base += records[i].count;
  sk_stage_progress& g = client->stage_progress;
  g.emitted = true;
  g.emitted_from = base;
  g.emitted_reach.clear();
  g.primitive = std::max(primitive, 1u);
  take_buffer();
  if (kept_from) keep_vertices(kept_from, keep);
}

// The open record's first `keep` vertices, copied from the buffer it held
// (which the last update's draws may still read: it is not written), and
// everything emitting them noted, as if they were emitted again: they are
// the ones a walk from the record's start would emit, the resume point's
// state saved after the last of them.
void sk_stroke_buf_emitter::keep_vertices(sk_buffer_s* from, uint32_t keep) {
  sk_stroke_buf_s& record = client->stroke_bufs[_buffer];
  IM_ASSERT(resumable && keep <= room() && keep <= record.reach.size());
  std::memcpy(start, sk_buffer_contents(from), size_t{keep} * vertex_size);
  sk_pool_put_buffer(client->state->pool, from);
  while (!record.resumes.empty() && record.resumes.back().vertex >= keep) record.resumes.pop_back();
  record.reach.resize(keep);
  for (uint32_t k = 0; k < keep; ++k) {
    float xy[2];
    std::memcpy(xy, _pv, sizeof xy);
    _pv += vertex_size;
    record.count++;
    bound(xy[0], xy[1], record.reach[k]);
    client->stage_progress.emitted_reach.push_back(record.reach[k]);
    // Before the resume point the walk stood before the stable point.
    track(base + k, false, xy[0], xy[1], record.reach[k]);
  }
}

void sk_stroke_buf_emitter::bound(float x, float y, float vertex_extent) {
  extent = std::max(extent, vertex_extent);
  min_x = std::min(min_x, x), max_x = std::max(max_x, x);
  min_y = std::min(min_y, y), max_y = std::max(max_y, y);
}

void sk_stroke_buf_emitter::reset_bounds() {
  extent = 0;
  min_x = min_y = INFINITY;
  max_x = max_y = -INFINITY;
}

void sk_stroke_buf_emitter::take_buffer() {
  sk_buffer_s* buffer = sk_pool_get_buffer(client->state->pool);
  IM_ASSERT(buffer);
  sk_stroke_buf_s& record = client->stroke_bufs[_buffer];
  record.buffer = buffer;
  start = _pv = static_cast<uint8_t*>(sk_buffer_contents(buffer));
  end = start + std::min(sk_buffer_get_size(buffer) / vertex_size, record_vertices) * vertex_size;
  if (resumable) {  // the record's notes grow once, not vertex by vertex
    record.reach.reserve(room());
    record.resumes.reserve(room() / sk_stroke_resume_every);
  }
}

void sk_stroke_buf_emitter::emit(const void* vertex, const sk_stroke_advance_state& state, float vertex_extent) {
  if (_pv == end) _next_buf(state);
  std::memcpy(_pv, vertex, vertex_size);
  _pv += vertex_size;
  sk_stroke_buf_s& record = client->stroke_bufs[_buffer];
  if (resumable) {
    // Before this vertex a record could begin from `saved` (see close).
    if (record.count != 0 && record.count % sk_stroke_resume_every == 0) {
      record.resumes.push_back({record.count, static_cast<uint32_t>(std::max(state.index, 0)),
                                state.inputs[sk_input_distance], state.inputs[sk_input_elapsed], saved});
    }
    record.reach.push_back(vertex_extent);
  }
  record.count++;
  float xy[2];
  std::memcpy(xy, vertex, sizeof xy);
  bound(xy[0], xy[1], vertex_extent);
  saved = state;
  client->stage_progress.emitted_reach.push_back(vertex_extent);
  track(base + record.count - 1, state.index >= client->stage_progress.stable_point, xy[0], xy[1], vertex_extent);
}

void sk_stroke_buf_emitter::close(uint32_t end_point, const sk_stroke_advance_state& state) {
  sk_stroke_buf_s& record = client->stroke_bufs[_buffer];
  const float e = extent;
  record.rect = record.count == 0 ? sk_rect_zero()
                                  : sk_rect_make(min_x - e, min_y - e, (max_x + e) - (min_x - e), (max_y + e) - (min_y - e));
  uint32_t written = static_cast<uint32_t>(_pv - start);
  if (written) sk_buffer_did_modify(record.buffer, 0, written);
  record.end_point = end_point;
  record.distance = state.inputs[sk_input_distance];
  record.elapsed = state.inputs[sk_input_elapsed];
  if (record.count) {
    std::memcpy(&record.last_x, _pv - vertex_size, sizeof(float));
    std::memcpy(&record.last_y, _pv - vertex_size + sizeof(float), sizeof(float));
  }
  dirty = sk_rect_union(dirty, record.rect);
  client->state->update_rects.push_back(record.rect);
  client->state->update_colors.push_back(0xFFFFFF00u);
}

void sk_stroke_buf_emitter::_next_buf(const sk_stroke_advance_state& state) {
  IM_ASSERT(_pv);
  IM_ASSERT(_buffer + 1 == client->stroke_bufs.size());  // the open record is the last
  close(static_cast<uint32_t>(std::max(state.index, 0)), state);
  reset_bounds();
  base += client->stroke_bufs[_buffer].count;
  client->stroke_bufs.emplace_back();
  _buffer = static_cast<uint32_t>(client->stroke_bufs.size() - 1);
  client->stroke_bufs[_buffer].start = saved;
  take_buffer();
}

sk_rect_t sk_stroke_buf_emitter::finish(const sk_stroke_advance_state& state) {
  IM_ASSERT(_pv);
  auto& records = client->stroke_bufs;
  if (records[_buffer].count == 0) {
    IM_ASSERT(_buffer + 1 == records.size());
    sk_pool_put_buffer(client->state->pool, records[_buffer].buffer);
    records.pop_back();
  } else {
    close(sk_stroke_get_point_count(client->stroke), state);
    base += records[_buffer].count;
  }
  track_end();
  _pv = start = end = nullptr;
  return dirty;
}

// ---- what the stage may keep ----------------------------------------------------

// `stable`: the walk stood at or past the stable point at this vertex.
void sk_stroke_buf_emitter::track(uint64_t ordinal, bool stable, float x, float y, float vertex_extent) {
  sk_stage_progress& g = client->stage_progress;
  const uint64_t k = g.chunk;
  if (!g.marked) {
    if (ordinal % k == 0) {  // a chunk before the mark is whole: it settles
      g.settling.add(chunk_bounds);
      chunk_bounds = sk_bounds{};
    }
    if (stable) {
      g.marked = true;
      g.mark = ordinal - ordinal % k;
      g.fresh.add(chunk_bounds);  // the start of the chunk stays live with it
      chunk_bounds = sk_bounds{};
    }
  }
  if (g.marked) {
    g.fresh.add(x, y, vertex_extent);
  } else if (ordinal >= g.settled) {
    chunk_bounds.add(x, y, vertex_extent);
  }
}

// Every vertex came before the stable point: whole chunks settle, the last
// part-filled one stays live (later vertices join it).
void sk_stroke_buf_emitter::track_end() {
  sk_stage_progress& g = client->stage_progress;
  if (g.marked) return;
  const uint64_t k = g.chunk;
  g.marked = true;
  g.mark = base - base % k;
  if (base % k == 0)
    g.settling.add(chunk_bounds);
  else
    g.fresh.add(chunk_bounds);
  chunk_bounds = sk_bounds{};
}
