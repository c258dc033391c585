// The stamp walker: stamp placement along a stroke, taps, spans and their
// limits, repeatable re-plots, the smoothing window, tapers and the angle
// helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

#include "brushes/br_stroke.h"
#include "brushes/im_plot.h"
#include "brushes/im_plot_private.h"
#include "brushes/tr_math.h"

namespace {

// What the walker told its user.
struct Events {
  std::vector<im_rect> redraws;
  std::vector<br_float2> begins;
  std::vector<int> span_sizes;
  std::vector<im_rect> span_bounds;
  std::vector<im_plot_point_s> stamps;
  // Every span as a whole: its stamps and box, whether it came at once or
  // in pieces (a piece extends the last one unless it starts a span).
  std::vector<std::pair<int, im_rect>> wholes;
  int pieces = 0;
  bool pieces_chain = true;  // each piece's `drawn` is the box before it

  static void record(void* user, int event, void* data) {
    auto* self = static_cast<Events*>(user);
    if (event == IM_PLOT_EVENT_REDRAW) self->redraws.push_back(*static_cast<im_rect*>(data));
    if (event == IM_PLOT_EVENT_BEGIN) self->begins.push_back(*static_cast<br_float2*>(data));
    if (event == IM_PLOT_EVENT_SPAN) {
      auto* span = static_cast<im_plot_span_s*>(data);
      self->span_sizes.push_back(span->count);
      self->span_bounds.push_back(span->bounds);
      self->stamps.insert(self->stamps.end(), span->points, span->points + span->count);
      self->wholes.push_back({span->count, span->bounds});
    }
    if (event == IM_PLOT_EVENT_PIECE) {
      auto* piece = static_cast<im_plot_piece_s*>(data);
      const im_plot_point_s* from = piece->points + piece->first;
      self->stamps.insert(self->stamps.end(), from, from + piece->count);
      ++self->pieces;
      if (piece->first == 0) {
        self->pieces_chain &= piece->drawn.w == 0;
        self->wholes.push_back({0, im_rect_zero()});
      } else {
        const im_rect was = self->wholes.back().second;
        self->pieces_chain &= self->wholes.back().first == piece->first && piece->drawn.x == was.x &&
                              piece->drawn.y == was.y && piece->drawn.w == was.w && piece->drawn.h == was.h;
      }
      self->pieces_chain &= piece->count >= 1;
      self->wholes.back() = {piece->first + piece->count, piece->bounds};
    }
  }
  void clear() { *this = Events(); }
};

br_cp_s* plotPoint(float x, float y, double time, uint32_t flags = 0) {
  br_cp_s* cp = br_cp_new();
  cp->pos_x = x;
  cp->pos_y = y;
  cp->pressure = 1;
  cp->time = time;
  cp->flags = flags;
  return cp;
}

// Points along y = 0 from x = 0 every `step` pixels, `dt` seconds apart.
br_stroke_s* line(int count, float step, double dt) {
  br_stroke_s* stroke = br_stroke_new();
  br_stroke_begin(stroke, plotPoint(0, 0, 0));
  for (int i = 1; i < count; ++i) br_stroke_add_point(stroke, plotPoint(i * step, 0, i * dt));
  return stroke;
}

class ImPlot : public ::testing::Test {
 protected:
  void SetUp() override {
    plot = im_plot_new();
    im_plot_set_cb(plot, &events, &Events::record);
    // A plain stamp brush: no dynamics, size 10, half-diameter spacing.
    set({{IM_PLOT_FLOW, 1},
         {IM_PLOT_SIZE, 10},
         {IM_PLOT_SPACING, 0.5f},
         {IM_PLOT_MIN_SPACING, 1},
         {IM_PLOT_STAMPS_PER_SPAN, 4096},
         {IM_PLOT_SEED, 0.375f},
         {IM_PLOT_CANVAS_SCALE, 1}});
  }
  void TearDown() override {
    im_plot_free(plot);
    br_stroke_free(stroke);
  }
  void set(std::initializer_list<std::pair<im_plot_param, float>> values) {
    for (const auto& [index, value] : values) im_plot_set(plot, index, value);
  }
  // Begin, one update, end; the stamps of all three.
  std::vector<im_plot_point_s> drawWhole() {
    im_plot_begin(plot, stroke);
    im_plot_update(plot, stroke);
    im_plot_end(plot, stroke);
    return events.stamps;
  }

  im_plot_s* plot = nullptr;
  br_stroke_s* stroke = nullptr;
  Events events;
};

TEST_F(ImPlot, StraightStrokeIsStampedEveryHalfDiameter) {
  stroke = line(21, 10, 0.01);
  auto stamps = drawWhole();
  ASSERT_EQ(stamps.size(), 20u);
  // The spline starts at (5 p0 + p1) / 6 and ends as far before the last point.
  EXPECT_NEAR(stamps.front().x, 10.0f / 6, 1e-4);
  for (size_t i = 1; i < stamps.size(); ++i) EXPECT_NEAR(stamps[i].x - stamps[i - 1].x, 10, 0.125) << i;
  EXPECT_LE(stamps.back().x, 200 - 10.0f / 6 + 1e-3);
  for (const auto& s : stamps) {
    EXPECT_EQ(s.y, 0);
    EXPECT_EQ(s.rx, 10);
    EXPECT_EQ(s.ry, 10);
    EXPECT_EQ(s.flow, 1);
    EXPECT_NEAR(s.angle, 0, 1e-6);
  }
  ASSERT_EQ(events.begins.size(), 1u);
  EXPECT_NEAR(events.begins[0].x, 10.0f / 6, 1e-4);
  EXPECT_TRUE(events.redraws.empty());
}

TEST_F(ImPlot, ATapGivesOneFullPressureStamp) {
  im_plot_set(plot, IM_PLOT_TOUCH_PRESSURE, 0);  // pressure from speed, but 1 for a tap
  stroke = br_stroke_new();
  br_stroke_begin(stroke, plotPoint(30, 40, 1.0));
  stroke->points[0]->pressure = 0.2f;  // not real pressure: no force or stylus flag
  im_plot_begin(plot, stroke);
  im_plot_end(plot, stroke);
  ASSERT_EQ(events.begins.size(), 1u);
  ASSERT_EQ(events.stamps.size(), 1u);
  EXPECT_EQ(events.stamps[0].x, 30);
  EXPECT_EQ(events.stamps[0].y, 40);
  EXPECT_EQ(events.stamps[0].pressure, 1);
  EXPECT_EQ(plot->mode, IM_PLOT_MODE_FINISHED);
  // Finished: further updates draw nothing.
  im_rect r = im_plot_update(plot, stroke);
  EXPECT_EQ(r.w, 0);
  EXPECT_EQ(events.stamps.size(), 1u);
}

TEST_F(ImPlot, PressureDynamicsFollowThePenStrokeByStroke) {
  // A stylus pressing harder along the line.
  stroke = br_stroke_new();
  br_stroke_begin(stroke, plotPoint(0, 0, 0, BR_CP_STYLUS));
  for (int i = 1; i <= 20; ++i) br_stroke_add_point(stroke, plotPoint(i * 10.0f, 0, i * 0.01, BR_CP_STYLUS));
  for (int i = 0; i <= 20; ++i) stroke->points[i]->pressure = float(i) / 20;
  struct Case {
    const char* name;
    float size_amount, flow_amount;
  };
  const Case cases[] = {{"size", 1, 0}, {"flow", 0, 1}, {"both", 1, 1}, {"neither", 0, 0}};
  for (const Case& c : cases) {
    set({{IM_PLOT_PRESSURE_SIZE, c.size_amount}, {IM_PLOT_PRESSURE_OPACITY, c.flow_amount}});
    events.clear();
    const auto s = drawWhole();
    ASSERT_GT(s.size(), 10u) << c.name;
    // Light at the start, full at the end, for what follows the pen only.
    EXPECT_EQ(s.front().rx < 0.5f * s.back().rx, c.size_amount != 0) << c.name;
    EXPECT_EQ(s.front().flow < 0.5f * s.back().flow, c.flow_amount != 0) << c.name;
    if (c.size_amount == 0) {
      EXPECT_EQ(s.front().rx, 10) << c.name;
    }
    if (c.flow_amount == 0) {
      EXPECT_EQ(s.front().flow, 1) << c.name;
    }
  }
}

TEST_F(ImPlot, PatternMovesWithTheStampsTurnedByItsRotation) {
  // A quarter circle: the stroke turns at every stamp.
  stroke = br_stroke_new();
  for (int i = 0; i <= 30; ++i) {
    const float a = 0.05f * float(i);
    br_cp_s* cp = plotPoint(300 + 200 * std::sin(a), 300 - 200 * std::cos(a), i * 0.01);
    if (i == 0) br_stroke_begin(stroke, cp);
    else br_stroke_add_point(stroke, cp);
  }
  // Each stroke in turn: the pattern turning with the stroke, then not.
  for (float turn : {1.0f, 0.0f, 0.5f}) {
    set({{IM_PLOT_PATTERN_MOVEMENT, 1}, {IM_PLOT_PATTERN_ROTATION, turn}});
    events.clear();
    const auto s = drawWhole();
    ASSERT_GT(s.size(), 10u);
    EXPECT_EQ(s.back().pa != s.front().pa, turn != 0) << turn;
    for (size_t k = 1; k < s.size(); ++k) {
      // The move since the last stamp, turned by the stamp's pattern rotation.
      const float dx = s[k].x - s[k - 1].x, dy = s[k].y - s[k - 1].y;
      const float c = std::cos(s[k].pa), n = std::sin(s[k].pa);
      EXPECT_NEAR(s[k].px - s[k - 1].px, c * dx + n * dy, 1e-3) << turn << " stamp " << k;
      EXPECT_NEAR(s[k].py - s[k - 1].py, n * dx - c * dy, 1e-3) << turn << " stamp " << k;
    }
  }
}

TEST_F(ImPlot, UnsettledPointsAreNotStamped) {
  stroke = br_stroke_new();
  br_stroke_begin(stroke, plotPoint(0, 0, 0, BR_CP_EST_FORCE));
  br_stroke_add_predicted(stroke, plotPoint(10, 0, 0.01));
  br_stroke_add_predicted(stroke, plotPoint(20, 0, 0.02));
  im_plot_begin(plot, stroke);
  im_rect r = im_plot_update(plot, stroke);
  EXPECT_EQ(r.w, 0);
  EXPECT_EQ(r.h, 0);
  EXPECT_TRUE(events.begins.empty());
  EXPECT_TRUE(events.stamps.empty());
}

TEST_F(ImPlot, UpdateReturnsTheBoundsOfItsStamps) {
  stroke = line(11, 10, 0.01);
  im_plot_begin(plot, stroke);
  im_rect r = im_plot_update(plot, stroke);
  ASSERT_FALSE(events.stamps.empty());
  float lo = 1e9f, hi = -1e9f;
  for (const auto& s : events.stamps) {
    lo = std::min(lo, std::floor(s.x - 10));
    hi = std::max(hi, std::floor(s.x - 10) + 20);
  }
  EXPECT_EQ(r.x, lo);
  EXPECT_EQ(r.w, hi - lo);
  EXPECT_EQ(r.y, -10);
  EXPECT_EQ(r.h, 20);
}

// Pending stamps of radius r at x = x0, x0 + dx, ...
void pend(im_plot_s* plot, int count, float r, float x0, float dx) {
  for (int i = 0; i < count; ++i) {
    im_plot_point_s s{};
    s.x = x0 + dx * static_cast<float>(i);
    s.y = 50;
    s.rx = s.ry = r;
    plot->spans.push_back(s);
  }
}

TEST_F(ImPlot, StampsWithoutFlowAreDroppedButStillCounted) {
  // Flow dynamics on the stamp count: the first stamp gets flow 0.
  br_input_set_s* fade = br_input_set_new();
  fade->curves[br_input_fade] = curve_new();
  curve_point_add(fade->curves[br_input_fade], 0, 0);
  curve_point_add(fade->curves[br_input_fade], 1, 1);
  fade->params[br_input_fade].fade.fade_steps = 10;
  im_plot_set_curves(plot, IM_PLOT_CURVE_FLOW, fade);
  stroke = line(21, 10, 0.01);
  auto stamps = drawWhole();
  ASSERT_EQ(stamps.size(), 19u);  // the 20 places of the plain stroke, less the first
  EXPECT_NEAR(stamps.front().x, 10.0f / 6 + 10, 0.125);
  EXPECT_NEAR(stamps.front().flow, 0.1f, 1e-6);
  EXPECT_NEAR(stamps.back().flow, 1.0f, 1e-6);  // count 19 of 10 steps: limited to 1
  EXPECT_EQ(plot->inputs[br_input_fade], 19);
  br_input_set_free(fade);
}

TEST_F(ImPlot, SpansHoldAtMostTheStampsPerSpan) {
  im_plot_set(plot, IM_PLOT_STAMPS_PER_SPAN, 3);
  pend(plot, 10, 2, 10, 1);
  im__plot_flush_spans(plot);
  EXPECT_EQ(events.span_sizes, (std::vector<int>{3, 3, 3, 1}));
  EXPECT_TRUE(plot->spans.empty());

  events.clear();
  im_plot_set(plot, IM_PLOT_STAMPS_PER_SPAN, 0);  // below 1 reads as 128
  pend(plot, 300, 2, 10, 1);
  im__plot_flush_spans(plot);
  EXPECT_EQ(events.span_sizes, (std::vector<int>{128, 128, 44}));
}

TEST_F(ImPlot, SpansAreCutBeforeTheyReachTheLargestExtent) {
  im_plot_set(plot, IM_PLOT_MAX_SPAN_EXTENT, 10);
  pend(plot, 6, 2, 0.5f, 3);  // boxes 4 wide, 3 apart: two fit below 10
  im__plot_flush_spans(plot);
  EXPECT_EQ(events.span_sizes, (std::vector<int>{2, 2, 2}));
  for (const im_rect& b : events.span_bounds) EXPECT_LT(b.w, 10);

  events.clear();
  pend(plot, 3, 4, 0, 3);  // radius 4: every second stamp would reach 10
  im__plot_flush_spans(plot);
  EXPECT_EQ(events.span_sizes, (std::vector<int>{1, 1, 1}));

  events.clear();
  pend(plot, 2, 20, 0, 1);  // a stamp larger than the extent still makes a span
  im__plot_flush_spans(plot);
  EXPECT_EQ(events.span_sizes, (std::vector<int>{1, 1}));
}

void expect_same_stamps(const std::vector<im_plot_point_s>& a, const std::vector<im_plot_point_s>& b) {
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    const float* fa = &a[i].x;
    const float* fb = &b[i].x;
    for (size_t f = 0; f < sizeof(im_plot_point_s) / sizeof(float); ++f)
      EXPECT_EQ(fa[f], fb[f]) << "stamp " << i << " field " << f;
  }
}

// Spans handed over in pieces while the walk goes on carry the same stamps,
// and put together the same spans and boxes, as spans handed over whole.
TEST_F(ImPlot, PiecesMakeUpTheSpansTheyReplace) {
  struct Case {
    float per_span, piece, extent, replot;
    int updates;
    bool pieced;  // whether any piece is expected
  } cases[] = {
      {4096, 256, 0, 0, 1, true},  {4096, 256, 0, 0, 4, true}, {300, 64, 0, 0, 1, true},
      {100, 7, 0, 1, 3, true},     {64, 64, 0, 0, 2, true},    {4096, 256, 40, 0, 1, false},
      {4096, 100000, 0, 0, 1, false},
  };
  for (const Case& c : cases) {
    std::vector<im_plot_point_s> stamps[2];
    std::vector<std::pair<int, im_rect>> wholes[2];
    im_rect rects[2] = {};
    for (int pieces = 0; pieces < 2; ++pieces) {
      events.clear();
      im_plot_free(plot);
      SetUp();
      set({{IM_PLOT_SPACING, 0.01f},
           {IM_PLOT_MIN_SPACING, 0.125f},
           {IM_PLOT_STAMPS_PER_SPAN, c.per_span},
           {IM_PLOT_MAX_SPAN_EXTENT, c.extent},
           {IM_PLOT_REPLOT, c.replot},
           {IM_PLOT_SCATTER, 0.3f},
           {IM_PLOT_JITTER_SIZE, 0.5f},
           {IM_PLOT_PIECE_STAMPS, pieces ? c.piece : 0.0f}});
      br_stroke_free(stroke);
      stroke = br_stroke_new();
      br_stroke_begin(stroke, plotPoint(0, 0, 0));
      im_plot_begin(plot, stroke);
      for (int i = 1; i < 40; ++i) {
        br_stroke_add_point(stroke, plotPoint(i * 8.0f, 60 * std::sin(i * 0.2f), i * 0.016));
        if (i % (40 / c.updates) == 0) rects[pieces] = im_rect_union(rects[pieces], im_plot_update(plot, stroke));
      }
      rects[pieces] = im_rect_union(rects[pieces], im_plot_end(plot, stroke));
      stamps[pieces] = events.stamps;
      wholes[pieces] = events.wholes;
      EXPECT_TRUE(events.pieces_chain);
      EXPECT_EQ(events.pieces > 0, pieces == 1 && c.pieced) << c.per_span << " " << c.piece << " " << c.updates;
    }
    expect_same_stamps(stamps[0], stamps[1]);
    ASSERT_EQ(wholes[0].size(), wholes[1].size()) << c.per_span << " " << c.piece;
    for (size_t i = 0; i < wholes[0].size(); ++i) {
      EXPECT_EQ(wholes[0][i].first, wholes[1][i].first) << i;
      const im_rect a = wholes[0][i].second, b = wholes[1][i].second;
      EXPECT_TRUE(a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h) << i;
    }
    EXPECT_TRUE(rects[0].x == rects[1].x && rects[0].w == rects[1].w && rects[0].h == rects[1].h);
  }
}

TEST_F(ImPlot, ReplotsRepeatEveryRandomChoice) {
  for (float gaussian : {0.0f, 1.0f}) {
    events.clear();
    im_plot_free(plot);  // a fresh walker: no rectangle from an earlier stroke
    SetUp();
    set({{IM_PLOT_REPLOT, 1},
         {IM_PLOT_SCATTER, 0.5f},
         {IM_PLOT_SCATTER_GAUSSIAN, gaussian},
         {IM_PLOT_FLIPPING, 3},
         {IM_PLOT_JITTER_ANGLE, 0.5f},
         {IM_PLOT_JITTER_SIZE, 0.5f},
         {IM_PLOT_JITTER_OPACITY, 0.5f},
         {IM_PLOT_JITTER_SPACING, 0.5f},
         {IM_PLOT_STROKE_ORIENT, 1},
         {IM_PLOT_PATTERN_MOVEMENT, 1},
         {IM_PLOT_TILT_FADE, 0.5f}});
    br_stroke_free(stroke);
    stroke = br_stroke_new();
    br_stroke_begin(stroke, plotPoint(0, 0, 0));
    for (int i = 1; i < 30; ++i)
      br_stroke_add_point(stroke, plotPoint(i * 8.0f, 40 * std::sin(i * 0.3f), i * 0.016));

    im_plot_begin(plot, stroke);
    im_rect first_rect = im_plot_update(plot, stroke);
    auto first = events.stamps;
    ASSERT_GT(first.size(), 10u);
    events.stamps.clear();
    im_rect second_rect = im_plot_update(plot, stroke);
    expect_same_stamps(first, events.stamps);
    // The second pass first asked to clear what the first one drew.
    ASSERT_EQ(events.redraws.size(), 2u);
    EXPECT_EQ(events.redraws[1].x, first_rect.x);
    EXPECT_EQ(events.redraws[1].w, first_rect.w);
    EXPECT_EQ(second_rect.w, first_rect.w);

    // The random choices did happen.
    bool flipped = false, scattered = false;
    for (const auto& s : first) {
      flipped |= s.rx < 0 || s.ry < 0;
      scattered |= std::fabs(s.x - first[0].x) > 0 && std::fabs(s.y - 40 * std::sin(s.x / 8 * 0.3f)) > 1;
    }
    EXPECT_TRUE(flipped);
    EXPECT_TRUE(scattered);
  }
}

TEST_F(ImPlot, SmoothingHoldsBackTheNewestPointsUntilTheEnd) {
  im_plot_set(plot, IM_PLOT_SMOOTHING, 0.3f);
  stroke = line(21, 10, 0.05);  // T_end = 1.0; points after t = 0.7 are inside the window
  im_plot_begin(plot, stroke);
  im_plot_update(plot, stroke);
  ASSERT_FALSE(events.stamps.empty());
  float reached = events.stamps.back().x;
  EXPECT_LT(reached, 140);  // the walk stops before the last two settled points (13, 14)
  EXPECT_GT(reached, 100);

  // More input settles more of the stroke.
  br_stroke_add_point(stroke, plotPoint(210, 0, 1.05));
  br_stroke_add_point(stroke, plotPoint(220, 0, 1.10));
  im_plot_update(plot, stroke);
  EXPECT_GT(events.stamps.back().x, reached);
  EXPECT_LT(events.stamps.back().x, 160);

  size_t before_end = events.stamps.size();
  im_plot_end(plot, stroke);
  EXPECT_GT(events.stamps.size(), before_end);
  EXPECT_GT(events.stamps.back().x, 200);
  for (size_t i = 1; i < events.stamps.size(); ++i)
    EXPECT_NEAR(events.stamps[i].x - events.stamps[i - 1].x, 10, 0.2) << i;
  EXPECT_TRUE(events.redraws.empty());
}

TEST_F(ImPlot, WholeStrokeTaperReplotsAtTheEnd) {
  set({{IM_PLOT_TAPER_MODE, 2},
       {IM_PLOT_TAPER_REF, 1},
       {IM_PLOT_TAPER_SIZE, 1},
       {IM_PLOT_TAPER_START, 0.25f},
       {IM_PLOT_TAPER_END, 0.25f}});
  stroke = line(41, 10, 0.01);
  im_plot_begin(plot, stroke);
  im_plot_update(plot, stroke);
  EXPECT_TRUE(events.redraws.empty());
  events.stamps.clear();
  im_plot_end(plot, stroke);
  ASSERT_EQ(events.redraws.size(), 1u);
  const auto& s = events.stamps;
  ASSERT_GT(s.size(), 10u);
  // Thin at both ends, full size in the middle.
  EXPECT_LT(s.front().rx, 3);
  EXPECT_LT(s.back().rx, 3);
  EXPECT_NEAR(s[s.size() / 2].rx, 10, 1e-3);
}

TEST(ImPlotInputs, BuiltInSetsFollowTheTaperMode) {
  br_input_set_s* set = br_input_set_new();
  build_input_set(set, 1, 0.5f, -0.25f, 1, 0.5f, 0.25f, 512);
  ASSERT_NE(set->curves[br_input_pressure], nullptr);
  EXPECT_NEAR(curve_evaluate(set->curves[br_input_pressure], 0), 0.5f, 1e-6);
  EXPECT_NEAR(curve_evaluate(set->curves[br_input_pressure], 1), 1, 1e-6);
  EXPECT_NEAR(curve_evaluate(set->curves[br_input_speed], 1), 0.75f, 1e-6);
  EXPECT_EQ(set->params[br_input_speed].speed.speed_max, 1);
  EXPECT_EQ(set->params[br_input_distance].dist.dist_length, 256);
  EXPECT_EQ(set->params[br_input_distance_inv].dist.dist_length, 128);
  EXPECT_NEAR(curve_evaluate(set->curves[br_input_distance], 0), 0, 1e-6);
  EXPECT_NEAR(curve_evaluate(set->curves[br_input_distance], 1), 1, 1e-6);
  EXPECT_EQ(set->curves[br_input_time], nullptr);

  build_input_set(set, 3, 0, 0, 0.5f, 2, 0, 0.4f);  // by time; the old curves go
  EXPECT_EQ(set->curves[br_input_pressure], nullptr);
  EXPECT_EQ(set->curves[br_input_distance], nullptr);
  ASSERT_NE(set->curves[br_input_time], nullptr);
  EXPECT_FLOAT_EQ(set->params[br_input_time].time.time_max, 0.8f);
  EXPECT_NEAR(curve_evaluate(set->curves[br_input_time], 0), 0.5f, 1e-6);
  EXPECT_EQ(set->curves[br_input_time_inv], nullptr);

  for (unsigned mode : {0u, 2u}) {
    build_input_set(set, mode, 0, 0, 1, 1, 1, 1);
    for (curve_s* c : set->curves) EXPECT_EQ(c, nullptr);
  }
  br_input_set_free(set);
}

TEST(ImPlotDeathTest, PreconditionsStopTheProgram) {
  im_plot_s* plot = im_plot_new();
  EXPECT_DEATH(im_plot_set(plot, IM_PLOT_TAPER_REF, -1), "value >= 0");
  im_plot_set(plot, IM_PLOT_TAPER_START, -1);  // any other index takes any value
  br_stroke_s* empty = br_stroke_new();
  EXPECT_DEATH(im_plot_update(plot, empty), "stroke->point_count > 0");
  br_input_set_s* set = br_input_set_new();
  EXPECT_DEATH(build_input_set(set, 1, 0, 0, 1, 1, 1, -2), "taper_ref >= 0");
  br_input_set_free(set);
  br_stroke_free(empty);
  im_plot_free(plot);
}

TEST(TrMath, FastArctangentStaysCloseToTheLibrary) {
  float worst = 0;
  for (int i = 0; i < 720; ++i) {
    double a = i * M_PI / 360;
    for (float r : {0.01f, 1.0f, 300.0f}) {
      float y = r * static_cast<float>(std::sin(a)), x = r * static_cast<float>(std::cos(a));
      worst = std::max(worst, std::fabs(trm_angle_diff(std::atan2(y, x), trm_atan2(y, x))));
    }
  }
  EXPECT_LT(worst, 0.011f);
  EXPECT_NEAR(trm_atan2(0, 1), 0, 1e-5);
  EXPECT_NEAR(trm_atan2(1, 0), M_PI / 2, 1e-5);
}

TEST(TrMath, AngleDifferenceTakesTheShortWayRound) {
  struct Case {
    float a, b, expected;
  } cases[] = {{0, 1, 1}, {1, 0, -1}, {0.1f, 6.2f, 6.2f - 0.1f - 2 * M_PI}, {-3, 3, 6 - 2 * M_PI},
               {10 * M_PI, 0.5f, 0.5f}, {0, NAN, 0}};
  for (const Case& c : cases) EXPECT_NEAR(trm_angle_diff(c.a, c.b), c.expected, 1e-5) << c.a << " " << c.b;
}

// The same bits as with the library's remainders by a whole turn taken of
// both angles, about the turn's ends and far beyond them.
TEST(TrMath, AngleDifferenceKeepsTheBitsOfTheLibraryRemainder) {
  auto library = [](float a, float b) {
    const double two_pi = 2 * M_PI;
    double delta = std::fmod(static_cast<double>(b), two_pi) - std::fmod(static_cast<double>(a), two_pi);
    while (delta > M_PI) delta -= two_pi;
    while (delta < -M_PI) delta += two_pi;
    return static_cast<float>(std::isnan(delta) ? 0 : delta);
  };
  std::vector<float> angles = {0.0f,       -0.0f,      1e-30f,     3.1415927f, -3.1415927f, 6.2831850f,
                               6.2831855f, -6.2831855f, 6.2831860f, 9.4247780f, -12.566371f, 100.0f,
                               -1e6f,      1e20f,       INFINITY,   NAN};
  for (int i = 0; i < 400; ++i) angles.push_back(std::ldexp(static_cast<float>(i % 41) - 20.3f, i % 5) * 0.77f);
  int differ = 0;
  for (float a : angles) {
    for (float b : angles) {
      const float got = trm_angle_diff(a, b), want = library(a, b);
      if (std::memcmp(&got, &want, sizeof got) != 0 && ++differ <= 3) ADD_FAILURE() << a << " " << b;
    }
  }
  EXPECT_EQ(differ, 0);
}

}  // namespace
