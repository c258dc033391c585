// The pen tool: algorithm table, presets, forwarding, the smoothed replay,
// IMTarget and the input-set helpers.
#include <cmath>
#include <typeinfo>

#include "brushes/br_inputs.h"
#include "brushes/pens/BrushPen.h"
#include "brushes/pens/IMTarget.h"
#include "brushes/pens/Pen.h"
#include "brushes/pens/PenBasic.h"
#include "brushes/pens/PenCalligraphy.h"
#include "brushes/pens/PenDotted.h"
#include "brushes/pens/Pen3D.h"
#include "brushes/pens/PenMagnetic.h"
#include "brushes/pens/PenThicker.h"
#include "brushes/pens/pen_inputs.h"
#include "brushes/pens/pen_table.h"
#include "brushes/settings/BrushPenSettings.h"
#include "tests/brushes/tools/tool_fixture.h"

namespace {

// Names and numbers have different fallbacks: an unknown or empty name looks up as 11, while an
// unknown number creates the plain line pen, the same class as number 1.
TEST(PenTable, NamesAndNumbers) {
  EXPECT_STREQ(pen_algorithm_names[0], "basic");
  EXPECT_STREQ(pen_algorithm_names[1], "basic-old");
  EXPECT_STREQ(pen_algorithm_names[27], "wobbler");
  EXPECT_EQ(pen_algorithm_from_name("dotted"), 4);
  EXPECT_EQ(pen_algorithm_from_name("3D"), 14);
  EXPECT_EQ(pen_algorithm_from_name("no such pen"), 11);
  EXPECT_EQ(pen_algorithm_from_name(""), 11);
  // The round trip holds only while every name in the table is distinct; a repeated name would
  // look up as a single index and fail for the other.
  for (int64_t i = 0; i < PenAlgorithmCount; ++i) EXPECT_EQ(pen_algorithm_from_name(pen_algorithm_names[i]), i);
  // 1 and anything outside 0..27 give the plain line pen.
  for (int64_t n : {int64_t(1), int64_t(28), int64_t(-1), int64_t(1000)}) {
    auto pen = pen_create(n);
    EXPECT_NE(dynamic_cast<PenBasic*>(pen.get()), nullptr) << n;
  }
  EXPECT_NE(dynamic_cast<PenDotted*>(pen_create(4).get()), nullptr);
  EXPECT_NE(dynamic_cast<PenCalligraphy*>(pen_create(2).get()), nullptr);
  EXPECT_NE(dynamic_cast<PenThinner*>(pen_create(12).get()), nullptr);
  EXPECT_NE(dynamic_cast<Pen3D*>(pen_create(14).get()), nullptr);
  EXPECT_NE(dynamic_cast<PenScaffold*>(pen_create(20).get()), nullptr);
  // Every other number has a pen of its own.
  for (int64_t i = 0; i < PenAlgorithmCount; ++i) {
    // Guards the creation switch as well as the classes: a number left to the plain-pen fallback
    // would give a PenBasic and fail here.
    if (i != PenAlgorithmBasic) {
      EXPECT_EQ(dynamic_cast<PenBasic*>(pen_create(i).get()), nullptr) << i;
    }
  }
}

class PenToolTest : public tools_test::CanvasTest {
 protected:
  // The base fixture runs first because it makes the stroke parameters handed to the tool below.
  void SetUp() override {
    CanvasTest::SetUp();
    tool = BrushPen::create();
    tool->setStrokeParams(params);
  }
  std::shared_ptr<BrushPen> tool;
};

TEST_F(PenToolTest, PresetsChooseAndResetPens) {
  EXPECT_EQ(tool->penAlgorithm(), 0);
  tool->settings()->loadSettingsFromDictionary(NSAny::dictionary({{"algorithm", "dotted"}, {"spacing", 3.0f}, {"size", 20.0f}}));
  ASSERT_NE(dynamic_cast<PenDotted*>(tool->pen().get()), nullptr);
  EXPECT_EQ(tool->penAlgorithm(), 4);
  EXPECT_EQ(tool->settings()->params()->values()["spacing"].floatValue(), 3.0f);
  EXPECT_EQ(tool->settings()->size(), 20.0f);
  EXPECT_EQ(tool->getTouchPreviewRadius(), 10.0f);
  // A key the pen does not hold is ignored.
  EXPECT_TRUE(tool->settings()->params()->values()["nonsense"].isNil());
  // The same algorithm again keeps a dotted pen's values the preset lacks.
  auto before = tool->pen();
  tool->settings()->loadSettingsFromDictionary(NSAny::dictionary({{"algorithm", "dotted"}, {"jitterSize", 0.5f}}));
  // Compares the pen pointers, not just the values: a preset of the same algorithm must reuse the
  // pen object instead of making another.
  EXPECT_EQ(tool->pen(), before);
  EXPECT_EQ(tool->pen()->getValues()["spacing"].floatValue(), 3.0f);
  // An unknown name gives algorithm 11, the thicker pen.
  tool->settings()->loadSettingsFromDictionary(NSAny::dictionary({{"algorithm", "unheard-of"}}));
  EXPECT_EQ(tool->settings()->pen(), 11);
  EXPECT_NE(dynamic_cast<PenThicker*>(tool->pen().get()), nullptr);
  // The panel's edits reach the pen's live values and the pen.
  tool->settings()->loadSettingsFromDictionary(NSAny::dictionary({{"algorithm", "basic-old"}}));
  // A single edit through the panel's parameters has three effects checked below: the pen's own
  // value changes, the settings count as modified, and the saved dictionary carries the new value.
  tool->settings()->params()->setValue(NSAny(5.0f), "simplify");
  EXPECT_EQ(tool->pen()->getValues()["simplify"].floatValue(), 5.0f);
  EXPECT_TRUE(tool->settings()->modified());
  NSAny saved = NSAny::dictionary();
  tool->settings()->saveSettingsToDictionary(saved);
  // The algorithm is saved by name, the form in which presets are loaded, not by its number.
  EXPECT_EQ(saved["algorithm"].string(), "basic-old");
  EXPECT_EQ(saved["simplify"].floatValue(), 5.0f);
}

TEST_F(PenToolTest, SameAlgorithmPresetResetsInkValues) {
  tool->settings()->loadSettingsFromDictionary(NSAny::dictionary({{"algorithm", "basic"}, {"hardness", 0.3f}}));
  auto pen = tool->pen();
  EXPECT_EQ(pen->getValues()["hardness"].floatValue(), 0.3f);
  // Spacing is changed by an edit and hardness by the first preset, so the checks below show that
  // the reset undoes both sources: 2 goes back to 0.15 and 0.3 to 0.9.
  tool->settings()->params()->setValue(NSAny(2.0f), "spacing");
  // The ink pen goes back to its defaults before the new preset's values.
  tool->settings()->loadSettingsFromDictionary(NSAny::dictionary({{"algorithm", "basic"}, {"flow", 0.5f}}));
  EXPECT_EQ(tool->pen(), pen);
  EXPECT_EQ(pen->getValues()["spacing"].floatValue(), 0.15f);
  EXPECT_EQ(pen->getValues()["hardness"].floatValue(), 0.9f);
  EXPECT_EQ(pen->getValues()["flow"].floatValue(), 0.5f);
}

TEST_F(PenToolTest, SizeLimitsFromValues) {
  tool->settings()->loadSettingsFromDictionary(NSAny::dictionary({{"algorithm", "basic-old"}, {"size", 40.0f}}));
  // The limits are written through the handle that values() returns, with no call to store them
  // back, so this test depends on it sharing the pen's dictionary.
  NSAny values = tool->settings()->params()->values();
  values.setObject(0.1f, "limitSizeMin");
  values.setObject(0.25f, "limitSizeMax");
  tool->settings()->clampMaxSize();
  // Both limits are the stored fraction times 128: 0.1 gives 12.8 and 0.25 gives 32. The size of
  // 40 lies above the new maximum, so clamping also pulls it down to 32.
  EXPECT_FLOAT_EQ(tool->settings()->sizeMin(), 12.8f);
  EXPECT_FLOAT_EQ(tool->settings()->sizeMax(), 32.0f);
  EXPECT_FLOAT_EQ(tool->settings()->size(), 32.0f);
}

// Feeds points straight to the tool as the canvas feeds an old-style pen.
void draw(BrushPen& tool, const std::vector<CGPoint>& pts, float dt = 0.01f) {
  // Needs at least one point, as the first goes to strokeBegin and only the rest become moves.
  // Pressure is sent ahead of the point it belongs to.
  tool.touchBegan();
  tool.strokePressure(1, 0);
  tool.strokeBegin(pts[0], 0);
  for (size_t i = 1; i < pts.size(); ++i) {
    tool.strokePressure(1, 100);
    tool.strokeMove(pts[i], i * dt);
  }
  // The end comes one time step after the last move: three points at 0.01 move at 0.01 and 0.02
  // and end at 0.03. The distance of 0 marks the live end, which the replay test tells apart from
  // the replay's planned length.
  tool.strokeWillEndAtTime(pts.size() * dt, 0);
  tool.strokeEnd();
}

// Records every point the pen receives.
class RecordingPen : public Pen {
 public:
  void strokeBegin(CGPoint p, double t) override {
    Pen::strokeBegin(p, t);
    begins.push_back(p);
    // Smoothing is set again at each begin, so a test can change the field between strokes and the
    // next stroke takes it up.
    setSmoothing(smooth);
  }
  void strokeMove(CGPoint p, double t) override {
    Pen::strokeMove(p, t);
    moves.push_back(p);
  }
  void strokeWillEndAtTime(double, float d) override { willEnd.push_back(d); }
  void strokeEnd() override { ++ends; }
  std::vector<CGPoint> begins, moves;
  std::vector<float> willEnd;
  int ends = 0;
  float smooth = 2;
};

// A pen tool drawing with a given pen.
class TestPenTool : public BrushPen {
 public:
  static std::shared_ptr<TestPenTool> make(std::shared_ptr<Pen> pen) {
    std::shared_ptr<TestPenTool> t(new TestPenTool());
    t->init();
    t->setPen(std::move(pen));
    return t;
  }
};

class ReplayTest : public PenToolTest {
 protected:
  void SetUp() override {
    PenToolTest::SetUp();
    pen = std::make_shared<RecordingPen>();
    tool = TestPenTool::make(pen);
    // The base set-up gave the parameters to the tool that was just replaced, so the new one needs
    // them too.
    tool->setStrokeParams(params);
  }
  std::shared_ptr<RecordingPen> pen;
};

TEST_F(ReplayTest, ReplayStartsAtTheFirstPointAndEndsAStepShort) {
  std::vector<CGPoint> pts;
  // The points run from x = 20 to 220 along nearly one sine wave. The straight span alone is 200,
  // so the fitted length checked below must exceed that.
  for (int i = 0; i <= 40; ++i) pts.push_back(CGPointMake(20 + 5 * i, 100 + 30 * std::sin(i * 0.15)));
  draw(*tool, pts);
  ASSERT_EQ(pen->begins.size(), 2u);  // the live stroke and the replay
  EXPECT_EQ(pen->ends, 2);
  EXPECT_DOUBLE_EQ(pen->begins[1].x, pts[0].x);
  EXPECT_DOUBLE_EQ(pen->begins[1].y, pts[0].y);
  // willEnd: the live end (0) and, right after the replay's begin, the
  // whole fitted length.
  ASSERT_EQ(pen->willEnd.size(), 2u);
  EXPECT_GT(pen->willEnd[1], 200.0f);
  const CGPoint last = pen->moves.back();
  // The replay's last move falls short of the last input point by a fraction of a unit up to about
  // one and a half, so nothing may rely on the pen receiving the exact end point.
  const double gap = std::hypot(last.x - pts.back().x, last.y - pts.back().y);
  EXPECT_GT(gap, 0.3);
  EXPECT_LT(gap, 1.5);
  // Steps of about one unit.
  const size_t replayed = pen->moves.size() - (pts.size() - 1);
  EXPECT_NEAR(double(replayed), pen->willEnd[1], 3);
}

// The begin counts accumulate over the three strokes: each adds one for its live pass, and a
// replay would add a second.
TEST_F(ReplayTest, NoReplayForTinyStrokesShapesOrNoSmoothing) {
  draw(*tool, {CGPointMake(50, 50), CGPointMake(50.5, 50.2), CGPointMake(50.2, 50.9)});
  EXPECT_EQ(pen->begins.size(), 1u);
  params->setShapeMode(3);
  draw(*tool, {CGPointMake(50, 50), CGPointMake(150, 50), CGPointMake(150, 150)});
  EXPECT_EQ(pen->begins.size(), 2u);
  // Shape mode is switched off again so that only the zero smoothing can hold back the replay of
  // the last stroke.
  params->setShapeMode(0);
  pen->smooth = 0;
  draw(*tool, {CGPointMake(50, 50), CGPointMake(150, 50), CGPointMake(150, 150)});
  EXPECT_EQ(pen->begins.size(), 3u);
}

TEST(IMTarget, RatesQueueAndRamp) {
  IMTarget t;
  t.setValue(0.25f, 1, 0);
  t.update(0.001f);
  EXPECT_EQ(t.value(), 1.0f);  // rate 0 jumps
  // The third argument is the distance that a change of 1 would take, so 36 units add 36 / 72 =
  // 0.5 to 0.25, giving 0.75.
  t.setValue(0.25f, 1, 72);
  t.update(36);
  EXPECT_NEAR(t.value(), 0.75f, 1e-6);
  t.update(1000);
  EXPECT_EQ(t.value(), 1.0f);  // never passes the target
  // Queued with after 0: effective at the next update, the change taking
  // 30 units.
  t.queueTarget(0.5f, 30, 0);
  t.update(15);
  EXPECT_NEAR(t.value(), 0.75f, 1e-5);
  t.update(15);
  EXPECT_NEAR(t.value(), 0.5f, 1e-5);
  // The ramp shapes the value as it is read, with no update needed: the level stays at 0.5 and
  // reads as sin(0.5 · π / 4), about 0.383.
  t.setRamp(1);
  EXPECT_NEAR(t.value(), std::sin(0.5f * M_PI / 4), 1e-6);
}

TEST(PenInputs, CurvesAndConfiguration) {
  br_input_set_s* set = br_input_set_new();
  // Mode 0 measures the tapers by distance, in multiples of 512: 0.25 gives 128 for the start and
  // 0.5 gives 256 for the end. The amount of 0.8 lets the start curve fall to 1 − 0.8 = 0.2, and
  // the time curves stay unset.
  pen_input_set_configure(set, 0, 0.5f, -0.5f, 0.8f, 0.25f, 0.5f);
  ASSERT_NE(set->curves[br_input_pressure], nullptr);
  EXPECT_NEAR(curve_evaluate(set->curves[br_input_pressure], 0), 0.5f, 1e-6);
  EXPECT_NEAR(curve_evaluate(set->curves[br_input_speed], 1), 0.5f, 1e-6);
  EXPECT_EQ(set->params[br_input_speed].speed.speed_max, 1.0f);
  EXPECT_EQ(set->params[br_input_distance].dist.dist_length, 128.0f);
  EXPECT_EQ(set->params[br_input_distance_inv].dist.dist_length, 256.0f);
  EXPECT_NEAR(curve_evaluate(set->curves[br_input_distance], 0), 0.2f, 1e-6);
  EXPECT_EQ(set->curves[br_input_time], nullptr);
  // The same set is configured again to show that old curves are removed: a pressure amount of 0
  // clears the earlier curve. Mode 1 takes the start length of 2 directly as a time, and an end
  // length of 0 leaves no end curve.
  pen_input_set_configure(set, 1, 0, 0, 0.8f, 2, 0);
  EXPECT_EQ(set->curves[br_input_pressure], nullptr);
  EXPECT_EQ(set->params[br_input_time].time.time_max, 2.0f);
  EXPECT_EQ(set->curves[br_input_time_inv], nullptr);
  // A negative pressure amount: the three-point curve is limited to 0..1,
  // so every pressure gives 1.
  pen_input_set_pressure(set, -0.5f);
  for (float p : {0.0f, 0.5f, 1.0f}) EXPECT_NEAR(curve_evaluate(set->curves[br_input_pressure], p), 1.0f, 1e-5);
  br_input_set_free(set);
}

}  // namespace
