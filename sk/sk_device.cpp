#include "sk/sk_device.h"

#include "sk/sk_canvas.h"
#include "sk/sk_state.h"

sk_device_s* sk__device_create(sk_state_s* state) {
  auto* device = new sk_device_s();
  device->canvas = state->canvas;
  return device;
}
