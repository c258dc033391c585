#pragma once
// The engine's drawing device as the engine state sees it: the bracket of
// one update's GPU work and the image operations every device offers. The
// Metal device (sk_device_metal.h) implements it; this base records nothing
// and serves a state whose canvas keeps no pixels.
#include <cstdint>

#include "sk/sk_object.h"

struct sk_canvas_s;
struct sk_image_s;
struct sk_render_s;
struct sk_state_s;

struct sk_device_s : sk_object {
  sk_canvas_s* canvas = nullptr;  // always the state's canvas

  // Whether GPU work records at all (a platform device is attached). Without
  // it layers keep no pixels and the composite stays empty.
  virtual bool draws() const { return false; }

  // Opens the one command buffer of an update; end_updates commits it and,
  // once the GPU finished it, runs `completion` (if any) on the main thread.
  virtual void begin_updates() {}
  virtual void end_updates(void (*completion)(void* user_data) = nullptr, void* user_data = nullptr) {
    (void)completion;
    (void)user_data;
  }
  // A run: the updates between begin_run and end_run (commands applied
  // together: a replay, a received batch, a history chunk) share command
  // buffers, committed every few hundred updates and at the run's end, in
  // place of one each. The GPU work keeps its order; runs nest.
  virtual void begin_run() {}
  virtual void end_run() {}
  virtual void image_copy(sk_image_s* source, sk_image_s* destination) {
    (void)source;
    (void)destination;
  }
  // Copies the rectangle (whole pixels inside both images, of one format
  // and size) to the same place in the destination.
  virtual void image_copy_rect(sk_image_s* source, sk_image_s* destination, uint32_t x, uint32_t y, uint32_t w,
                               uint32_t h) {
    (void)source, (void)destination;
    (void)x, (void)y, (void)w, (void)h;
  }
  // Makes the pixels of the rectangle (whole pixels inside the image)
  // transparent black.
  virtual void image_clear_rect(sk_image_s* image, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
    (void)image;
    (void)x, (void)y, (void)w, (void)h;
  }
  virtual void image_fill(sk_image_s* image, float r, float g, float b, float a) {
    (void)image;
    (void)r, (void)g, (void)b, (void)a;
  }
  virtual void draw_dot(sk_render_s* render, float x, float y, float radius) {
    (void)render;
    (void)x, (void)y, (void)radius;
  }
};

// Keeps a run open for its lifetime.
struct sk_device_run {
  explicit sk_device_run(sk_device_s* d) : device(d) { device->begin_run(); }
  ~sk_device_run() { device->end_run(); }
  sk_device_run(const sk_device_run&) = delete;
  sk_device_run& operator=(const sk_device_run&) = delete;
  sk_device_s* device;
};

// The device a new state gets: the Metal device, without its Metal objects
// until sk_device_set attaches them.
sk_device_s* sk__device_create(sk_state_s* state);
