// Pen dynamics: the ramp and taper curves and the input sets built from them.
#include <gtest/gtest.h>

#include "brushes/pens/pen_inputs.h"

namespace {

float evaluate(br_input_set_s* is, int input, float raw) {
  float values[br_inputs] = {};
  values[input] = raw;
  return br_input_set_evaluate(is, values);
}

TEST(PenInputSet, ConfigureBuildsPressureSpeedAndTapers) {
  br_input_set_s* is = br_input_set_new();
  is->min = 0.25f;
  is->max = 0.75f;
  struct Case {
    bool timeBased;
    float pressure, speed, taper, start, end;
    int input;
    float raw, expected;
  };
  const Case cases[] = {
      {false, 0.5f, 0, 0, 0, 0, br_input_pressure, 0, 0.25f + 0.5f * 0.5f},
      {false, 0.5f, 0, 0, 0, 0, br_input_pressure, 1, 0.75f},
      {false, -0.5f, 0, 0, 0, 0, br_input_pressure, 1, 0.25f + 0.5f * 0.5f},
      {false, 0, 0.4f, 0, 0, 0, br_input_speed, 0.5f, 0.25f + 0.5f * 0.8f},
      // A distance taper reaches 1 after start × 512 units.
      {false, 0, 0, 1, 0.5f, 0, br_input_distance, 128, 0.25f + 0.5f * 0.5f},
      {false, 0, 0, 1, 0, 0.5f, br_input_distance_inv, 256, 0.75f},
      // In time the start is seconds.
      {true, 0, 0, 0.8f, 2, 0, br_input_time, 1, 0.25f + 0.5f * 0.6f},
      {true, 0, 0, 0.8f, 0, 2, br_input_time_inv, 0, 0.25f + 0.5f * 0.2f},
  };
  for (const Case& c : cases) {
    pen_input_set_configure(is, c.timeBased, c.pressure, c.speed, c.taper, c.start, c.end);
    EXPECT_FLOAT_EQ(is->min, 0.25f);
    EXPECT_FLOAT_EQ(is->max, 0.75f);
    EXPECT_NEAR(evaluate(is, c.input, c.raw), c.expected, 1e-4) << c.input << " at " << c.raw;
    int curves = 0;
    for (curve_s* curve : is->curves) curves += curve != nullptr;
    EXPECT_EQ(curves, 1);
  }
  // Nothing asked: no input takes part.
  pen_input_set_configure(is, true, 0, 0, 0.5f, 0, 0);
  for (curve_s* curve : is->curves) EXPECT_EQ(curve, nullptr);
  br_input_set_free(is);
}

TEST(PenInputSet, PressureCurveAndItsLimits) {
  br_input_set_s* is = br_input_set_new();
  is->min = 0.5f;
  pen_input_set_pressure(is, 0.5f);
  EXPECT_FLOAT_EQ(is->min, 0);  // reset to 0..1
  EXPECT_NEAR(evaluate(is, br_input_pressure, 0), 0.5f, 1e-4);
  EXPECT_NEAR(evaluate(is, br_input_pressure, 1), 1, 1e-4);
  // A negative amount: the three-point curve is cut to 0..1, every pressure gives 1.
  pen_input_set_pressure(is, -0.5f);
  for (float p : {0.0f, 0.3f, 1.0f}) EXPECT_NEAR(evaluate(is, br_input_pressure, p), 1, 1e-4) << p;
  pen_input_set_pressure(is, 0);
  EXPECT_EQ(is->curves[br_input_pressure], nullptr);
  br_input_set_free(is);
}

}  // namespace
