#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "brushes/br_inputs.h"
#include "brushes/curve.h"
#include "brushes/br_array.h"

namespace {

curve_s* makeCurve(int type, std::initializer_list<curve_point_s> pts) {
  curve_s* c = curve_new();
  c->type = type;
  for (auto p : pts) curve_point_add(c, p.x, p.y);
  return c;
}

TEST(Curve, TwoPointCurveIsAStraightLineForEveryType) {
  for (int type = 0; type < 4; ++type) {
    curve_s* c = makeCurve(type, {{0, 0.2f}, {1, 0.8f}});
    EXPECT_FLOAT_EQ(curve_evaluate(c, 0.5f), 0.5f) << curve_type_name(type);
    EXPECT_FLOAT_EQ(curve_evaluate(c, -1.0f), 0.2f);
    EXPECT_FLOAT_EQ(curve_evaluate(c, 2.0f), 0.8f);
    curve_free(c);
  }
}

TEST(Curve, ValuesAreLimitedExceptInsideATwoPointLine) {
  curve_s* two = makeCurve(curve_type_natural, {{0, 0.5f}, {1, 2.5f}});
  EXPECT_FLOAT_EQ(curve_evaluate(two, 0.5f), 1.5f);  // unlimited between the two points
  EXPECT_FLOAT_EQ(curve_evaluate(two, 1.0f), 1.0f);  // at the end: limited
  curve_free(two);
  for (int type : {curve_type_natural, curve_type_catmull}) {
    curve_s* c = makeCurve(type, {{0, 0}, {0.5f, 3}, {1, 0}});
    EXPECT_EQ(curve_evaluate(c, 0.5f), 1.0f);
    EXPECT_EQ(curve_evaluate(c, 0.25f), 1.0f);
    curve_free(c);
  }
  curve_s* empty = curve_new();
  EXPECT_EQ(curve_evaluate(empty, 0.5f), 0.0f);
  curve_free(empty);
}

TEST(Curve, StepAndLinearAreCatmullRom) {
  curve_s* cat = makeCurve(curve_type_catmull, {{0, 0.1f}, {0.3f, 0.7f}, {0.6f, 0.2f}, {1, 0.9f}});
  for (int type : {curve_type_step, curve_type_linear}) {
    curve_s* c = makeCurve(type, {{0, 0.1f}, {0.3f, 0.7f}, {0.6f, 0.2f}, {1, 0.9f}});
    for (float x = 0; x <= 1.0f; x += 0.01f) EXPECT_EQ(curve_evaluate(c, x), curve_evaluate(cat, x)) << x;
    curve_free(c);
  }
  // Catmull-Rom passes through its points, uniform in each segment's parameter.
  EXPECT_FLOAT_EQ(curve_evaluate(cat, 0.3f), 0.7f);
  EXPECT_FLOAT_EQ(curve_evaluate(cat, 0.6f), 0.2f);
  // Mid-segment 1: P1 + 0.5(P2−P0)t + (P0−2.5P1+2P2−0.5P3)t² + (−0.5P0+1.5P1−1.5P2+0.5P3)t³.
  double P0 = 0.1, P1 = 0.7, P2 = 0.2, P3 = 0.9, t = 0.5;
  double want = P1 + 0.5 * (P2 - P0) * t + (P0 - 2.5 * P1 + 2 * P2 - 0.5 * P3) * t * t +
                (-0.5 * P0 + 1.5 * P1 - 1.5 * P2 + 0.5 * P3) * t * t * t;
  EXPECT_NEAR(curve_evaluate(cat, 0.45f), want, 1e-6);
  curve_free(cat);
}

TEST(Curve, EditingKeepsOrderAndDropsTheCoefficients) {
  curve_s* c = makeCurve(curve_type_natural, {{0, 0}, {1, 1}});
  EXPECT_EQ(curve_point_insert(c, 0.5f, 0.9f), 1);
  EXPECT_EQ(curve_point_insert(c, 0.5f, 0.1f), 2);  // after equal x
  EXPECT_EQ(curve_point_insert(c, 2.0f, 1.0f), 4);
  EXPECT_EQ(curve_point_add(c, -1.0f, 0.0f), 5);    // appended whatever its x
  EXPECT_EQ(curve_point_count(c), 6);
  curve_point_remove(c, 5);
  curve_point_remove(c, 4);
  curve_evaluate(c, 0.25f);
  EXPECT_NE(c->coeff, nullptr);
  curve_point_remove(c, 2);
  EXPECT_EQ(c->coeff, nullptr);
  EXPECT_EQ(curve_point_count(c), 3);
  EXPECT_FLOAT_EQ(curve_evaluate(c, 0.5f), 0.9f);
  curve_free(c);
}

TEST(Curve, NaturalSplineInterpolatesWithStraightEnds) {
  curve_s* c = makeCurve(curve_type_natural, {{0, 0}, {0.25f, 0.5f}, {0.5f, 0.6f}, {1, 0.7f}});
  EXPECT_NEAR(curve_evaluate(c, 0.25f), 0.5f, 1e-6);
  EXPECT_NEAR(curve_evaluate(c, 0.5f), 0.6f, 1e-6);
  ASSERT_EQ(static_cast<int>(br_arr_len(c->coeff)), 3);
  EXPECT_EQ(c->coeff[0].c, 0.0f);  // zero second derivative at the start
  curve_free(c);
}

// ---- input sets ----

// A set whose only curve is the identity line on one input: evaluating shows
// the normalised raw value.
float normalised(int input, float raw, void (*setup)(br_input_set_s*) = nullptr) {
  br_input_set_s* is = br_input_set_new();
  if (setup) setup(is);
  is->curves[input] = makeCurve(curve_type_natural, {{0, 0}, {1, 1}});
  float raws[br_inputs] = {};
  raws[input] = raw;
  float v = br_input_set_evaluate(is, raws);
  br_input_set_free(is);
  return v;
}

TEST(InputSet, NormalisesEachInput) {
  const float pi = std::numbers::pi_v<float>;
  EXPECT_FLOAT_EQ(normalised(br_input_angle, 0.0f), 0.5f);
  EXPECT_FLOAT_EQ(normalised(br_input_angle, pi), 1.0f);
  EXPECT_FLOAT_EQ(normalised(br_input_angle, -pi / 2), 0.25f);
  EXPECT_FLOAT_EQ(normalised(br_input_distance, 450.0f), 1.0f);
  EXPECT_FLOAT_EQ(normalised(br_input_distance, 450.0f,
                             [](br_input_set_s* is) { is->params[br_input_distance].dist.dist_repeat = true; }),
                  0.25f);
  EXPECT_FLOAT_EQ(normalised(br_input_distance_inv, 50.0f), 0.0f);  // no length: 0
  EXPECT_FLOAT_EQ(normalised(br_input_fade, 25.0f), 0.25f);
  EXPECT_FLOAT_EQ(normalised(br_input_speed, 50.0f), 0.5f);
  EXPECT_FLOAT_EQ(normalised(br_input_time, 0.5f), 0.25f);
  EXPECT_FLOAT_EQ(normalised(br_input_time_inv, 0.5f), 0.5f);  // no maximum: raw
  EXPECT_FLOAT_EQ(normalised(br_input_pressure, 1.7f), 1.0f);
  EXPECT_FLOAT_EQ(normalised(br_input_pressure, -0.5f), 0.0f);
  EXPECT_FLOAT_EQ(normalised(br_input_tilt_y, NAN), 0.0f);
}

TEST(InputSet, ProductOfCurvesMappedIntoMinMax) {
  br_input_set_s* is = br_input_set_new();
  float raws[br_inputs] = {};
  EXPECT_EQ(br_input_set_evaluate(is, raws), 1.0f);  // no curves: max
  is->min = 0.2f;
  is->max = 0.6f;
  is->curves[br_input_pressure] = makeCurve(curve_type_natural, {{0, 0}, {1, 1}});
  is->curves[br_input_random] = makeCurve(curve_type_natural, {{0, 1}, {1, 0}});
  raws[br_input_pressure] = 0.5f;
  raws[br_input_random] = 0.5f;
  EXPECT_FLOAT_EQ(br_input_set_evaluate(is, raws), 0.2f + 0.4f * 0.25f);
  br_input_set_reset(is);
  EXPECT_EQ(is->curves[br_input_pressure], nullptr);
  EXPECT_EQ(is->params[br_input_distance].dist.dist_length, 200.0f);
  EXPECT_EQ(is->params[br_input_fade].fade.fade_steps, 100);
  EXPECT_EQ(is->params[br_input_speed].speed.speed_max, 100.0f);
  EXPECT_EQ(is->params[br_input_time].time.time_max, 2.0f);
  EXPECT_EQ(is->params[br_input_time_inv].time.time_max, 0.0f);
  br_input_set_free(is);
}

TEST(InputSet, Names) {
  EXPECT_STREQ(br_input_name(br_input_tilt_x), "tilt_x");
  EXPECT_STREQ(br_input_display_name(br_input_tilt_x), "Azimuth");
  EXPECT_STREQ(br_input_display_name(br_input_time_inv), "Inv Time");
  EXPECT_EQ(br_input_from_name("distance_inv"), br_input_distance_inv);
  EXPECT_EQ(br_input_from_name("Pressure"), br_inputs);
  EXPECT_STREQ(br_curve_target_key(br_curve_target_pattern), "pattern");
  EXPECT_STREQ(br_curve_target_key(br_curve_target_carry), "carry");
}

TEST(InputSetDeathTest, BadParametersStop) {
  br_input_param_s p{};
  curve_s* c = makeCurve(curve_type_natural, {{0, 0}, {1, 1}});
  EXPECT_DEATH(br_input_curve_evaluate(br_input_speed, &p, c, 1.0f), "p->speed_max > 0");
  EXPECT_DEATH(br_input_curve_evaluate(br_input_fade, &p, c, 1.0f), "p->fade_steps > 0");
  EXPECT_DEATH(br_input_name(11), "input < br_inputs");
  curve_free(c);
}

}  // namespace
