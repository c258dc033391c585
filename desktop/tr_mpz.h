#pragma once
// The two-touch tracker: one touch pans, two touches pan, scale uniformly
// and rotate so that the content under each finger stays under it. Plain
// functions over a record the caller owns; every down or up starts a new
// gesture step from the transform in force, so lifting a finger never jumps.
#include <cstdint>

struct mpz_point_s {
  double x, y;
};

struct mpz_xform_s {
  double a, b, c, d, tx, ty;  // (x, y) -> (a x + c y + tx, b x + d y + ty)
};

struct mpz_slot_s {
  uint64_t id;  // 0: free
  mpz_point_s pos;
};

struct mpz_s {
  mpz_point_s anchor;  // the point the transform turns and scales about
  mpz_xform_s original;  // the transform when the current step began
  mpz_slot_s touch_curr[2];
  mpz_slot_s touch_init[2];
};

void mpz_reset(mpz_s* state, mpz_point_s anchor);
void mpz_touch_down(mpz_s* state, uint64_t touch, mpz_point_s pos, mpz_xform_s current);
bool mpz_touch_move(mpz_s* state, uint64_t touch, mpz_point_s pos);
void mpz_touch_up(mpz_s* state, uint64_t touch, mpz_xform_s current);
// `original` followed by the motion of the tracked touches.
mpz_xform_s build_xform(const mpz_s* state);
bool mpz_active(const mpz_s* state);
// How far the touches of the current step have moved, summed.
double mpz_pan_distance(const mpz_s* state);
