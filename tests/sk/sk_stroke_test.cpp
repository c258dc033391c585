// Live strokes on the software GPU: the stamp brush's stamps, the records
// the stroke-buffer emitter leaves, and the stage tiles (mirror copies,
// velocities, where a regeneration resumes, cancelling and ending a stroke).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <vector>

#include "platform/base/im_log.h"
#include "sk/sk_brush.h"
#include "sk/sk_brush_replay.h"
#include "sk/sk_client.h"
#include "sk/sk_image.h"
#include "sk/sk_stroke_buf_emitter.h"
#include "tests/sk/sk_canvas_fixture.h"
#include "tests/sk/sk_participant_cases.h"
#include "tests/sk/sk_stroke_fixture.h"

namespace {

using sk_test::line;

class StrokeTest : public sk_test::DrawingFixture {
 protected:
  std::vector<sk_stamp> stamps() {
    std::vector<sk_stamp> out;
    for (const sk_stroke_buf_s& r : me()->stroke_bufs) {
      const auto* first = static_cast<const sk_stamp*>(sk_buffer_contents(r.buffer));
      out.insert(out.end(), first, first + r.count);
    }
    return out;
  }
  // A pixel of an image's rgba16 level 0.
  std::array<uint16_t, 4> pixel(sk_image_s* image, int x, int y) {
    uint8_t* bits = sk_image_get_bits(image);
    std::array<uint16_t, 4> p;
    std::memcpy(p.data(), bits + (size_t(y) * 256 + size_t(x)) * 8, 8);
    delete[] bits;
    return p;
  }
  // The brush's size, mirror and parameters, as a participant sets them.
  void set_brush(float size, uint8_t mirror, const std::vector<std::pair<uint32_t, float>>& params) {
    sk_client_set_size(me(), size);
    sk_client_set_mirror(me(), mirror, 384, 256);
    for (const auto& [code, value] : params) {
      const uint32_t k = code;
      const float v = value;
      cmd(sk::MessageData_clientSetParam, [=](auto& b) { return sk::CreateclientSetParam(b, k, v).Union(); });
    }
  }
  static uint64_t fnv(uint64_t h, const void* data, size_t n) {
    const auto* b = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    return h;
  }
  // h carried over the pixels of every tile in `all`.
  static uint64_t tiles_hash(uint64_t h, const std::vector<sk_tile_s*>& all) {
    for (sk_tile_s* t : all) {
      if (!t) continue;
      uint8_t* bits = sk_image_get_bits(t->image);
      h = fnv(h, bits, 256 * 256 * 8);
      delete[] bits;
    }
    return h;
  }
  // What a live update leaves: its stamps, its records' ranges and rects,
  // and the stage tiles' pixels.
  uint64_t update_hash() {
    const std::vector<sk_stamp> st = stamps();
    uint64_t h = fnv(1469598103934665603ull, st.data(), st.size() * sizeof(sk_stamp));
    for (const sk_stroke_buf_s& r : me()->stroke_bufs) {
      h = fnv(h, &r.start, sizeof r.start);
      h = fnv(h, &r.end_point, sizeof r.end_point);
      h = fnv(h, &r.rect, sizeof r.rect);
    }
    return tiles_hash(h, me()->stage_tiles);
  }
};

// ---- the stamp brush ------------------------------------------------------------

TEST_F(StrokeTest, SizeAndSpacingSetTheStampRadiusAndStep) {
  struct Case {
    const char* name;
    float size, spacing, radius, step;
  };
  const Case cases[] = {
      {"size 20, defaults", 20, 0.25f, 10, 2.5f},
      {"size 1", 1, 0.25f, 0.5f, 1},
      {"spacing 0 still advances a pixel", 20, 0, 10, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sk_client_set_size(me(), c.size);
    param("spac", c.spacing);
    draw(line(100, 200, 100, 10));
    std::vector<sk_stamp> st = stamps();
    ASSERT_GT(st.size(), 20u);
    for (size_t i = 0; i < st.size(); ++i) {
      EXPECT_EQ(st[i].rx, c.radius);
      EXPECT_EQ(st[i].ry, c.radius);
      EXPECT_EQ(st[i].y, 100.0f);
      EXPECT_EQ(st[i].flow, 1.0f);
      if (i > 0) {
        EXPECT_NEAR(st[i].x - st[i - 1].x, c.step, 1e-3) << i;
      }
    }
    EXPECT_LE(st.back().x, 200.0f);
    sk_client_stroke_cancel(me());
  }
}

// A stamp without radius or flow is not written, but the walk goes on.
TEST_F(StrokeTest, StampsWithoutRadiusOrFlowAreLeftOut) {
  struct Case {
    const char* name;
    float size, flow;
  };
  for (const Case& c : {Case{"size 0", 0, 1}, Case{"flow 0", 20, 0}}) {
    SCOPED_TRACE(c.name);
    sk_client_set_size(me(), c.size);
    param("flow", c.flow);
    std::vector<sk_point_t> pts = line(100, 300, 100, 10);
    draw(pts);
    EXPECT_TRUE(me()->stroke_bufs.empty());  // a walk that emits nothing leaves no record
    EXPECT_EQ(me()->stroke->processed_index, pts.size() - 1);
    sk_client_stroke_cancel(me());
  }
}

// Stamps that would land off the canvas are left out, unless a mirror
// copy of them lands on it.
TEST_F(StrokeTest, OffCanvasStampsAreLeftOutUnlessACopyLands) {
  for (uint8_t mode : {0, 2}) {
    SCOPED_TRACE(mode);
    sk_client_set_mirror(me(), mode, 0, 300);  // mode 2: y goes to 300 - y
    draw(line(100, 300, -100, 10));
    EXPECT_EQ(stamps().size(), mode == 0 ? 0u : 160u);  // radius 5, every 1.25 px
    sk_client_stroke_cancel(me());
  }
}

TEST_F(StrokeTest, ScatterStaysWithinTenRadii) {
  sk_client_set_size(me(), 20);
  param("scat", 2);
  draw(line(100, 500, 250, 10));
  float farthest = 0;
  for (const sk_stamp& st : stamps()) farthest = std::max(farthest, std::fabs(st.y - 250));
  EXPECT_GT(farthest, 30.0f);
  EXPECT_LE(farthest, 100.0f);
}

// A brush whose input sets read no input (no curves) works each set's
// value out once a walk: every stamp has the size and flow the sets give at
// any input, bit for bit, as worked out stamp by stamp; a set with a curve
// (pressure on the size, speed on the flow) still reads each stamp's
// inputs, so a stroke of changing pressure and speed has changing sizes
// and flows.
TEST_F(StrokeTest, StampsTakeTheirSizeAndFlowFromTheInputSetsAtEachStamp) {
  struct Case {
    const char* name;
    float psiz, vflo;
  };
  const Case cases[] = {{"no curves", 0, 0}, {"pressure size", 0.8f, 0}, {"speed flow", 0, -0.9f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sk_client_set_size(me(), 20);
    param("flow", 0.7f);
    param("psiz", c.psiz);
    param("vflo", c.vflo);
    std::vector<sk_point_t> pts = line(100, 600, 250, 5);
    for (size_t i = 0; i < pts.size(); ++i) {
      pts[i].pressure = 0.1f + 0.8f * static_cast<float>(i % 17) / 16;
      pts[i].time = 0.002 * static_cast<double>(i * 10 + i * i % 7);  // steps of 8 to 32 ms
    }
    draw(pts);
    const auto* brush = static_cast<const sk_brush*>(me()->tool);
    const std::vector<sk_stamp> st = stamps();
    ASSERT_GT(st.size(), 100u);
    std::set<float> sizes, flows;
    for (const sk_stamp& s : st) sizes.insert(s.rx), flows.insert(s.flow);
    if (c.psiz == 0 && c.vflo == 0) {
      const float raw[sk_input_kind_count] = {0.3f, 17, 2, 9, 0.6f, 0, 0.4f, 0.1f, 0.2f, 1.5f, 3};
      const float r = 0.5f + (20.0f / 2 - 0.5f) * sk_input_set_evaluate(brush->size_inputs, raw);
      const float flow = sk_input_set_evaluate(brush->flow_inputs, raw) * 0.7f;
      EXPECT_EQ(sizes, std::set<float>{r});
      EXPECT_EQ(flows, std::set<float>{flow});
    } else {
      EXPECT_GT(c.psiz != 0 ? sizes.size() : flows.size(), 10u);
    }
    sk_client_stroke_cancel(me());
  }
}

// Taper out reads the time left to the stroke's end: nothing tapers while
// the stroke is live, the end narrows once it is committed.
TEST_F(StrokeTest, TaperOutShapesOnlyTheFinalStroke) {
  sk_client_set_size(me(), 20);
  param("taou", 0.3f);
  param("tsiz", 1);
  draw(line(100, 600, 250, 5));  // 101 points over 1.6 s
  for (const sk_stamp& st : stamps()) ASSERT_EQ(st.rx, 10.0f);
  d->begin_updates();
  sk__client_stroke_update(me(), true);
  d->end_updates();
  std::vector<sk_stamp> st = stamps();
  EXPECT_EQ(st.front().rx, 10.0f);
  EXPECT_LT(st.back().rx, 2.0f);
  for (size_t i = 1; i < st.size(); ++i) EXPECT_LE(st[i].rx, st[i - 1].rx + 1e-5f);
}

// ---- the emitter -----------------------------------------------------------------

TEST_F(StrokeTest, TheEmitterFillsRecordsAndResumesThem) {
  sk_client_stroke_begin(me());
  sk_client_s* c = me();
  sk_stroke_advance_state st;
  auto stamp = [](float x, float y, float r) { return sk_stamp{x, y, r, r, 0, 0, 0, 1, 0}; };
  {
    sk_stroke_buf_emitter e(c, 0, st, sizeof(sk_stamp));
    for (int i = 0; i < 911; ++i) {
      st.index = i;
      st.inputs[sk_input_distance] = static_cast<float>(i);
      e.emit(stamp(static_cast<float>(i), 5, 1), st, 1);
    }
    e.finish(st);
  }
  ASSERT_EQ(c->stroke_bufs.size(), 2u);
  EXPECT_EQ(c->stroke_bufs[0].count, 910u);
  EXPECT_EQ(c->stroke_bufs[0].end_point, 910u);  // where the walk stood at the 911th
  EXPECT_EQ(c->stroke_bufs[0].last_x, 909.0f);
  EXPECT_EQ(c->stroke_bufs[1].count, 1u);
  EXPECT_EQ(c->stroke_bufs[1].start.index, 909);  // saved at the 910th
  EXPECT_EQ(c->stroke_bufs[1].start.inputs[sk_input_distance], 909.0f);

  {  // opened at the record count with nothing to write: no record stays
    sk_stroke_buf_emitter e(c, 2, st, sizeof(sk_stamp));
    EXPECT_TRUE(sk_rect_is_empty(e.finish(st)));
  }
  EXPECT_EQ(c->stroke_bufs.size(), 2u);

  sk_buffer_s* old = c->stroke_bufs[1].buffer;
  {  // below the count: that record is rewritten in a fresh buffer, from its own start
    sk_stroke_buf_emitter e(c, 1, st, sizeof(sk_stamp));
    EXPECT_EQ(std::count(s->pool->buffers.begin(), s->pool->buffers.end(), old), 1);
    e.emit(stamp(100, 100, 10), st, 10);
    e.emit(stamp(110, 120, 10), st, 10);
    sk_rect_t r = e.finish(st);
    EXPECT_EQ(r.x, 90.0f);
    EXPECT_EQ(r.y, 90.0f);
    EXPECT_EQ(r.w, 30.0f);
    EXPECT_EQ(r.h, 40.0f);
  }
  ASSERT_EQ(c->stroke_bufs.size(), 2u);
  EXPECT_EQ(c->stroke_bufs[1].count, 2u);
  EXPECT_EQ(c->stroke_bufs[1].start.index, 909);
  EXPECT_EQ(c->stroke_bufs[1].end_point, 0u);  // the stroke's point count
  sk_client_stroke_cancel(me());
}

// ---- the stage --------------------------------------------------------------------

// Emits a stamp every half pixel and notes what the stage draws.
struct ProbeTool : sk_tool_s {
  float window = 0;
  std::vector<uint32_t> resumes;
  std::set<std::array<float, 6>> transforms;

  sk_tool_s* clone(sk_client_s* new_owner) const override { return clone_params<ProbeTool>(new_owner); }
  void resume_window(bool, float* distance, float* time) const override {
    *distance = 0;
    *time = window;
  }
  void draw(sk_render_s*, float, float, float, float, const sk_stroke_buf_s&, const sk_xform_t& m, uint32_t) override {
    transforms.insert({m.a, m.b, m.c, m.d, m.tx, m.ty});
  }
  sk_rect_t update(bool, sk_stroke_advance_state* state, uint32_t resume) override {
    resumes.push_back(resume);
    sk_stroke_buf_emitter e(owner, resume, *state, sizeof(sk_stamp));
    sk__stroke_walk(
        owner->stroke, state,
        [&](float x, float y) {
          state->spacing = 0.5f;
          e.emit(sk_stamp{x, y, 2, 2, 1, 0, 0, 1, 0}, *state, 2);
          return 0.5f;
        },
        0);
    return e.finish(*state);
  }
};

ProbeTool* install_probe(sk_client_s* c) {
  release(c->tool);
  auto* tool = new ProbeTool();
  tool->owner = c;
  c->tool = tool;
  return tool;
}

TEST_F(StrokeTest, EachMirrorCopyIsDrawnOnce) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    uint8_t mode;
    float x, y;
    size_t copies;
  };
  const Case cases[] = {
      {"none", 0, 0, 0, 1},          {"left-right", 1, 600, 0, 2},     {"up-down", 2, 0, 400, 2},
      {"both", 3, 600, 400, 4},      {"radial 6", 4, 6, 0, 6},         {"radial 1", 4, 1, 0, 1},
      {"radial 1e9", 4, 1e9f, 0, 64}, {"radial NaN", 4, nan, 0, 1},    {"left-right at infinity", 1, inf, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sk_client_set_mirror(me(), c.mode, c.x, c.y);
    ProbeTool* probe = install_probe(me());
    EXPECT_EQ(sk__client_mirror_transforms(me()).size(), c.copies);
    draw(line(400, 410, 150, 2));
    EXPECT_EQ(probe->transforms.size(), c.copies);
    sk_client_stroke_cancel(me());
  }
}

// One mirror copy takes its range of cells directly; two copies of the same
// transform go the long way (a scan of every cell) and must find the same
// cells in the same order: a range off by one, cut at the canvas's edge or
// walked row by row shows here. The canvas is 3 x 2 cells.
TEST_F(StrokeTest, CellsOfOneCopyAreTheCellsTheScanOfEveryCellFinds) {
  struct Case {
    const char* name;
    sk_bounds region;
    std::vector<size_t> cells;
  };
  const Case cases[] = {
      {"inside one cell", {10, 10, 20, 20}, {0}},
      {"across a column edge", {250, 10, 260, 20}, {0, 1}},
      {"across four cells", {250, 250, 260, 260}, {0, 3, 1, 4}},
      {"the whole canvas", {0, 0, 768, 512}, {0, 3, 1, 4, 2, 5}},
      {"past the right and bottom edges", {700, 450, 2000, 2000}, {5}},
      {"the right column, both rows", {700, 200, 800, 300}, {2, 5}},
      {"before the left and top edges", {-500, -500, 3, 3}, {0}},
      {"outside the canvas", {900, 600, 950, 650}, {}},
      {"empty", sk_bounds{}, {}},
  };
  const sk_xform_t identity = sk_xform_identity();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    me()->stage_progress.mirrors = {identity};
    const std::vector<size_t> direct = sk__client_cells_of(me(), c.region, false);
    me()->stage_progress.mirrors = {identity, identity};
    EXPECT_EQ(direct, sk__client_cells_of(me(), c.region, false));
    EXPECT_EQ(direct, c.cells);
  }
}

TEST_F(StrokeTest, TheFirstPointTakesTheSecondPointsVelocity) {
  install_probe(me());
  draw(line(100, 300, 100, 10));
  const auto& p = me()->stroke->points;
  // 10 px every 4/255 s, measured over three steps (at least 25 px).
  EXPECT_FLOAT_EQ(p[1].velocity, 637.5f);
  EXPECT_EQ(p[0].velocity, p[1].velocity);
  for (const sk_point_t& q : p) EXPECT_FLOAT_EQ(q.velocity, 637.5f);
}

// Records before the window are kept; an infinite time window regenerates
// the stroke from its first record at every update.
TEST_F(StrokeTest, AnInfiniteTimeWindowRegeneratesFromTheFirstRecord) {
  for (float window : {0.0f, std::numeric_limits<float>::infinity()}) {
    SCOPED_TRACE(window);
    ProbeTool* probe = install_probe(me());
    probe->window = window;
    draw(line(50, 700, 100, 5), 64);  // 1,300 stamps: the first record (910) is full by the last update
    ASSERT_GE(me()->stroke_bufs.size(), 2u);
    std::vector<sk_point_t> more = {sk_test::pt(700, 150, 1.2)};
    sk_client_stroke_move(me(), 1, more.data());
    sk_state_update(s);
    EXPECT_EQ(probe->resumes.back() == 0, window != 0);
    sk_client_stroke_cancel(me());
  }
}

// A stamp stroke's update walks again from a resume point inside the record
// that holds the stable point, keeping the vertices before it: every
// update leaves the same stamps, records and stage pixels as a walk from
// the record's start.
TEST_F(StrokeTest, AWalkResumedInsideARecordLeavesWhatAWalkFromItsStartDoes) {
  struct Case {
    const char* name;
    float size;
    std::vector<std::pair<uint32_t, float>> params;
    uint8_t mirror;
    size_t per_move;
  };
  const Case cases[] = {
      {"plain", 16, {}, 0, 8},
      {"two points a move", 16, {}, 0, 2},
      {"smoothing window", 16, {{sk_code("smoo"), 0.3f}}, 0, 8},
      {"taper out", 16, {{sk_code("taou"), 0.2f}, {sk_code("tsiz"), 1}, {sk_code("psiz"), 0.5f}}, 0, 5},
      {"jitter and scatter", 24, {{sk_code("jsiz"), 0.5f}, {sk_code("jang"), 0.3f}, {sk_code("scat"), 0.4f}}, 0, 8},
      {"mirror copies", 16, {}, 3, 8},
      {"wide, close", 60, {{sk_code("spac"), 0.1f}}, 0, 8},
  };
  const std::vector<sk_point_t> pts = sk_test::wave(150);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint64_t> runs[2];
    size_t resume_points = 0;
    for (bool inside : {true, false}) {
      sk__stroke_buf_set_resume_points(inside);
      set_brush(c.size, c.mirror, c.params);
      std::vector<uint64_t>& run = runs[inside ? 0 : 1];
      sk_client_stroke_begin(me());
      for (size_t i = 0; i < pts.size(); i += c.per_move) {
        sk_client_stroke_move(me(), static_cast<uint32_t>(std::min(c.per_move, pts.size() - i)), &pts[i]);
        sk_state_update(s);
        for (const sk_stroke_buf_s& r : me()->stroke_bufs) {
          resume_points += inside ? r.resumes.size() : 0;
          if (!inside) {
            EXPECT_TRUE(r.resumes.empty());
          }
        }
        run.push_back(update_hash());
      }
      sk_client_stroke_cancel(me());
    }
    sk__stroke_buf_set_resume_points(true);
    EXPECT_GT(resume_points, 0u);
    ASSERT_EQ(runs[0].size(), runs[1].size());
    for (size_t k = 0; k < runs[0].size(); ++k) EXPECT_EQ(runs[0][k], runs[1][k]) << "update " << k;
  }
}

// A live update takes the samples of the last walk whose points have not
// changed instead of walking them again: every update leaves the same
// stamps, records and stage pixels, and the stroke the same layer, as full
// walks do, whatever changed behind the last walk (predictions replaced, a
// point overwritten, random draws, stamps off the canvas).
TEST_F(StrokeTest, AReplayedWalkLeavesWhatAFullWalkDoes) {
  struct Case {
    const char* name;
    float size;
    std::vector<std::pair<uint32_t, float>> params;
    uint8_t mirror;
    size_t per_move;
    float shift;       // moves the wave right, partly off the canvas
    bool predict;      // each move followed by two predicted points
    bool overwrite;    // each update's last point moved before the next
  };
  const Case cases[] = {
      {"plain", 16, {}, 0, 8, 0, false, false},
      {"one point a move", 16, {}, 0, 1, 0, false, false},
      {"jitter and scatter", 24, {{sk_code("jsiz"), 0.5f}, {sk_code("jang"), 0.3f}, {sk_code("scat"), 0.4f}}, 0, 8, 0,
       false, false},
      {"pressure and taper out", 16, {{sk_code("taou"), 0.2f}, {sk_code("tsiz"), 1}, {sk_code("psiz"), 0.5f}}, 0, 5, 0,
       false, false},
      {"mirror copies", 16, {}, 3, 8, 0, false, false},
      {"off the canvas", 16, {}, 0, 8, 420, false, false},
      {"predictions replaced", 16, {}, 0, 4, 0, true, false},
      {"a point overwritten", 16, {{sk_code("jsiz"), 0.5f}}, 0, 4, 0, false, true},
      {"wide, close", 60, {{sk_code("spac"), 0.1f}}, 0, 8, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<sk_point_t> pts = sk_test::wave(150);
    for (sk_point_t& p : pts) p.pos_x += c.shift;
    std::vector<uint64_t> runs[2];
    uint64_t replayed = 0;
    for (bool replay : {true, false}) {
      sk__brush_set_replay(replay);
      fill(layer(0)->id, 0, 0, 0, 0);  // each stroke onto an empty layer
      set_brush(c.size, c.mirror, c.params);
      std::vector<uint64_t>& run = runs[replay ? 0 : 1];
      const uint64_t before = static_cast<sk_brush*>(me()->tool)->replayed_samples();
      sk_client_stroke_begin(me());
      for (size_t i = 0; i < pts.size(); i += c.per_move) {
        sk_client_stroke_move(me(), static_cast<uint32_t>(std::min(c.per_move, pts.size() - i)), &pts[i]);
        if (c.predict && i + c.per_move + 2 <= pts.size()) {
          std::vector<sk_point_t> ahead(pts.begin() + static_cast<std::ptrdiff_t>(i + c.per_move),
                                        pts.begin() + static_cast<std::ptrdiff_t>(i + c.per_move + 2));
          for (sk_point_t& p : ahead) p.pos_y += 9, p.flags |= sk_point_flag_predicted;
          sk_client_stroke_move(me(), 2, ahead.data());
        }
        sk_state_update(s);
        if (c.overwrite) {
          sk_stroke_s* stroke = me()->stroke;
          const uint32_t last = sk_stroke_get_point_count(stroke) - 1;
          sk_point_t p = sk_stroke_get_point(stroke, last);
          p.pos_y -= 6;
          sk_stroke_set_point(stroke, last, p);
        }
        run.push_back(update_hash());
      }
      replayed += static_cast<sk_brush*>(me()->tool)->replayed_samples() - before;
      sk_client_stroke_end(me());
      sk_state_update(s);
      run.push_back(tiles_hash(0, layer(0)->tiles));
    }
    sk__brush_set_replay(true);
    EXPECT_GT(replayed, 0u);
    ASSERT_EQ(runs[0].size(), runs[1].size());
    for (size_t k = 0; k < runs[0].size(); ++k) EXPECT_EQ(runs[0][k], runs[1][k]) << "update " << k;
  }
}

// A cancelled stroke, or a participant that leaves mid-stroke, leaves the
// layer as it was, the screen without the stroke and every tile and buffer
// back in the pool.
TEST_F(StrokeTest, ACancelledStrokeLeavesNothingBehind) {
  for (bool leave : {false, true}) {
    SCOPED_TRACE(leave ? "leaving" : "cancelling");
    auto feed = [this](const sk_test::Bytes& m) {
      sk_state_command_run(s, static_cast<uint32_t>(m.size()), m.data(), sk_origin_remote);
    };
    feed(sk_test::client_add(2));
    feed(sk_test::set_size(2, 30));
    feed(sk_test::stroke_begin(2));
    feed(sk_test::stroke_move(2, line(100, 400, 100, 10)));
    sk_state_update(s);
    sk_client_s* c = sk_state_get_client_by_id(s, 2);
    size_t tiles = s->pool->tiles.size(), buffers = s->pool->buffers.size(), held = 0;
    for (sk_tile_s* t : c->stage_tiles) held += t != nullptr;
    for (sk_tile_s* t : c->stage_progress.settled_tiles) held += t != nullptr;
    const size_t records = c->stroke_bufs.size();
    ASSERT_GT(held, 0u);
    ASSERT_GT(records, 0u);
    EXPECT_NE(composite_pixels(0)[(100 * 256 + 200) * 4 + 3], 0);
    if (leave)
      feed(sk_test::message(sk::MessageData_clientRemove, 2, [](auto& b) { return sk::CreateclientRemove(b).Union(); }));
    else
      feed(sk_test::stroke_begin(2, true));
    EXPECT_EQ(s->pool->tiles.size(), tiles + held);
    EXPECT_EQ(s->pool->buffers.size(), buffers + records);
    sk_state_update(s);
    EXPECT_EQ(composite_pixels(0)[(100 * 256 + 200) * 4 + 3], 0);
    for (sk_tile_s* t : layer(0)->tiles) EXPECT_EQ(t, nullptr);
    if (!leave) feed(sk_test::message(sk::MessageData_clientRemove, 2, [](auto& b) { return sk::CreateclientRemove(b).Union(); }));
  }
}

// The stage goes onto the layer at the participant's opacity: over a
// transparent tile made for it, or over what the layer holds.
TEST_F(StrokeTest, AnEndedStrokeMakesTheLayerTileOrBlendsOverIt) {
  struct Case {
    const char* name;
    bool filled;
    std::array<uint16_t, 4> want;
  };
  const Case cases[] = {{"no tile there", false, {32768, 0, 0, 32768}}, {"over blue", true, {32768, 0, 32768, 65535}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.filled) fill(0, 0, 0, 1, 1);
    sk_client_set_color(me(), 1, 0, 0);
    sk_client_set_opacity(me(), 0.5f);
    sk_client_set_size(me(), 40);
    draw(line(60, 120, 100, 5));
    sk_client_stroke_end(me());
    ASSERT_NE(layer(0)->tiles[0], nullptr);
    std::array<uint16_t, 4> got = pixel(layer(0)->tiles[0]->image, 90, 100);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(got[k], c.want[k], 1) << k;
    if (!c.filled) {
      EXPECT_EQ(pixel(layer(0)->tiles[0]->image, 200, 200)[3], 0);
      EXPECT_EQ(layer(0)->tiles[1], nullptr);  // nothing drawn there
    }
    for (sk_tile_s* t : me()->stage_tiles) EXPECT_EQ(t, nullptr);
  }
}

// A square nib turned by 45 degrees reaches r·√2 from its centre: the
// corner that crosses into the next tile is drawn there too.
TEST_F(StrokeTest, TheCornersOfATurnedSquareNibAreDrawn) {
  auto feed = [this](const sk_test::Bytes& m) {
    sk_state_command_run(s, static_cast<uint32_t>(m.size()), m.data(), sk_origin_remote);
  };
  feed(sk_test::client_add(2));
  feed(sk_test::set_texture(2, sk_code("nib "), sk_test::rect_shape(1, 1)));
  feed(sk_test::set_param(2, sk_code("angl"), 45));
  feed(sk_test::set_size(2, 20));
  feed(sk_test::stroke_begin(2));
  // Stamps of radius 10 up to x 243.5: their corners reach x 257.6.
  feed(sk_test::stroke_move(2, line(236, 244, 100, 1)));
  sk_state_update(s);
  feed(sk_test::stroke_end(2, 0x40001));
  sk_state_update(s);
  ASSERT_NE(layer(0)->tiles[0], nullptr);
  EXPECT_GT(pixel(layer(0)->tiles[0]->image, 254, 100)[3], 0);
  ASSERT_NE(layer(0)->tiles[1], nullptr) << "the corner beyond x 256";
  EXPECT_GT(pixel(layer(0)->tiles[1]->image, 0, 100)[3], 0);
  EXPECT_EQ(pixel(layer(0)->tiles[1]->image, 0, 90)[3], 0);  // outside the square
}

TEST_F(StrokeTest, AMissingLayerAtTheEndDropsTheStroke) {
  cmd(sk::MessageData_clientSetLayer, [](auto& b) { return sk::CreateclientSetLayer(b, 7).Union(); });
  draw(line(60, 120, 100, 5));
  ImLogCapture log;
  sk_client_stroke_end(me());
  EXPECT_TRUE(log.contains("Missing layer for id 7"));
  EXPECT_EQ(me()->stroke, nullptr);
  EXPECT_TRUE(me()->stroke_bufs.empty());
  for (sk_tile_s* t : me()->stage_tiles) EXPECT_EQ(t, nullptr);
  for (sk_tile_s* t : layer(0)->tiles) EXPECT_EQ(t, nullptr);
}

// Every value a peer may send, and mirrors that are not numbers, leave a
// device drawing strokes.
TEST_F(StrokeTest, HostileSettingsStillLeaveStrokesDrawn) {
  auto feed = [this](const sk_test::Bytes& m) {
    sk_state_command_run(s, static_cast<uint32_t>(m.size()), m.data(), sk_origin_remote);
  };
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  auto mirror = [](uint8_t mode, float x, float y) {
    return sk_test::message(sk::MessageData_clientSetMirror, 2,
                            [=](auto& b) { return sk::CreateclientSetMirror(b, mode, x, y).Union(); });
  };
  auto cases = sk_test::hostile_participant_commands(2);
  cases.insert(cases.begin(), {{"radial NaN", mirror(4, nan, 0)},
                               {"radial huge", mirror(4, 1e30f, 0)},
                               {"both infinite", mirror(3, inf, -inf)},
                               {"mode unknown", mirror(200, 5, 5)}});
  feed(sk_test::client_add(2));
  uint64_t undo_id = 0x30001;
  for (const auto& [name, msg] : cases) {
    SCOPED_TRACE(name);
    feed(msg);
    sk_state_update(s);
    if (sk_state_get_client_by_id(s, 2)->stroke) continue;  // the table's own stroke
    feed(sk_test::stroke_begin(2));
    feed(sk_test::stroke_move(2, line(100, 160, 120, 6)));
    sk_state_update(s);
    feed(sk_test::stroke_end(2, undo_id++));
    sk_state_update(s);
    EXPECT_EQ(sk_state_get_client_by_id(s, 2)->stroke, nullptr);
  }
  EXPECT_NE(layer(0)->tiles[0], nullptr);
}

}  // namespace
