// The two-touch tracker as a table of scripted touches: what transform
// each script builds, which touches it tracks, and that a gesture goes on
// without a jump when a finger lifts. A null state stops the program.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "desktop/tr_mpz.h"

namespace {

struct MpzStep {
  char op;  // d down, m move, u up
  uint64_t id;
  double x, y;
};

struct MpzCase {
  std::string name;
  mpz_point_s anchor;
  mpz_xform_s start;
  std::vector<MpzStep> steps;
  mpz_xform_s expected;
};

// Plays the steps the way the box does: every down and up passes the
// transform in force.
mpz_xform_s play(mpz_s& state, const MpzCase& c, std::vector<bool>* moved = nullptr) {
  mpz_reset(&state, c.anchor);
  mpz_xform_s current = c.start;
  for (const MpzStep& s : c.steps) {
    if (s.op == 'd') mpz_touch_down(&state, s.id, {s.x, s.y}, current);
    if (s.op == 'u') mpz_touch_up(&state, s.id, current);
    if (s.op == 'm') {
      const bool tracked = mpz_touch_move(&state, s.id, {s.x, s.y});
      if (moved) moved->push_back(tracked);
      if (tracked) current = build_xform(&state);
    }
  }
  return current;
}

void expectXform(const mpz_xform_s& got, const mpz_xform_s& want, const std::string& name) {
  const double g[6] = {got.a, got.b, got.c, got.d, got.tx, got.ty};
  const double w[6] = {want.a, want.b, want.c, want.d, want.tx, want.ty};
  for (int i = 0; i < 6; i++) EXPECT_NEAR(g[i], w[i], 1e-9) << name << " field " << i;
}

TEST(TrMpz, ScriptedGesturesBuildTheirTransforms) {
  const mpz_xform_s id = {1, 0, 0, 1, 0, 0};
  const mpz_xform_s turned = {0, 2, -2, 0, 7, 9};  // any transform in force
  const std::vector<MpzCase> cases = {
      {"one finger, anchor at the origin", {0, 0}, id, {{'d', 1, 10, 10}, {'m', 1, 15, 7}}, {1, 0, 0, 1, 5, -3}},
      {"one finger, anchor elsewhere", {40, -25}, turned, {{'d', 1, 10, 10}, {'m', 1, 15, 7}},
       {0, 2, -2, 0, 12, 6}},
      {"second slot alone after the first lifts", {0, 0}, id,
       {{'d', 1, 0, 0}, {'d', 2, 50, 50}, {'u', 1, 0, 0}, {'m', 2, 55, 47}}, {1, 0, 0, 1, 5, -3}},
      // h = 0, l = 2: a quarter turn at twice the size about the anchor.
      {"two fingers turn and scale", {0, 0}, id,
       {{'d', 1, 0, 0}, {'d', 2, 10, 0}, {'m', 2, 0, 20}}, {0, 2, -2, 0, 0, 0}},
      {"two fingers started on one point act as slot 0", {0, 0}, id,
       {{'d', 1, 5, 5}, {'d', 2, 5, 5}, {'m', 2, 90, 90}, {'m', 1, 8, 9}}, {1, 0, 0, 1, 3, 4}},
      {"a third finger is not tracked", {0, 0}, id,
       {{'d', 1, 0, 0}, {'d', 2, 10, 0}, {'d', 3, 30, 30}, {'m', 3, 80, 80}, {'u', 3, 0, 0}, {'m', 2, 0, 20}},
       {0, 2, -2, 0, 0, 0}},
      // After the turn the remaining finger pans on from there.
      {"lifting one of two continues without a jump", {0, 0}, id,
       {{'d', 1, 0, 0}, {'d', 2, 10, 0}, {'m', 2, 0, 20}, {'u', 1, 0, 0}, {'m', 2, 3, 24}},
       {0, 2, -2, 0, 3, 4}},
  };
  for (const MpzCase& c : cases) {
    mpz_s state;
    expectXform(play(state, c), c.expected, c.name);
  }
}

TEST(TrMpz, TrackingAndPanDistance) {
  mpz_s state;
  mpz_reset(&state, {0, 0});
  const mpz_xform_s id = {1, 0, 0, 1, 0, 0};
  EXPECT_FALSE(mpz_active(&state));
  expectXform(build_xform(&state), id, "no touch");
  mpz_touch_down(&state, 1, {0, 0}, id);
  EXPECT_TRUE(mpz_active(&state));
  EXPECT_EQ(mpz_pan_distance(&state), 0);
  ASSERT_TRUE(mpz_touch_move(&state, 1, {3, 4}));
  EXPECT_DOUBLE_EQ(mpz_pan_distance(&state), 5);
  mpz_touch_down(&state, 2, {10, 0}, build_xform(&state));
  EXPECT_EQ(mpz_pan_distance(&state), 0);
  mpz_touch_down(&state, 3, {20, 0}, build_xform(&state));
  EXPECT_FALSE(mpz_touch_move(&state, 3, {40, 0}));
  ASSERT_TRUE(mpz_touch_move(&state, 2, {10, 12}));
  EXPECT_DOUBLE_EQ(mpz_pan_distance(&state), 12);
  mpz_touch_up(&state, 2, build_xform(&state));
  EXPECT_EQ(mpz_pan_distance(&state), 0);
  mpz_touch_up(&state, 1, build_xform(&state));
  EXPECT_FALSE(mpz_active(&state));
}

TEST(TrMpzDeathTest, ANullStateStopsNamingTheFunction) {
  const struct {
    const char* pattern;
    void (*call)();
  } cases[] = {
      {"mpz_reset.*tr_mpz", [] { mpz_reset(nullptr, {0, 0}); }},
      {"mpz_touch_down.*tr_mpz", [] { mpz_touch_down(nullptr, 1, {0, 0}, {1, 0, 0, 1, 0, 0}); }},
      {"mpz_touch_move.*tr_mpz", [] { (void)mpz_touch_move(nullptr, 1, {0, 0}); }},
      {"mpz_touch_up.*tr_mpz", [] { mpz_touch_up(nullptr, 1, {1, 0, 0, 1, 0, 0}); }},
      {"build_xform.*tr_mpz", [] { (void)build_xform(nullptr); }},
      {"mpz_active.*tr_mpz", [] { (void)mpz_active(nullptr); }},
      {"mpz_pan_distance.*tr_mpz", [] { (void)mpz_pan_distance(nullptr); }},
  };
  for (const auto& c : cases) EXPECT_DEATH(c.call(), c.pattern);
}

}  // namespace
