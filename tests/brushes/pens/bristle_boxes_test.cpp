// The bristle brush's box drawer against the rasteriser: segment records
// drawn into stage tiles straight (im_bb_stage_boxes) and as instanced
// quads (im_bb_draw) leave the same bytes, box set by box set; and a whole
// bristle stroke paints the same layer either way.
#include <cmath>
#include <cstdlib>
#include <random>
#include <utility>
#include <vector>

#include "brushes/br_rand.h"
#include "brushes/im_bristles.h"
#include "brushes/im_bristles_boxes.h"
#include "brushes/pens/BrushPen.h"
#include "brushes/pens/IMQuadBuffer.h"
#include "brushes/pens/PenBristles.h"
#include "brushes/settings/BrushPenSettings.h"
#include "brushes/tip.h"
#include "platform/metal/metal_execution.h"
#include "raster/IMStage.h"
#include "raster/IMTexture.h"
#include "tests/brushes/tools/tool_fixture.h"

namespace {

constexpr int kBoxCanvasW = 512, kBoxCanvasH = 320, kBoxTile = 256;

// How a set of segments is made: `count` segments with ends inside the
// rectangle (x, y, w, h), length up to `length`, `width` wide, at random
// angles (within `turn` radians of horizontal when set) or (axis) at
// multiples of a quarter turn from half-pixel grid positions (diagonal:
// an eighth turn more, lengths and widths whole multiples of the square
// root of 2, so corners and diagonals fall on pixel centres).
struct BoxSet {
  const char* name;
  int count;
  float x, y, w, h;
  float length, width;
  bool axis;
  bool mirror;
  int nib;  // 0: the pen's round 8 x 8 nib, 1: noise 16 x 16, 2: noise 4 x 4
  float turn = 0;
  bool diagonal = false;  // (with axis) at odd multiples of an eighth turn
};

const BoxSet kBoxSets[] = {
    {"thin engine-sized segments", 900, 60, 40, 180, 140, 0.94f, 1.875f, false, false, 0},
    {"thin segments over both tile seams", 900, 220, 220, 80, 80, 0.94f, 1.875f, false, false, 1},
    {"wide rotated boxes", 120, 20, 20, 470, 280, 30, 14, false, false, 1},
    {"boxes around 8 to 40 pixels across", 300, 10, 10, 490, 300, 28, 9, false, false, 0},
    {"axis-aligned boxes on the half-pixel grid", 300, 10, 10, 490, 300, 12, 4, true, false, 0},
    {"half outside the canvas and the tiles", 400, -20, -20, 552, 360, 10, 6, false, false, 2},
    {"rows longer than a span", 40, -40, 20, 40, 280, 600, 9, false, false, 1, 0.03f},
    {"degenerate: zero and tiny lengths and widths", 400, 40, 40, 400, 240, 0.0f, 0.0f, false, false, 0},
    {"mirrored both ways", 600, 30, 30, 200, 120, 3, 3, false, true, 1},
    {"eighth-turned boxes with corners on pixel centres", 400, 10, 10, 490, 300, 4, 2.828427f, true, false, 0, 0,
     true},
};

struct Record {
  float x0, y0, x1, y1, width;
  uint32_t rgba;
};

std::vector<Record> make_records(const BoxSet& s, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> unit(0, 1);
  std::vector<Record> out;
  for (int i = 0; i < s.count; ++i) {
    Record r;
    const float a = s.axis ? float(M_PI / 2) * float(rng() % 4) + (s.diagonal ? float(M_PI / 4) : 0.0f)
                    : s.turn > 0 ? (unit(rng) * 2 - 1) * s.turn
                                 : unit(rng) * 6.2831853f;
    float len = unit(rng) * s.length, width = s.width;
    if (s.length == 0) {  // the degenerate set mixes zero, tiny and plain sizes
      const float sizes[] = {0, 1e-7f, 1e-3f, 0.5f, 2};
      len = sizes[rng() % 5];
      width = sizes[rng() % 5];
    }
    r.x0 = s.x + unit(rng) * s.w;
    r.y0 = s.y + unit(rng) * s.h;
    if (s.axis) r.x0 = std::round(r.x0 * 2) / 2, r.y0 = std::round(r.y0 * 2) / 2, len = std::round(len);
    if (s.diagonal) len *= float(M_SQRT2);
    r.x1 = r.x0 + len * std::cos(a);
    r.y1 = r.y0 + len * std::sin(a);
    if (s.axis && !s.diagonal) r.x1 = std::round(r.x1), r.y1 = std::round(r.y1);
    r.width = width;
    r.rgba = uint32_t(rng());
    out.push_back(r);
  }
  return out;
}

std::unique_ptr<IMTexture> make_nib(int kind, uint32_t seed) {
  const unsigned n = kind == 0 ? 8 : kind == 1 ? 16 : 4;
  std::vector<uint8_t> texels(n * n);
  if (kind == 0) {
    uint8_t* round = tip_mask_hardness(n, true, 1.0f, 0.5f);
    std::copy(round, round + n * n, texels.begin());
    std::free(round);
  } else {
    std::mt19937 rng(seed);
    for (uint8_t& t : texels) t = uint8_t(rng());
  }
  const uint8_t* levels[] = {texels.data()};
  return std::make_unique<IMTexture>(levels, 1, n, n, false);
}

// Counts the box drawer's calls and what it answered.
int s_box_calls = 0, s_box_accepted = 0;
bool counting_box_drawer(gpu_cmdbuf cmds, gpu_texture nib, const IMStageBoxPass* passes, uint32_t n,
                         const IMStageBoxDraw* draws) {
  ++s_box_calls;
  const bool done = im_bb_stage_boxes(cmds, nib, passes, n, draws);
  s_box_accepted += done ? 1 : 0;
  return done;
}

class BristleBoxesTest : public tools_test::CanvasTest {
 protected:
  BristleBoxesTest() : CanvasTest(CGSizeMake(kBoxCanvasW, kBoxCanvasH)) {}
  void SetUp() override {
    CanvasTest::SetUp();
    keep = im_stage_box_drawer();
  }
  void TearDown() override {
    im_stage_set_box_drawer(keep);
    MTLSetWorkerCount(0);
    for (gpu_buffer b : buffers) gpu_destroy_buffer(b);
    CanvasTest::TearDown();
  }

  IMStageQuads quads(const std::vector<Record>& records) {
    gpu_buffer_desc bd;
    bd.bytes = uint32_t(records.size() * sizeof(Record));
    bd.usage = gpu_usage_dynamic;
    gpu_buffer vb = gpu_create_buffer(&bd);
    gpu_buffer_update(vb, bd.bytes, records.data());
    buffers.push_back(vb);
    CGRect bounds = CGRectNull;
    for (const Record& r : records) {
      const float h = r.width;
      bounds = CGRectUnion(bounds, CGRectMake(std::min(r.x0, r.x1) - h, std::min(r.y0, r.y1) - h,
                                              std::fabs(r.x1 - r.x0) + 2 * h, std::fabs(r.y1 - r.y0) + 2 * h));
    }
    IMQuadBuffer qb(vb, uint32_t(records.size()), IMQuadBuffer::kNotOwned | 1);
    qb.setBounds(bounds);
    return qb.stageQuads();
  }

  // Every stage tile's bytes after drawing the set in two buffers, then
  // the second once more over the paint, with the given drawer.
  std::vector<std::vector<uint8_t>> draw(const BoxSet& s, IMStageBoxDrawer drawer, unsigned workers) {
    im_stage_set_box_drawer(drawer);
    MTLSetWorkerCount(workers);
    IMStage st(CGSizeMake(kBoxCanvasW, kBoxCanvasH), kBoxTile);
    st.setMirroringHorizontal(s.mirror, s.mirror);
    std::unique_ptr<IMTexture> nib = make_nib(s.nib, 11);
    const std::vector<Record> all = make_records(s, 5);
    const std::vector<Record> a(all.begin(), all.begin() + long(all.size() / 2)), b(all.begin() + long(all.size() / 2), all.end());
    const IMStageQuads qa = quads(a), qb = quads(b);
    st.stamp(*nib, {qa, qb}, CGRectUnion(qa.bounds, qb.bounds), false);
    st.stamp(*nib, {qb}, qb.bounds, false);
    MTLWaitUntilIdle();
    std::vector<std::vector<uint8_t>> tiles;
    for (int32_t y = 0; y < st.yTiles(); ++y)
      for (int32_t x = 0; x < st.xTiles(); ++x) {
        bool colour = false;
        std::shared_ptr<IMStageTile> t = st.tileAtX(uint32_t(x), uint32_t(y), &colour);
        std::vector<uint8_t> bytes;
        if (t) {
          bytes.resize(size_t(kBoxTile) * kBoxTile * 4);
          gpu_texture_read(t->gpuTexture(), bytes.data());
        }
        tiles.push_back(std::move(bytes));
      }
    return tiles;
  }

  IMStageBoxDrawer keep = nullptr;
  std::vector<gpu_buffer> buffers;
};

size_t painted_bytes(const std::vector<std::vector<uint8_t>>& tiles) {
  size_t n = 0;
  for (const auto& t : tiles)
    for (uint8_t v : t) n += v != 0;
  return n;
}

TEST_F(BristleBoxesTest, EveryBoxSetLeavesTheRasterisersBytesOnAnyWorkerCount) {
  for (const BoxSet& s : kBoxSets) {
    SCOPED_TRACE(s.name);
    const auto want = draw(s, nullptr, 1);
    EXPECT_GT(painted_bytes(want), 0u);
    // Workers, and whether small boxes go eight at a time.
    const std::pair<unsigned, bool> runs[] = {{1u, true}, {3u, true}, {1u, false}};
    for (auto [workers, lanes] : runs) {
      SCOPED_TRACE(lanes ? "eight boxes at a time" : "box by box");
      s_box_calls = s_box_accepted = 0;
      const bool keepLanes = im_bb_box_lanes(lanes);
      const auto got = draw(s, &counting_box_drawer, workers);
      im_bb_box_lanes(keepLanes);
      EXPECT_EQ(s_box_calls, 2);
      EXPECT_EQ(s_box_accepted, 2);
      ASSERT_EQ(got.size(), want.size());
      for (size_t i = 0; i < got.size(); ++i) {
        ASSERT_EQ(got[i].size(), want[i].size()) << "tile " << i << ", workers " << workers;
        size_t differ = 0, first = got[i].size();
        for (size_t k = 0; k < got[i].size(); ++k)
          if (got[i][k] != want[i][k]) {
            ++differ;
            first = std::min(first, k);
          }
        EXPECT_EQ(differ, 0u) << "tile " << i << ", workers " << workers << ", first at pixel (" << first / 4 % kBoxTile
                              << ", " << first / 4 / kBoxTile << ")";
      }
    }
  }
}

TEST_F(BristleBoxesTest, AWholeStrokePaintsTheSameLayerWithEitherDrawer) {
  std::vector<uint32_t> layers[2];
  const br_rand_s seed = *params->rand();
  for (int boxes = 0; boxes < 2; ++boxes) {
    *params->rand() = seed;
    im_stage_set_box_drawer(boxes ? &counting_box_drawer : nullptr);
    s_box_accepted = 0;
    ink = make_layer();
    auto tool = BrushPen::create();
    tool->setStrokeParams(params);
    tool->settings()->loadSettingsFromDictionary(NSAny::dictionary(
        {{"algorithm", "bristles"}, {"size", 40.0f}, {"density", 1.0f}, {"length", 5}, {"thickness", 3.0f}}));
    br_stroke_s* stroke = br_stroke_new();
    drive_new(*tool, stroke, demo_samples());
    br_stroke_free(stroke);
    comp->applyBufferToLayer(*ink, 0, params->color(), 1);
    stage->clear();
    layers[boxes] = ink_pixels();
    if (boxes) {
      EXPECT_GT(s_box_accepted, 0);
    }
  }
  EXPECT_GT(painted(layers[0]), 3000u);
  EXPECT_TRUE(layers[0] == layers[1]);
}

// The update kernel's eight-bristle steps against its plain ones: whole
// strokes (bristle counts that leave a remainder past eight, one to ten
// segments, noise and mixing on) paint the same layer either way.
TEST_F(BristleBoxesTest, TheUpdateKernelsVectorStepsMoveTheBristlesAsItsPlainSteps) {
  struct Brush {
    float size, density;
    int length;
    float noise;
  };
  const Brush brushes[] = {{42, 1, 5, 0.13f}, {13, 0.7f, 1, 0.5f}, {70, 0.45f, 10, 0.0f}};
  const br_rand_s seed = *params->rand();
  for (const Brush& b : brushes) {
    SCOPED_TRACE(b.size);
    std::vector<uint32_t> layers[2];
    int32_t bristles = 0;
    for (int lanes = 0; lanes < 2; ++lanes) {
      *params->rand() = seed;
      const bool keep = im_bb_kernel_lanes(lanes == 1);
      ink = make_layer();
      auto tool = BrushPen::create();
      tool->setStrokeParams(params);
      tool->settings()->loadSettingsFromDictionary(NSAny::dictionary({{"algorithm", "bristles"},
                                                                      {"size", b.size},
                                                                      {"density", b.density},
                                                                      {"length", b.length},
                                                                      {"noiseAmp", b.noise},
                                                                      {"thickness", 3.0f}}));
      br_stroke_s* stroke = br_stroke_new();
      drive_new(*tool, stroke, demo_samples());
      br_stroke_free(stroke);
      im_bb_kernel_lanes(keep);
      comp->applyBufferToLayer(*ink, 0, params->color(), 1);
      stage->clear();
      layers[lanes] = ink_pixels();
      bristles = im_bb_count(std::dynamic_pointer_cast<PenBristles>(tool->pen())->engine());
    }
    EXPECT_GT(bristles % 8, 0);
    EXPECT_GT(painted(layers[0]), 1000u);
    EXPECT_TRUE(layers[0] == layers[1]);
  }
}

}  // namespace
