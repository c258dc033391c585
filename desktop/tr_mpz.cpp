#include "desktop/tr_mpz.h"

#include <cmath>

#include "platform/base/im_assert.h"

namespace {

void mpz_snapshot(mpz_s* state, mpz_xform_s current) {
  state->touch_init[0] = state->touch_curr[0];
  state->touch_init[1] = state->touch_curr[1];
  state->original = current;
}

}  // namespace

void mpz_reset(mpz_s* state, mpz_point_s anchor) {
  IM_ASSERT(state);
  *state = mpz_s{};
  state->original = {1, 0, 0, 1, 0, 0};
  state->anchor = anchor;
}

void mpz_touch_down(mpz_s* state, uint64_t touch, mpz_point_s pos, mpz_xform_s current) {
  IM_ASSERT(state);
  IM_ASSERT(touch);
  mpz_slot_s* slots = state->touch_curr;
  if (slots[0].id && slots[1].id) return;
  mpz_slot_s& slot = slots[0].id ? slots[1] : slots[0];
  slot = {touch, pos};
  mpz_snapshot(state, current);
}

bool mpz_touch_move(mpz_s* state, uint64_t touch, mpz_point_s pos) {
  IM_ASSERT(state);
  IM_ASSERT(touch);
  for (mpz_slot_s& slot : state->touch_curr) {
    if (slot.id != touch) continue;
    slot.pos = pos;
    return true;
  }
  return false;
}

void mpz_touch_up(mpz_s* state, uint64_t touch, mpz_xform_s current) {
  IM_ASSERT(state);
  IM_ASSERT(touch);
  for (int i = 0; i < 2; i++) {
    if (state->touch_curr[i].id != touch) continue;
    state->touch_curr[i] = {};
    state->touch_init[i] = {};
    mpz_snapshot(state, current);
    return;
  }
}

mpz_xform_s build_xform(const mpz_s* state) {
  IM_ASSERT(state);
  for (int i = 0; i < 2; i++)
    IM_ASSERT(!state->touch_curr[i].id || state->touch_curr[i].id == state->touch_init[i].id);
  const mpz_slot_s* curr = state->touch_curr;
  const mpz_slot_s* init = state->touch_init;
  double h = 1, l = 0, tx = 0, ty = 0;
  if ((curr[0].id != 0) != (curr[1].id != 0)) {
    const int i = curr[0].id ? 0 : 1;
    tx = curr[i].pos.x - init[i].pos.x;
    ty = curr[i].pos.y - init[i].pos.y;
  } else {
    const mpz_point_s o = state->anchor;
    const mpz_point_s p0 = {init[0].pos.x - o.x, init[0].pos.y - o.y}, p1 = {init[1].pos.x - o.x, init[1].pos.y - o.y};
    const mpz_point_s q0 = {curr[0].pos.x - o.x, curr[0].pos.y - o.y}, q1 = {curr[1].pos.x - o.x, curr[1].pos.y - o.y};
    const mpz_point_s dp = {p0.x - p1.x, p0.y - p1.y}, dq = {q0.x - q1.x, q0.y - q1.y};
    const double n = dp.x * dp.x + dp.y * dp.y;
    if (n >= 0.001) {
      h = (dp.x * dq.x + dp.y * dq.y) / n;
      l = (dp.x * dq.y - dp.y * dq.x) / n;
    }
    tx = q0.x - (h * p0.x - l * p0.y);
    ty = q0.y - (l * p0.x + h * p0.y);
  }
  const mpz_xform_s& m = state->original;
  return {m.a * h - m.b * l,          m.a * l + m.b * h,          m.c * h - m.d * l,
          m.c * l + m.d * h,          m.tx * h - m.ty * l + tx,   m.tx * l + m.ty * h + ty};
}

bool mpz_active(const mpz_s* state) {
  IM_ASSERT(state);
  return state->touch_curr[0].id != 0 || state->touch_curr[1].id != 0;
}

double mpz_pan_distance(const mpz_s* state) {
  IM_ASSERT(state);
  double sum = 0;
  for (int i = 0; i < 2; i++) {
    if (!state->touch_init[i].id) continue;
    sum += std::hypot(state->touch_curr[i].pos.x - state->touch_init[i].pos.x,
                      state->touch_curr[i].pos.y - state->touch_init[i].pos.y);
  }
  return sum;
}
