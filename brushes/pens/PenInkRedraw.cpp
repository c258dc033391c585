// The ink pen's stage after an update, redrawn only where it changed. The
// stage holds the stroke's quads drawn in order with "over". An update
// rewrites the buffers from one on, and their quads up to the one where the
// rewritten walk first differs come out bit for bit as before; the quads
// after it (the stroke's end, whose spline moves with every new point) are
// redrawn at every update. So the quads before that one are drawn once
// ("settled"), what lies under the end is saved before the end is drawn,
// and the next update puts it back, draws the quads that settled since and
// draws the new end. Each pixel sees the quads that reach it in order, and
// every draw covers whole quads (clipped only by tiles and rows, never
// across a quad's row), so the bytes are those of drawing everything anew.
// Where none of the quads on the stage moved (a stretch of the stroke whose
// end did not bend with the new points), the end is not put back: what
// lies under the new quads is saved and they are drawn on top. Where a
// settled quad changes (an end taper at the last update, points taken
// back), the rectangle of the rewritten buffers is cleared and drawn
// again, as without any of this.
#include <algorithm>
#include <cstring>

#include "brushes/pens/PenInk.h"
#include "raster/IMStage.h"
#include "raster/IMStageSnapshot.h"
#include "raster/IMTexture.h"

namespace {

constexpr size_t kInkQuadFloats = 12;

// The corners' box of quads [from, to) of the floats.
CGRect ink_quads_bounds(const float* quads, size_t from, size_t to) {
  if (from >= to) return CGRectNull;
  float x0 = quads[from * kInkQuadFloats], x1 = x0, y0 = quads[from * kInkQuadFloats + 1], y1 = y0;
  for (size_t i = from; i < to; ++i) {
    const float* q = quads + i * kInkQuadFloats;
    for (int c = 0; c < 4; ++c) {
      x0 = std::min(x0, q[3 * c]), x1 = std::max(x1, q[3 * c]);
      y0 = std::min(y0, q[3 * c + 1]), y1 = std::max(y1, q[3 * c + 1]);
    }
  }
  return CGRectIntegral(CGRectMake(x0, y0, x1 - x0, y1 - y0));
}

}  // namespace

void PenInk::quadsFrom(size_t first, std::vector<float>& all) const {
  all.clear();
  for (size_t i = first; i < _quadBuffers.size(); ++i) {
    const IMQuadBuffer& qb = *_quadBuffers[i];
    const float* q = qb.quads();
    if (q) all.insert(all.end(), q, q + size_t(qb.quadCount()) * kInkQuadFloats);
  }
}

std::vector<IMStageQuads> PenInk::quadRange(size_t from, size_t to, CGRect* bounds) const {
  std::vector<IMStageQuads> list;
  size_t base = 0;
  for (const auto& qb : _quadBuffers) {
    const size_t count = qb->quadCount(), a = std::max(from, base), b = std::min(to, base + count);
    if (a < b) {
      IMStageQuads q = qb->stageQuads();
      q.first = uint32_t(a - base);
      q.quads = uint32_t(b - base);
      if (a > base || b < base + count) q.bounds = ink_quads_bounds(qb->quads(), a - base, b - base);
      list.push_back(q);
      *bounds = CGRectUnion(*bounds, a > base || b < base + count ? q.bounds : CGRectIntegral(qb->bounds()));
    }
    base += count;
  }
  return list;
}

CGRect PenInk::redraw(IMStage& stage, size_t first, const std::vector<float>& before, CGRect changed) {
  if (!_tail) _tail = std::make_unique<IMStageSnapshot>();
  size_t base = 0, total = 0;
  for (size_t i = 0; i < _quadBuffers.size(); ++i) (i < first ? base : total) += _quadBuffers[i]->quadCount();
  total += base;
  // Mirror copies interleave with the originals buffer by buffer: no part
  // of the order can be kept there.
  if (stage.mirrorPasses() > 1) {
    CGRect all = CGRectNull;
    stage.stamp(*_stamp, quadRange(0, total, &all), changed, true);
    _tail->reset();
    _settled = total;
    _drawnKnown = false;
    return changed;
  }
  quadsFrom(first, _after);
  const std::vector<float>& after = _after;
  const size_t was = before.size() / kInkQuadFloats, now = after.size() / kInkQuadFloats;
  size_t same = 0;
  while (same < std::min(was, now) &&
         std::memcmp(&before[same * kInkQuadFloats], &after[same * kInkQuadFloats], kInkQuadFloats * 4) == 0)
    ++same;
  const size_t end = base + same;  // quads [0, end) are as they were
  if (_drawnKnown && end == _drawn) return drawAfter(stage, total);
  gpu_cmdbuf cmds = gpu_cmdbuf_begin("stamp quads");
  CGRect result = changed;
  CGRect tail = CGRectNull;
  std::vector<IMStageQuads> newEnd = quadRange(end, total, &tail);
  if (_tail->saved() && end >= _settled) {
    result = _tail->rect();
    _tail->restore(stage, cmds);
    CGRect settling = CGRectNull;
    std::vector<IMStageQuads> settled = quadRange(_settled, end, &settling);
    if (!settled.empty()) stage.stamp(*_stamp, settled, settling, false, cmds);
    _tail->save(stage, tail, cmds);
    if (!newEnd.empty()) stage.stamp(*_stamp, newEnd, tail, false, cmds);
    result = CGRectUnion(CGRectUnion(result, settling), tail);
  } else {
    // Cleared and drawn whole, in two steps so that what lies under the
    // end can be saved between them (the same draws, the same bytes).
    CGRect unused = CGRectNull;
    std::vector<IMStageQuads> start = quadRange(0, end, &unused);
    if (start.empty()) start.push_back(IMStageQuads{});  // still clears
    stage.stamp(*_stamp, start, changed, true, cmds);
    _tail->save(stage, tail, cmds);
    if (!newEnd.empty()) stage.stamp(*_stamp, newEnd, changed, false, cmds);
  }
  gpu_cmdbuf_commit(cmds);
  gpu_destroy_cmdbuf(cmds);
  _settled = end;
  _drawn = total;
  _drawnKnown = true;
  return result;
}

CGRect PenInk::drawAfter(IMStage& stage, size_t total) {
  CGRect tail = CGRectNull;
  std::vector<IMStageQuads> added = quadRange(_drawn, total, &tail);
  if (added.empty()) return CGRectNull;
  gpu_cmdbuf cmds = gpu_cmdbuf_begin("stamp quads");
  _tail->save(stage, tail, cmds);
  stage.stamp(*_stamp, added, tail, false, cmds);
  gpu_cmdbuf_commit(cmds);
  gpu_destroy_cmdbuf(cmds);
  _settled = _drawn;
  _drawn = total;
  return tail;
}
