#include "sk/sk_brush_replay.h"

#include <algorithm>
#include <atomic>
#include <cstddef>

#include "platform/base/im_same_words.h"

namespace {

std::atomic<bool> s_replay{true};

// Whether two walker states hold the same bits (the fields, not the padding
// between them); the segment and parameter first, which tell most apart.
bool same_state(const sk_stroke_advance_state& a, const sk_stroke_advance_state& b) {
  constexpr size_t head = offsetof(sk_stroke_advance_state, spacing) + sizeof(float);
  return a.index == b.index && im_same_words<sizeof a.t>(&a.t, &b.t) && im_same_words<head>(&a, &b) &&
         a.rand.s0 == b.rand.s0 && a.rand.s1 == b.rand.s1;
}

// The points segment i of a stroke with `count` points reads, as the walk's
// segment picks them.
void segment_points(int32_t i, int32_t count, int32_t at[4]) {
  const int32_t last = count - 1;
  at[0] = i > 0 ? i - 1 : 0;
  at[1] = i;
  at[2] = i + 1 < last ? i + 1 : last;
  at[3] = i + 2 < last ? i + 2 : last;
}

// Whether segment i reads the same points now as when `kept` was noted.
bool same_segment(const std::vector<sk_point_t>& now, const std::vector<sk_point_t>& kept, int32_t i) {
  const auto n = static_cast<int32_t>(now.size()), m = static_cast<int32_t>(kept.size());
  if (i >= n || i >= m) return false;
  int32_t a[4], b[4];
  segment_points(i, n, a);
  segment_points(i, m, b);
  for (int k = 0; k < 4; ++k) {
    const auto j = static_cast<size_t>(a[k]);
    if (a[k] != b[k] || !im_same_words<sizeof(sk_point_t)>(&now[j], &kept[j])) return false;
  }
  return true;
}

}  // namespace

void sk__brush_set_replay(bool on) { s_replay.store(on); }
bool sk__brush_replay_on() { return s_replay.load(std::memory_order_relaxed); }

void sk_brush_replay::take(const sk_stroke_s* stroke, const sk_stroke_advance_state& from, uint32_t width,
                           uint32_t height, size_t* begin, size_t* end) {
  *begin = *end = 0;
  const std::vector<sk_point_t>& now = stroke->points;
  const bool usable = width == canvas_w && height == canvas_h && !now.empty() && !points.empty() &&
                      im_same_words<sizeof(sk_point_t)>(&now[0], &points[0]);
  size_t at = 0;
  while (usable && at < samples.size() && !same_state(samples[at].state, from)) ++at;
  if (!usable || at == samples.size()) return clear();
  // The samples up to the first segment whose points changed: those below
  // the segments that read the first point that differs (each point looked
  // at once, from the walk's first segment's first point), then segment by
  // segment where the stroke's last points fall in (which the end clamps).
  const auto common = static_cast<int32_t>(std::min(now.size(), points.size()));
  int32_t same = std::max(from.index - 1, 0);
  while (same < common && im_same_words<sizeof(sk_point_t)>(&now[static_cast<size_t>(same)],
                                                         &points[static_cast<size_t>(same)]))
    ++same;
  const int32_t unread = same - 2;  // segments before it read the same, unclamped points
  size_t k = at + 1;
  while (k < samples.size() && samples[k].state.index < unread) ++k;
  for (int32_t i = std::max(from.index, unread); k < samples.size(); ++i) {
    if (!same_segment(now, points, i)) break;
    while (k < samples.size() && samples[k].state.index <= i) ++k;
  }
  samples.erase(samples.begin() + static_cast<std::ptrdiff_t>(k), samples.end());
  samples.erase(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(at));
  *begin = 1;
  *end = samples.size();
  taken += *end - *begin;
}

void sk_brush_replay::note_points(const sk_stroke_s* stroke, int32_t first, uint32_t width, uint32_t height) {
  const std::vector<sk_point_t>& now = stroke->points;
  const size_t from = static_cast<size_t>(std::max(first - 1, 0));
  points.resize(now.size());
  if (now.empty()) return;
  points[0] = now[0];
  if (from < now.size())
    std::copy(now.begin() + static_cast<std::ptrdiff_t>(from), now.end(), points.begin() + static_cast<std::ptrdiff_t>(from));
  canvas_w = width;
  canvas_h = height;
}
