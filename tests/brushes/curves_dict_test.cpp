#include <gtest/gtest.h>

#include <string>

#include "brushes/br_inputs_dict.h"
#include "platform/base/im_log.h"
#include "platform/foundation/ns_json.h"

namespace {

NSAny json(std::string_view text) {
  NSAny v = NSJSONSerialization::JSONObjectWithString(text);
  EXPECT_FALSE(v.isNil()) << text;
  return v;
}

curve_s* curve(int type, std::initializer_list<curve_point_s> pts) {
  curve_s* c = curve_new();
  c->type = type;
  for (auto p : pts) curve_point_add(c, p.x, p.y);
  return c;
}

struct Sets {
  br_input_set_s* sets[br_curve_targets] = {};
  ~Sets() {
    for (auto* s : sets) br_input_set_free(s);
  }
};

TEST(StoredCurves, WriteReadWriteKeepsEverything) {
  Sets a;
  br_input_set_s* size = a.sets[br_curve_target_size] = br_input_set_new();
  size->min = 0.25f;
  size->max = 2.0f;
  size->curves[br_input_pressure] = curve(curve_type_natural, {{0, 0.1f}, {0.4f, 0.7f}, {1, 1}});
  size->curves[br_input_distance] = curve(curve_type_catmull, {{0, 1}, {1, 0}});
  size->params[br_input_distance].dist = {150.0f, true};
  size->curves[br_input_fade] = curve(curve_type_step, {{0, 0}, {0.5f, 1}, {1, 0.5f}});
  size->params[br_input_fade].fade = {30, true};
  br_input_set_s* flow = a.sets[br_curve_target_flow] = br_input_set_new();
  flow->curves[br_input_speed] = curve(curve_type_linear, {{0, 1}, {1, 0.2f}});
  flow->params[br_input_speed].speed.speed_max = 250.0f;
  flow->curves[br_input_time] = curve(curve_type_natural, {{0, 0}, {1, 1}});
  flow->params[br_input_time].time.time_max = 3.5f;

  NSAny stored = br_input_sets_write(a.sets);
  ASSERT_TRUE(stored.isDictionary());
  EXPECT_EQ(stored.allKeys(), (std::vector<std::string>{"flow", "size"}));
  NSAny flowInputs = stored["flow"]["inputs"];
  ASSERT_EQ(flowInputs.count(), 2u);  // in input order
  EXPECT_EQ(flowInputs[0]["type"].string(), "speed");
  EXPECT_EQ(flowInputs[1]["type"].string(), "time");
  EXPECT_EQ(stored["size"]["inputs"][0]["type"].string(), "distance");
  EXPECT_EQ(stored["size"]["inputs"][0]["curve"]["type"].string(), "catmull");
  EXPECT_EQ(stored["size"]["inputs"][0]["distLength"].floatValue(), 150.0f);

  // Through JSON text and back, as the settings files keep it.
  std::string text = NSJSONSerialization::stringWithJSONObject(NSAny::dictionary({{"curves", stored}}));
  Sets b;
  br_input_sets_read(json(text)["curves"], b.sets);
  EXPECT_TRUE(br_input_sets_write(b.sets) == stored);
  for (int t : {br_curve_target_scatter, br_curve_target_carry}) EXPECT_EQ(b.sets[t], nullptr);

  br_input_set_s* s = b.sets[br_curve_target_size];
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->min, 0.25f);
  EXPECT_EQ(s->max, 2.0f);
  EXPECT_EQ(s->params[br_input_distance].dist.dist_length, 150.0f);
  EXPECT_TRUE(s->params[br_input_distance].dist.dist_repeat);
  EXPECT_EQ(s->params[br_input_fade].fade.fade_steps, 30);
  EXPECT_EQ(b.sets[br_curve_target_flow]->params[br_input_speed].speed.speed_max, 250.0f);
  EXPECT_EQ(b.sets[br_curve_target_flow]->params[br_input_time].time.time_max, 3.5f);
  float raws[br_inputs] = {0.3f, 420.0f, 0, 47.0f, 0.6f, 0.1f, 90.0f, 0.5f, 0.2f, 1.2f, 0};
  for (int t : {br_curve_target_size, br_curve_target_flow})
    EXPECT_EQ(br_input_set_evaluate(b.sets[t], raws), br_input_set_evaluate(a.sets[t], raws));

  Sets none;
  EXPECT_TRUE(br_input_sets_write(none.sets).isNull());

  // A curve without points is stored as NSNull and reads back as no curve.
  br_input_set_s* empty = br_input_set_new();
  empty->curves[br_input_tilt_y] = curve_new();
  NSAny e = br_input_set_write(empty);
  EXPECT_TRUE(e["inputs"][0]["curve"].isNull());
  br_input_set_free(empty);
  empty = br_input_set_read(e);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->curves[br_input_tilt_y], nullptr);
  br_input_set_free(empty);
  br_input_sets_read(NSAny::null(), b.sets);  // frees what was there (ASan checks)
  for (auto* set : b.sets) EXPECT_EQ(set, nullptr);
}

TEST(StoredCurves, MissingKeysTakeTheirDefaults) {
  br_input_set_s* s = br_input_set_read(json(R"({"inputs": [
      {"type": "distance", "curve": {"x": [0, 1], "y": [0, 1]}, "distRepeat": 2},
      {"type": "fade", "curve": {"x": [0, 1], "y": [0, 1], "type": "bogus"}, "fadeSteps": 12.9},
      {"type": "speed", "curve": {"x": [0, 1], "y": [0, 1]}},
      {"type": "time", "curve": null},
      {"type": "time_inv", "curve": {"x": [], "y": []}, "timeMax": 5},
      {"type": "distance_inv", "curve": {"x": [0, 0.5, 1], "y": [1, 0.5, 0], "type": "natural"}}]})"));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->min, 0.0f);
  EXPECT_EQ(s->max, 1.0f);
  EXPECT_EQ(s->params[br_input_distance].dist.dist_length, 200.0f);
  EXPECT_TRUE(s->params[br_input_distance].dist.dist_repeat);
  EXPECT_EQ(s->params[br_input_fade].fade.fade_steps, 12);
  EXPECT_EQ(s->curves[br_input_fade]->type, curve_type_catmull);  // unknown type name
  EXPECT_EQ(s->curves[br_input_distance]->type, curve_type_catmull);  // missing type name
  EXPECT_EQ(s->params[br_input_speed].speed.speed_max, 100.0f);
  EXPECT_EQ(s->curves[br_input_time], nullptr);
  EXPECT_EQ(s->params[br_input_time].time.time_max, 2.0f);
  // Inputs 2 and 10 have no stored parameters: they stay 0.
  EXPECT_EQ(s->params[br_input_time_inv].time.time_max, 0.0f);
  EXPECT_EQ(s->params[br_input_distance_inv].dist.dist_length, 0.0f);
  EXPECT_EQ(curve_point_count(s->curves[br_input_time_inv]), 0);
  br_input_set_free(s);
  EXPECT_EQ(br_input_set_read(NSAny::null()), nullptr);
  EXPECT_EQ(br_input_set_read(NSAny()), nullptr);
}

TEST(StoredCurves, MalformedDataLoadsAsNoDynamicsWithALogLine) {
  const char* cases[] = {
      R"({"inputs": [{"type": "wobble", "curve": {"x": [0, 1], "y": [0, 1]}}]})",
      R"({"inputs": [{"curve": {"x": [0, 1], "y": [0, 1]}}]})",
      R"({"inputs": [{"type": 4, "curve": {"x": [0, 1], "y": [0, 1]}}]})",
      R"({"inputs": [{"type": "pressure", "curve": {"x": [0, 0.5, 1], "y": [0, 1]}}]})",
      R"({"inputs": [{"type": "pressure", "curve": {"x": [0, "a"], "y": [0, 1]}}]})",
      R"({"inputs": [{"type": "pressure", "curve": {"x": 3, "y": [0, 1]}}]})",
      R"({"inputs": [{"type": "pressure", "curve": [0, 1]}]})",
      R"({"inputs": [{"type": "pressure", "curve": {"x": [0, 1e300], "y": [0, 1]}}]})",
      R"({"inputs": [{"type": "speed", "curve": {"x": [0, 1], "y": [0, 1]}, "speedMax": 0}]})",
      R"({"inputs": [{"type": "speed", "curve": {"x": [0, 1], "y": [0, 1]}, "speedMax": -3}]})",
      R"({"inputs": [{"type": "fade", "curve": {"x": [0, 1], "y": [0, 1]}, "fadeSteps": 0.5}]})",
      R"({"inputs": [{"type": "fade", "curve": {"x": [0, 1], "y": [0, 1]}, "fadeSteps": 1e12}]})",
      R"({"inputs": [{"type": "distance", "curve": {"x": [0, 1], "y": [0, 1]}, "distLength": "far"}]})",
      R"({"inputs": [7]})",
      R"({"inputs": {"type": "pressure"}})",
      R"({"inputs": [], "min": "low"})",
      R"({"inputs": [], "max": 1e39})",
      R"([1, 2])",
  };
  for (const char* text : cases) {
    ImLogCapture log;
    NSAny value = NSJSONSerialization::JSONObjectWithString(text);
    ASSERT_FALSE(value.isNil()) << text;
    EXPECT_EQ(br_input_set_read(value), nullptr) << text;
    EXPECT_TRUE(log.contains("Ignoring stored")) << text;
  }
}

TEST(StoredCurves, OneBadTargetLeavesTheOthers) {
  ImLogCapture log;
  Sets s;
  br_input_sets_read(json(R"({
      "size": {"inputs": [{"type": "pressure", "curve": {"x": [0, 1], "y": [0.2, 0.8]}}]},
      "flow": {"inputs": [{"type": "speed", "curve": {"x": [0, 1], "y": [0, 1]}, "speedMax": 0}]},
      "scatter": null})"),
                     s.sets);
  ASSERT_NE(s.sets[br_curve_target_size], nullptr);
  EXPECT_EQ(s.sets[br_curve_target_flow], nullptr);
  EXPECT_EQ(s.sets[br_curve_target_scatter], nullptr);
  EXPECT_EQ(log.lines().size(), 1u);
  float raws[br_inputs] = {};
  raws[br_input_pressure] = 0.5f;
  EXPECT_FLOAT_EQ(br_input_set_evaluate(s.sets[br_curve_target_size], raws), 0.5f);

  br_input_sets_read(NSAny::array({1}), s.sets);
  for (auto* set : s.sets) EXPECT_EQ(set, nullptr);
  EXPECT_TRUE(log.contains("curves is not a dictionary"));
}

}  // namespace
