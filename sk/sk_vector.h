#pragma once
// The vector tool: turns a stroke into a filled shape closed back to its
// first point, optionally smoothed, simplified into fitted curves and
// given a gradient direction. This file holds its parameter table.
#include "sk/sk_tool.h"

struct sk_vector : sk_tool_s {
  sk_tool_s* clone(sk_client_s* new_owner) const override;
};

sk_vector* sk_vector_create(sk_client_s* owner);
