#pragma once
// The stamp brush: round stamps along the smoothed stroke, their size and
// flow shaped by pressure, velocity and taper through two input sets, and
// jittered by the walker's seeded random source. This file holds its
// parameter table (all floats, in creation order, then the "Nib" texture)
// and its input sets.
#include "sk/sk_tool.h"

struct sk_input_set;

struct sk_brush : sk_tool_s {
  ~sk_brush() override;

  sk_input_set* size_inputs = nullptr;  // stamp radius (owned)
  sk_input_set* flow_inputs = nullptr;  // stamp opacity (owned)

  sk_tool_s* clone(sk_client_s* new_owner) const override;
};

sk_brush* sk_brush_create(sk_client_s* owner);
