#pragma once
// The samples of the stamp brush's last walk, kept so that the next live
// update, which walks again from a state that walk passed through (a
// record's start or a resume point before the stable point), takes them as
// they were where the points they read have not changed, and walks on from
// the last one taken. A walk from one state over segments with the same four
// control points (and the same first point, whose time the elapsed input
// counts from) places the same samples with the same random draws
// (sk_stroke.h), and the brush's values are fixed for the stroke, so the
// stamps, their states and the records are the ones a walk would make.
// Unsmoothed walks only (a smoothed control point reads points further on),
// and live updates only (the final one reads the distance and time left).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sk/sk_brush.h"
#include "sk/sk_stroke.h"

struct sk_brush_replay {
  struct sample {
    sk_stroke_advance_state state;  // as the walk stood after it, its spacing set
    sk_stamp stamp;
    float extent = 0;
    bool emitted = false;  // false: off the canvas in every copy
  };

  // The samples of the last walk, from the one it started after (or its
  // first), and the points as it read them (those before its first segment's
  // are not kept); the canvas size the stamps were tested against.
  std::vector<sample> samples;
  std::vector<sk_point_t> points;
  uint32_t canvas_w = 0, canvas_h = 0;
  uint64_t taken = 0;  // samples handed out over the brush's life

  void clear() { samples.clear(), points.clear(); }

  // The samples a walk from `from` places first, as they are kept:
  // [*begin, *end), after the sample whose state `from` is; an empty range
  // when none is. Keeps only the sample before the range and the range.
  void take(const sk_stroke_s* stroke, const sk_stroke_advance_state& from, uint32_t width, uint32_t height,
            size_t* begin, size_t* end);
  // Notes the points a walk that began at segment `first` read.
  void note_points(const sk_stroke_s* stroke, int32_t first, uint32_t width, uint32_t height);
};

// Whether the brush takes samples from its last walk (on unless a test turns
// it off to check a replayed walk against a full one).
void sk__brush_set_replay(bool on);
bool sk__brush_replay_on();
