// The GPU bristle brush: the engine's bristle count, footprint, batching,
// kernel and buffer reuse and colour intake, and the bristle pen's tiles,
// taps, dry pick-up, mix modes and demo stroke through the stage.
#include <cmath>
#include <cstdlib>
#include <vector>

#include "brushes/im_bristles.h"
#include "brushes/tip.h"
#include "brushes/pens/BrushPen.h"
#include "brushes/pens/IMQuadBuffer.h"
#include "brushes/pens/PenBristles.h"
#include "brushes/settings/BrushPenSettings.h"
#include "platform/metal/MTLBuffer.h"
#include "raster/IMTexture.h"
#include "tests/brushes/tools/tool_fixture.h"

namespace {

// What the engine handed out through emit_quads.
struct Emitted {
  // One entry per emit_quads call, holding its number of steps; quads and bounds below get one
  // entry per step instead.
  std::vector<int32_t> batches;
  std::vector<uint32_t> quads;
  std::vector<im_rect> bounds;
  int tileCalls = 0;
};

// The bounds and counts are copied out during the call, so the tests can inspect them after the
// engine has gone on or been freed.
void record_quads(void* user, int32_t n, const im_rect* bounds, const gpu_buffer*, const uint32_t* quads) {
  auto* e = static_cast<Emitted*>(user);
  e->batches.push_back(n);
  for (int32_t i = 0; i < n; ++i) e->quads.push_back(quads[i]), e->bounds.push_back(bounds[i]);
}

// Answers that no tiles are there, so a directly fed engine has no layer to pick colour from; the
// count only shows whether it asked.
void count_tiles(void* user, int32_t* count, gpu_texture*, im_rect*, float, float, float, float) {
  ++static_cast<Emitted*>(user)->tileCalls;
  *count = 0;
}

// One bristle's paint as stored by the kernels (premultiplied r, g, b, a).
struct Paint {
  float r, g, b, a;
};

// Reads the bristle buffer back from the engine. A bristle takes 28 floats with its paint at 22 to
// 25, so the second one's paint is at floats 50 to 53. A change to the kernels' bristle layout has
// to be repeated here.
std::vector<Paint> paints(im_bb_s* bb) {
  const auto* f = static_cast<const float*>(gpu_buffer_map(im_bb_bristle_buffer(bb), gpu_map_read));
  std::vector<Paint> out;
  for (int32_t i = 0; i < im_bb_count(bb); ++i) {
    const float* p = f + size_t(i) * 28 + 22;
    out.push_back({p[0], p[1], p[2], p[3]});
  }
  gpu_buffer_unmap(im_bb_bristle_buffer(bb));
  return out;
}

class BristlesTest : public tools_test::CanvasTest {
 protected:
  void SetUp() override {
    CanvasTest::SetUp();
    tool = BrushPen::create();
    tool->setStrokeParams(params);
    tool->settings()->loadSettingsFromDictionary(NSAny::dictionary({{"algorithm", "bristles"}, {"size", 20.0f}}));
    pen = std::dynamic_pointer_cast<PenBristles>(tool->pen());
    // Stops here if the settings produced another kind of pen, since the cast then gives null and
    // the tests use pen unchecked.
    ASSERT_NE(pen, nullptr);
    stroke = br_stroke_new();
  }
  void TearDown() override {
    br_stroke_free(stroke);
    CanvasTest::TearDown();
  }
  void add(float x, float y, double t) {
    br_cp_s* cp = br_cp_new();
    cp->pos_x = x, cp->pos_y = y, cp->pressure = 1, cp->time = t;
    // The first point has to open the stroke; later ones are appended.
    if (stroke->point_count == 0) br_stroke_begin(stroke, cp);
    else br_stroke_add_point(stroke, cp);
  }
  void set(const char* key, NSAny value) {
    // The value is set through a local NSAny, so this works only while that handle shares its
    // dictionary with the tool's settings. Tests then call strokeNewBegin or settingsChanged to
    // make the pen take the value up.
    NSAny values = tool->settings()->params()->values();
    values.setObject(value, key);
  }

  // An engine fed directly, recording what it emits.
  im_bb_params_s engineParams(int32_t count, float length) {
    // The callbacks write into this fixture's emitted member through user, so an engine given
    // these parameters must not emit after the test ends.
    im_bb_params_s p;
    p.size = 20;
    p.count = count;
    p.bristle_length = length;
    p.thickness = 2;
    p.aspect_y = 0.5f;
    p.seed = 7;
    p.user = &emitted;
    p.emit_quads = record_quads;
    p.get_tiles = count_tiles;
    return p;
  }

  std::shared_ptr<BrushPen> tool;
  std::shared_ptr<PenBristles> pen;
  br_stroke_s* stroke;
  Emitted emitted;
};

TEST_F(BristlesTest, BristleCountFollowsSizeAndDensityWithAtLeastOne) {
  // The counts fit 2 × size × density: 2 × 20 × 0.6 = 24 and 2 × 100 × 1 = 200. Products below
  // one, such as 2 × 0.8 × 0.6 = 0.96, still give one bristle.
  struct Case {
    float size, density;
    int32_t count;
  } cases[] = {{0.8f, 0.6f, 1}, {1.0f, 0.4f, 1}, {1.0f, 0.5f, 1}, {20, 0.6f, 24}, {10, 0.05f, 1}, {100, 1, 200}};
  add(10, 10, 0);
  for (const Case& c : cases) {
    tool->settings()->setSize(c.size);
    set("density", c.density);
    pen->strokeNewBegin(stroke);
    EXPECT_EQ(im_bb_count(pen->engine()), c.count) << c.size << " " << c.density;
  }
}

TEST_F(BristlesTest, OffsetsFillTheFootprintEllipse) {
  im_bb_s* bb = im_bb_new();
  im_bb_params_s p = engineParams(2000, 3);
  p.size = 40;
  p.aspect_y = 0.25f;
  im_bb_set_params(bb, &p);
  const auto* o = static_cast<const float*>(gpu_buffer_map(im_bb_offset_buffer(bb), gpu_map_read));
  float maxX = 0, maxY = 0;
  for (int i = 0; i < p.count; ++i) {
    // Divides by the half axes, 40 / 2 = 20 across and 40 × 0.25 / 2 = 5 down, which turns the
    // ellipse into a unit circle. The small tolerance allows for rounding at the rim.
    const float u = o[2 * i] / 20, v = o[2 * i + 1] / 5;
    EXPECT_LE(u * u + v * v, 1.0f + 1e-4f) << i;
    maxX = std::max(maxX, std::fabs(o[2 * i])), maxY = std::max(maxY, std::fabs(o[2 * i + 1]));
  }
  gpu_buffer_unmap(im_bb_offset_buffer(bb));
  // They fill it, not a small part of it.
  EXPECT_GT(maxX, 19.0f);
  EXPECT_GT(maxY, 4.5f);
  im_bb_free(bb);
}

TEST_F(BristlesTest, FortyStepsEmitABatchOfThirtyTwoThenEight) {
  im_bb_s* bb = im_bb_new();
  im_bb_params_s p = engineParams(30, 4);
  im_bb_set_params(bb, &p);
  gpu_cmdbuf cmds = gpu_cmdbuf_begin("test");
  gpu_encoder enc = gpu_compute_begin(cmds);
  const float color[4] = {0.2f, 0.4f, 0.6f, 1};
  im_bb_move_to(bb, enc, 100, 100, 1, 0, color);
  for (int i = 1; i <= 40; ++i) {
    // With size 20, thickness 2 and length 4 the square is 2 × (20 + 4) = 48 wide.
    const im_rect r = im_bb_stroke_to(bb, enc, 100 + 2.0f * i, 100, 1, 0);
    // Half the square: size + thickness × length / 2.
    EXPECT_FLOAT_EQ(r.w, 2 * (20 + 2 * 4 * 0.5f));
  }
  // The first 32 steps go out by themselves as soon as the batch is full; the other 8 stay pending
  // until im_bb_flush.
  EXPECT_EQ(emitted.batches, std::vector<int32_t>({32}));
  im_bb_flush(bb);
  gpu_compute_end(enc);
  gpu_destroy_encoder(enc);
  gpu_cmdbuf_commit(cmds);
  gpu_destroy_cmdbuf(cmds);
  EXPECT_EQ(emitted.batches, std::vector<int32_t>({32, 8}));
  // Each step draws every segment of every bristle: 30 × 4 = 120 quads.
  for (uint32_t q : emitted.quads) EXPECT_EQ(q, 30u * 4);
  // Without pick-up (rate 0, paint loaded) no tile is asked for.
  EXPECT_EQ(emitted.tileCalls, 0);
  // The last step's segments lie in its square.
  const im_rect last = emitted.bounds.back();
  // GPU-private: read through the buffer's memory.
  const auto* q = reinterpret_cast<const float*>(gpu_buffer_get_native(im_bb_vertex_buffer(bb, 7))->gpuData());
  // Step 40 is the eighth of the second batch, so its quads are in vertex buffer 39 % 32 = 7. A
  // quad is six floats long, its two ends in the first four; e picks the end.
  for (int i = 0; i < 30 * 4; ++i) {
    const float* r = q + 6 * i;
    for (int e = 0; e < 2; ++e) {
      EXPECT_GE(r[2 * e], last.x);
      EXPECT_LE(r[2 * e], last.x + last.w);
      EXPECT_GE(r[2 * e + 1], last.y);
      EXPECT_LE(r[2 * e + 1], last.y + last.h);
    }
  }
  im_bb_free(bb);
}

TEST_F(BristlesTest, LengthsBeyondTheKernelsAreCappedAndFractionsTruncated) {
  im_bb_s* bb = im_bb_new();
  // One engine runs through all cases, so its length grows from call to call, and the repeated 4.5
  // checks that setting the same value again changes nothing.
  struct Case {
    float length;
    int32_t segments;
  } cases[] = {{1, 1}, {4.5f, 4}, {4.5f, 4}, {10, 10}, {15, 10}};
  for (const Case& c : cases) {
    im_bb_params_s p = engineParams(40, c.length);
    im_bb_set_params(bb, &p);
    EXPECT_EQ(im_bb_length(bb), c.segments) << c.length;
    // Even the longest case needs only 40 × 10 = 400 quads, so this checks the minimum buffer size
    // of 1024 quads.
    EXPECT_GE(gpu_buffer_get_capacity(im_bb_vertex_buffer(bb, 0)), 1024u * im_bb_quad_bytes);
  }
  im_bb_free(bb);
}

TEST_F(BristlesTest, ColoursEnteringTheEngineAreClamped) {
  im_bb_s* bb = im_bb_new();
  im_bb_params_s p = engineParams(8, 2);
  im_bb_set_params(bb, &p);
  gpu_cmdbuf cmds = gpu_cmdbuf_begin("test");
  gpu_encoder enc = gpu_compute_begin(cmds);
  // Too high, negative, not a number, and an alpha above 1. They should become 1, 0, 0 and 1; with
  // alpha 1 the premultiplied paint equals the plain colour.
  const float wide[4] = {1.4f, -0.3f, NAN, 1.2f};
  im_bb_move_to(bb, enc, 50, 50, 0, 1, wide);
  gpu_compute_end(enc);
  gpu_destroy_encoder(enc);
  gpu_cmdbuf_commit(cmds);
  gpu_destroy_cmdbuf(cmds);
  for (const Paint& c : paints(bb)) {
    EXPECT_FLOAT_EQ(c.r, 1);
    EXPECT_FLOAT_EQ(c.g, 0);
    EXPECT_FLOAT_EQ(c.b, 0);
    EXPECT_FLOAT_EQ(c.a, 1);
  }
  im_bb_free(bb);
}

TEST_F(BristlesTest, LengthRebuildsKernelsWhileFlowRebuildsNothing) {
  add(10, 10, 0);
  pen->strokeNewBegin(stroke);
  gpu_kernel before[5], after[5];
  im_bb_kernels(pen->engine(), before);
  const gpu_buffer vb0 = im_bb_vertex_buffer(pen->engine(), 0), bristles = im_bb_bristle_buffer(pen->engine());
  set("flow", 0.3f);
  set("jitterHue", 0.05f);
  set("noiseAmp", 0.02f);
  // Changed settings reach the engine when a stroke begins, so the ids are compared after a second
  // begin.
  pen->strokeNewBegin(stroke);
  im_bb_kernels(pen->engine(), after);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(after[i].id, before[i].id) << i;
  EXPECT_EQ(im_bb_vertex_buffer(pen->engine(), 0).id, vb0.id);
  EXPECT_EQ(im_bb_bristle_buffer(pen->engine()).id, bristles.id);
  // Length 4 → 6: five new kernels; 24 bristles × 6 quads still fit the
  // 1024-quad buffers, which stay.
  set("length", 6);
  pen->strokeNewBegin(stroke);
  im_bb_kernels(pen->engine(), after);
  for (int i = 0; i < 5; ++i) {
    EXPECT_NE(after[i].id, 0u);
    // The array before still holds the ids from the first begin, so a kernel kept for the old
    // length would show up as an equal id.
    EXPECT_NE(after[i].id, before[i].id) << i;
  }
  EXPECT_EQ(im_bb_vertex_buffer(pen->engine(), 0).id, vb0.id);
  // 200 bristles × 10 quads need larger vertex buffers.
  tool->settings()->setSize(100);
  set("density", 1.0f);
  set("length", 10);
  pen->strokeNewBegin(stroke);
  // Slot 31 is the last of a batch's 32 step buffers, so growing only the first ones would not
  // pass.
  EXPECT_GE(gpu_buffer_get_capacity(im_bb_vertex_buffer(pen->engine(), 31)), 2000u * im_bb_quad_bytes);
}

TEST_F(BristlesTest, MixModesMapToKernelModesAndStageBlending) {
  // Values 1 and 3 share kernel mode 1 and differ only in linear blending. The unknown value 7
  // falls back to mode 0, but without the linear blending that value 0 turns on.
  struct Case {
    int value;
    int32_t mode;
    bool linear;
  } cases[] = {{0, 0, true}, {1, 1, false}, {2, 2, true}, {3, 1, true}, {7, 0, false}};
  add(10, 10, 0);
  for (const Case& c : cases) {
    // Cleared before each case, so a true afterwards was set by this case's strokeNewBegin and not
    // left over from the one before.
    stage->setLinearBlend(false);
    set("mixMode", c.value);
    pen->strokeNewBegin(stroke);
    EXPECT_EQ(pen->lastParams().mix_mode, c.mode) << c.value;
    EXPECT_EQ(stage->linearBlend(), c.linear) << c.value;
  }
}

TEST_F(BristlesTest, GetTilesKeepsTheFirstSixtyFourExistingTilesRowByRow) {
  auto layer = std::make_shared<IMLayer>(CGSizeMake(1024, 1024), 64);
  // Tiles in a 12 × 12 block from (0, 0), except tile (3, 1).
  std::vector<uint32_t> red(768 * 768, 0xffff0000u);
  // 768 / 64 = 12 tiles each way, in a layer of 16 × 16.
  layer->setBits(red.data(), CGRectMake(0, 0, 768, 768));
  std::vector<uint32_t> clear(64 * 64, 0);
  layer->setBits(clear.data(), CGRectMake(3 * 64, 64, 64, 64));
  params->setActiveLayer(layer);
  std::vector<CGPoint> expected;
  // Row 0 gives 12 tiles, row 1 gives 11 because of the hole, rows 2 to 4 bring the sum to 59, and
  // the last five come from row 5, ending at tile (4, 5).
  for (int y = 0; y < 16 && expected.size() < 64; ++y)
    for (int x = 0; x < 16 && expected.size() < 64; ++x)
      if (x < 12 && y < 12 && !(x == 3 && y == 1) && layer->getTileX(uint32_t(x), uint32_t(y)))
        expected.push_back(CGPointMake(x * 64, y * 64));
  ASSERT_EQ(expected.size(), 64u);
  // Goes in as the room in the arrays and comes back as the number of tiles written.
  int32_t n = 64;
  gpu_texture tex[64];
  im_rect rects[64];
  PenBristles::getTiles(pen.get(), &n, tex, rects, -10, -10, 900, 900);
  ASSERT_EQ(n, 64);
  for (int i = 0; i < 64; ++i) {
    EXPECT_EQ(rects[i].x, expected[size_t(i)].x) << i;
    EXPECT_EQ(rects[i].y, expected[size_t(i)].y) << i;
    EXPECT_EQ(rects[i].w, 64);
    EXPECT_NE(tex[i].id, 0u);
  }
  // Outside the layer: nothing.
  n = 64;
  PenBristles::getTiles(pen.get(), &n, tex, rects, 2000, 2000, 50, 50);
  EXPECT_EQ(n, 0);
}

TEST_F(BristlesTest, ATapPaintsInsideTheReportedRectangle) {
  add(200, 150, 0);
  tool->dirtyRectReset();
  tool->strokeNewBegin(stroke);
  // A single point gives the update nothing to draw. The tap is painted by strokeNewEnd, which
  // reports its area through the tool's dirty rectangle.
  EXPECT_TRUE(CGRectIsNull(tool->strokeNewUpdate(stroke)));
  tool->strokeNewEnd(stroke);
  const CGRect reported = tool->dirtyRectGet();
  ASSERT_FALSE(CGRectIsNull(reported));
  EXPECT_TRUE(CGRectContainsPoint(reported, CGPointMake(200, 150)));
  comp->applyBufferToLayer(*ink, params->blendMode(), params->color(), tool->getOpacity());
  const std::vector<uint32_t> px = ink_pixels();
  EXPECT_GT(painted(px), 20u);
  // Paint outside the reported rectangle would be missed by whoever redraws only that area.
  EXPECT_EQ(painted_outside(px, reported), 0u);
}

TEST_F(BristlesTest, ADryBrushOverRedStartsWithRedBristles) {
  std::vector<uint32_t> red(200 * 200, 0xffff0000u);
  ink->setBits(red.data(), CGRectMake(100, 60, 200, 200));
  params->setActiveLayer(ink);
  set("mixDry", true);
  set("mixRate", 0.02f);
  // The points run from x = 150 to 170 at y = 150, so a brush of size 20 stays well inside the red
  // block, which covers 100 to 300 by 60 to 260.
  for (int i = 0; i < 6; ++i) add(150 + 4.0f * i, 150, i * 0.01);
  tool->strokeNewBegin(stroke);
  // The dry stroke passes on 0.2 although the setting is 0.02.
  EXPECT_FLOAT_EQ(pen->lastParams().mix_rate, 0.2f);
  EXPECT_EQ(pen->lastParams().mix_start, 0);
  tool->strokeNewUpdate(stroke);
  // Read after the update but before any end of stroke, while the bristles still carry the colour
  // picked up from the layer.
  const std::vector<Paint> ps = paints(pen->engine());
  ASSERT_FALSE(ps.empty());
  for (const Paint& c : ps) {
    EXPECT_NEAR(c.a, 1, 1e-3);
    EXPECT_NEAR(c.r, 1, 1e-3);
    EXPECT_NEAR(c.g, 0, 1e-3);
    EXPECT_NEAR(c.b, 0, 1e-3);
  }
}

TEST_F(BristlesTest, AThickerBristleDropsTheNibForALargerOne) {
  add(10, 10, 0);
  pen->strokeNewBegin(stroke);
  ASSERT_NE(pen->stamp(), nullptr);
  EXPECT_EQ(pen->stamp()->size().width, 8);  // thickness 2.5: nextPow2(6)
  set("thickness", 9.0f);
  pen->settingsChanged();
  // The old nib goes at once, but its replacement is only made when the next stroke begins.
  EXPECT_EQ(pen->stamp(), nullptr);
  pen->strokeNewBegin(stroke);
  EXPECT_EQ(pen->stamp()->size().width, 16);  // nextPow2(10)
}

// Whatever the bristles' "round" aspect, the nib is the round tip.
TEST_F(BristlesTest, TheNibIsRoundWhateverTheRoundSetting) {
  add(10, 10, 0);
  // The mask is 8 × 8, one byte per texel, and has to be released with std::free, so it is copied
  // into a vector first.
  uint8_t* round = tip_mask_hardness(8, true, 1.0f, 0.5f);
  const std::vector<uint8_t> want(round, round + 64);
  std::free(round);
  for (float r : {0.0f, 0.125f, 1.0f}) {
    // A new tool for each value, so that no nib made for an earlier setting can be reused.
    auto t = BrushPen::create();
    t->setStrokeParams(params);
    t->settings()->loadSettingsFromDictionary(NSAny::dictionary({{"algorithm", "bristles"}, {"size", 20.0f}, {"round", r}}));
    auto p = std::dynamic_pointer_cast<PenBristles>(t->pen());
    ASSERT_NE(p, nullptr);
    p->strokeNewBegin(stroke);
    ASSERT_NE(p->stamp(), nullptr);
    std::vector<uint8_t> got(64);
    gpu_texture_read(p->stamp()->gpuTexture(), got.data());
    EXPECT_EQ(got, want) << "round " << r;
  }
}

TEST_F(BristlesTest, DemoStrokeThroughTheStage) {
  tool->settings()->loadSettingsFromDictionary(
      NSAny::dictionary({{"algorithm", "bristles"}, {"size", 36.0f}, {"thickness", 3.0f}, {"length", 6}}));
  pen = std::dynamic_pointer_cast<PenBristles>(tool->pen());
  tool->dirtyRectReset();
  // Here the stroke begins while it has no points yet; they arrive one by one below.
  tool->strokeNewBegin(stroke);
  CGRect returned = CGRectNull;
  const std::vector<InputSample> s = demo_samples();
  for (size_t i = 0; i < s.size(); ++i) {
    br_cp_s* cp = br_cp_new();
    cp->pos_x = s[i].x, cp->pos_y = s[i].y, cp->pressure = s[i].pressure, cp->time = s[i].t;
    if (i == 0) br_stroke_begin(stroke, cp);
    else br_stroke_add_point(stroke, cp);
    // The canvas adds what each update returns; the end adds its own.
    if (i % 4 == 0) returned = CGRectUnion(returned, tool->strokeNewUpdate(stroke));
  }
  tool->strokeNewEnd(stroke);
  // Neither part is enough alone: the updates return their areas, while the end leaves its area in
  // the dirty rectangle.
  const CGRect reported = CGRectUnion(returned, tool->dirtyRectGet());
  apply_and_save(*tool, "pen-bristles.png");
  const std::vector<uint32_t> px = ink_pixels();
  EXPECT_GT(painted(px), 3000u);
  EXPECT_EQ(painted_outside(px, reported), 0u);
}

// The stage draws bristle quads (kind 1) in any program that links the
// bristle engine, whether or not one was made yet: run in a fresh process
// that makes none.
class BristleQuadsDeathTest : public tools_test::CanvasTest {
 protected:
  // One opaque red segment, 80 long and 12 wide, stamped and applied: 0
  // when it is on the layer where it should be and nowhere else.
  int stampOneSegment() {
    // Matches the layout of a bristle quad: two ends, width, then the colour with red in the
    // lowest byte, unlike the layer's pixels, where red is 0xffff0000.
    struct {
      float x0, y0, x1, y1, width;
      uint32_t rgba;
    } quad = {40, 50, 120, 50, 12, 0xff0000ffu};
    gpu_buffer_desc bd;
    bd.bytes = sizeof quad;
    bd.usage = gpu_usage_dynamic;
    gpu_buffer vb = gpu_create_buffer(&bd);
    gpu_buffer_update(vb, sizeof quad, &quad);
    std::vector<uint8_t> white(64, 255);
    const uint8_t* levels[] = {white.data()};
    IMTexture nib(levels, 1, 8, 8, false);
    // Kind 1 marks bristle quads. With kNotOwned the buffer stays this function's to destroy,
    // which happens only after the stamp has been applied and read back.
    IMQuadBuffer qb(vb, 1, IMQuadBuffer::kNotOwned | 1);
    // The segment widened by half its width, 6: x from 40 - 6 = 34 to 126, y from 44 to 56.
    qb.setBounds(CGRectMake(34, 44, 92, 12));
    stage->stamp(nib, {qb.stageQuads()}, qb.bounds(), false);
    comp->applyBufferToLayer(*ink, 0, params->color(), 1);
    const std::vector<uint32_t> px = ink_pixels();
    gpu_destroy_buffer(vb);
    // Pixel (80, 50) is the middle of the segment and (80, 10) lies far above it. The result
    // serves as the child's exit code.
    return px[50 * 512 + 80] != 0 && px[10 * 512 + 80] == 0 ? 0 : 1;
  }
};

TEST_F(BristleQuadsDeathTest, TheStageDrawsThemBeforeAnyBristleEngine) {
  // In this style the child runs the test binary afresh instead of continuing from a fork, so
  // engines made by earlier tests do not exist in it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(stampOneSegment()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
