#pragma once
// The engine's drawing device as the engine state sees it: one bracket of
// GPU work per update. The GPU-backed device derives from this; the base
// records nothing.
#include "sk/sk_object.h"

struct sk_canvas_s;
struct sk_state_s;

struct sk_device_s : sk_object {
  sk_canvas_s* canvas = nullptr;  // always the state's canvas

  virtual void begin_updates() {}
  virtual void end_updates() {}
};

sk_device_s* sk__device_create(sk_state_s* state);
