#pragma once
// The pixel tool: fills the cells of a fixed lattice that the stroke passes
// over with flat shapes of the brush size. This file holds its parameter
// table; the shape is an enumeration whose stored value a peer may set to
// anything finite (values outside 0..4 draw nothing).
#include "sk/sk_tool.h"

struct sk_pixel : sk_tool_s {
  sk_tool_s* clone(sk_client_s* new_owner) const override;
};

sk_pixel* sk_pixel_create(sk_client_s* owner);
