// Stroke points from recorded touches: pressure through the force, the
// pencil's altitude, the device's pencil generation and the sensitivity
// curve; flags; tilt and azimuth (the view's rotation for anything but a
// pencil); and the order in which one move's samples reach a stroke.
#include <cmath>

#include "platform/foundation/im_device.h"
#include "tests/app/stylus_fixture.h"
#include "util/device.h"

namespace {

void runOn(const char* model) {
  ImDeviceProfile p = im_device_default_profile();
  p.model = model;
  p.idiom = ImDeviceIdiom::Pad;
  im_device_set_profile(p);
  device_reset();
}

class StylusPointsTest : public StylusAdapterTest {
 protected:
  void TearDown() override {
    im_device_reset_profile();
    device_reset();
    StylusAdapterTest::TearDown();
  }
};

TEST_F(StylusPointsTest, PointsFromRecordedTouches) {
  // A pencil's own azimuth (0.5 rad) in the view's space, unrotated and
  // on a view turned by 1 rad (where the view's rotation would give 0.909).
  const float kPencilAzimuth = 0.5f / float(M_PI) * 0.5f + 0.5f;
  const float kPencilAzimuthTurned = -0.5f / float(M_PI) * 0.5f + 0.5f;
  const struct {
    const char* name;
    const char* touch;  // one began touch at (40, 50)
    int64_t state;
    const char* model;  // "iPad7,5" takes only the first pencil generation
    float sensitivity;
    bool forceTouch;
    double rotation;
    float pressure;
    uint32_t flags;
    float tiltX;  // < 0: only checked to lie in [0.5, 1)
    uint32_t index;
  } kCases[] = {
      {"finger, no force", "", 0, "iPad7,5", 100, false, 0, 1.0f, 0, 0.75f, 0},
      {"finger, no force, rotated", "", 0, "iPad7,5", 100, false, 2.5, 1.0f, 0, -1, 0},
      {"finger with force, nothing active", "force=0.4 maxforce=6.67", 0, "iPad7,5", 100, false, 0, 1.0f,
       BR_CP_FORCE, 0.75f, 0},
      {"finger with force, force touch on", "force=0.4 maxforce=6.67", 0, "iPad7,5", 100, true, 0, 0.4f, BR_CP_FORCE,
       0.75f, 0},
      {"pencil at pi/6", "type=pencil force=1 maxforce=4.17 altitude=0.5235988 azimuth=0.5", 3, "iPad7,5", 100,
       false, 0, 2.0f, BR_CP_FORCE | BR_CP_STYLUS | BR_CP_PENCIL, kPencilAzimuth, 0},
      {"pencil at pi/6, second generation", "type=pencil force=1 maxforce=4.17 altitude=0.5235988 azimuth=0.5", 3,
       "iPad13,8", 100, false, 1.0, 3.0f, BR_CP_FORCE | BR_CP_STYLUS | BR_CP_PENCIL, kPencilAzimuthTurned, 0},
      {"pencil lying flat", "type=pencil force=1 maxforce=4.17 altitude=0", 3, "iPad7,5", 100, false, 0,
       1 / std::sin(0.05f), BR_CP_FORCE | BR_CP_STYLUS | BR_CP_PENCIL, 0.5f, 0},
      {"estimated values", "expect=15 index=7", 0, "iPad7,5", 100, false, 0, 1.0f,
       BR_CP_EST_FORCE | BR_CP_EST_ANGLES | BR_CP_EST_LOCATION, 0.75f, 7},
      {"sensitivity 200 %", "force=0.0625 maxforce=6.67", 0, "iPad7,5", 200, true, 0, 0.5f, BR_CP_FORCE, 0.75f, 0},
      {"sensitivity 0 %", "force=0.5 maxforce=6.67", 0, "iPad7,5", 0, true, 0, 0.0625f, BR_CP_FORCE, 0.75f, 0},
      {"pressure stylus active", "", IMStylusStatePogo, "iPad7,5", 100, false, 0, 0.0f, BR_CP_STYLUS, 0.75f, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    runOn(c.model);
    NSUserDefaults::standardUserDefaults()->setBool(c.forceTouch, "use_force_touch");
    stylus_->defaultsChanged();
    stylus_->setSensitivity(c.sensitivity);
    stylus_->setPressure(0);  // a pressure stylus that reports none yet
    stylus_->setState(c.state);
    view_->setTransform(CGAffineTransformMakeRotation(c.rotation));
    play(std::string("event 10\ntouch 1 began 40 50 ") + c.touch + "\n");
    br_cp_s* cp = stylus_->strokePointFromTouch(*injector_->touch(1), view_);
    EXPECT_NEAR(cp->pressure, c.pressure, 1e-4);
    EXPECT_TRUE(std::isfinite(cp->pressure));
    EXPECT_EQ(cp->flags, c.flags);
    EXPECT_EQ(cp->estimation_index, c.index);
    if (c.tiltX >= 0)
      EXPECT_NEAR(cp->tilt_x, c.tiltX, 1e-5);
    else
      EXPECT_TRUE(cp->tilt_x >= 0.5f && cp->tilt_x < 1.0f) << cp->tilt_x;
    const CGPoint at = injector_->touch(1)->preciseLocationInView(view_);
    EXPECT_FLOAT_EQ(cp->pos_x, float(at.x));
    EXPECT_FLOAT_EQ(cp->pos_y, float(at.y));
    EXPECT_DOUBLE_EQ(cp->time, 10);
    br_cp_free(cp);
    injector_->cancel(1, 10.5);
  }
}

TEST_F(StylusPointsTest, TheSameCurvedPressureChangesTheScopeOnce) {
  stylus_->setPressure(0.25f);
  NSAny scope = stylus_->uiScope();
  scope.setObject(NSAny("unchanged"), "pressure");
  stylus_->setPressure(0.25f);
  EXPECT_EQ(scope["pressure"].stringValue(), "unchanged");
  stylus_->setPressure(0.5f);
  EXPECT_FLOAT_EQ(scope["pressure"].floatValue(), stylus_->applyPressureSensitivityCurveToForce(
                                                      device_supports_pencil2() ? 0.75f : 0.5f));
  EXPECT_FLOAT_EQ(stylus_->rawPressure(), 0.5f);
}

// The stroke's points in order: pressure marks which sample each came from.
std::vector<std::pair<float, bool>> pointsOf(const br_stroke_s* stroke) {
  std::vector<std::pair<float, bool>> out;
  for (int i = 0; i < stroke->point_count; ++i)
    out.emplace_back(stroke->points[i]->pos_x, (stroke->points[i]->flags & BR_CP_PREDICTED) != 0);
  return out;
}

TEST_F(StylusPointsTest, AMoveReplacesThePredictedPointsWithCoalescedThenPredictedOnes) {
  const auto events = play(
      "event 1\ntouch 1 began 10 10\n"
      "event 2\ntouch 1 moved 40 10\ncoalesced 1 1.5 20 10\ncoalesced 1 1.8 30 10\npredicted 1 2.1 50 10\n"
      "event 3\ntouch 1 moved 70 10\ncoalesced 1 2.5 60 10\npredicted 1 3.1 80 10\npredicted 1 3.2 90 10\n"
      "event 4\ntouch 1 moved 100 10\n");
  ASSERT_EQ(events.size(), 4u);
  br_stroke_s* stroke = br_stroke_new();
  const auto touch = injector_->touch(1);
  br_cp_s* first = br_cp_new();
  first->pos_x = first->pos_y = 10;
  br_stroke_begin(stroke, first);
  using P = std::vector<std::pair<float, bool>>;
  stylus_->strokeMove(stroke, touch, view_, events[1], true);
  EXPECT_EQ(pointsOf(stroke), (P{{10, false}, {20, false}, {30, false}, {40, false}, {50, true}}));
  stylus_->strokeMove(stroke, touch, view_, events[2], true);
  EXPECT_EQ(pointsOf(stroke),
            (P{{10, false}, {20, false}, {30, false}, {40, false}, {60, false}, {70, false}, {80, true}, {90, true}}));
  // Without an event only the touch itself (now at 100) is added; the
  // predicted points are not removed.
  stylus_->strokeMove(stroke, touch, view_, nullptr, true);
  EXPECT_EQ(pointsOf(stroke), (P{{10, false},
                                 {20, false},
                                 {30, false},
                                 {40, false},
                                 {60, false},
                                 {70, false},
                                 {80, true},
                                 {90, true},
                                 {100, false}}));
  br_stroke_free(stroke);
}

}  // namespace

namespace {

TEST_F(StylusPointsTest, AMoveMapsItsSamplesAsSinglePointsDo) {
  view_->setTransform(CGAffineTransformScale(CGAffineTransformMakeRotation(0.7), 1.5, 1.5));
  stylus_->setState(IMStylusStatePencil);
  const auto events = play(
      "event 1\ntouch 1 began 60 60 type=pencil force=0.2 maxforce=4 altitude=1.0 azimuth=0.3\n"
      "event 2\ntouch 1 moved 90 80 force=0.6 maxforce=4 altitude=0.8 azimuth=-2.9\n"
      "coalesced 1 1.5 70 70 force=0.4 maxforce=4 altitude=0.9 azimuth=3.0\n");
  const auto touch = injector_->touch(1);
  br_stroke_s* stroke = br_stroke_new();
  br_stroke_begin(stroke, br_cp_new());
  stylus_->strokeMove(stroke, touch, view_, events[1], true);
  const auto samples = events[1]->coalescedTouchesForTouch(touch);
  ASSERT_EQ(stroke->point_count, int(samples.size()) + 1);
  for (size_t i = 0; i < samples.size(); ++i) {
    br_cp_s* one = stylus_->strokePointFromTouch(*samples[i], view_);
    const br_cp_s* made = stroke->points[i + 1];
    EXPECT_NEAR(made->pos_x, one->pos_x, 1e-3);
    EXPECT_NEAR(made->pos_y, one->pos_y, 1e-3);
    EXPECT_NEAR(made->tilt_x, one->tilt_x, 1e-5);
    EXPECT_FLOAT_EQ(made->pressure, one->pressure);
    br_cp_free(one);
  }
  br_stroke_free(stroke);
}

}  // namespace
