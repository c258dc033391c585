#pragma once
// A stroke-buffer record: one pooled GPU vertex buffer of a participant's
// stroke in progress, with the bounds of what it holds and the walker state
// it was begun at, so a live stroke is regenerated from the record that
// covers the part that can still change.
#include <cstdint>

#include "sk/sk_stroke.h"
#include "sk/sk_value.h"

struct sk_buffer_s;

struct sk_stroke_buf_s {
  sk_buffer_s* buffer = nullptr;  // one reference, from the state's pool
  uint32_t count = 0;             // vertices written
  sk_rect_t rect = {0, 0, 0, 0};  // bounds of the geometry, canvas pixels
  sk_stroke_advance_state start;  // regenerated from here
  uint32_t end_point = 0;         // stroke point index reached when closed
  float distance = 0;             // the walker's distance when closed
  float elapsed = 0;              // the walker's elapsed time when closed
  float last_x = 0, last_y = 0;   // the last vertex written
};
