// The dashed and wobbler pens against the ink pen, the vertices pen, the
// quad buffer's OBJ dump, and S-curve demos of the three.
#include <cmath>
#include <cstring>
#include <fstream>
#include <string>

#include "brushes/pens/BrushPen.h"
#include "brushes/pens/IMQuadBuffer.h"
#include "brushes/pens/PenInk.h"
#include "brushes/settings/BrushPenSettings.h"
#include "tests/brushes/tools/tool_fixture.h"

namespace {

// Draws one synthetic S-curve with different presets and compares the raw quad floats, so pens
// built on PenInk can be checked against the plain ink preset byte for byte. The vertices pen is
// judged by the number of items queued on the vector stage instead. The OBJ dump is written and
// parsed back, and the demos check painted pixels against the dirty rectangle each pen reports.
class InkFamilyTest : public tools_test::CanvasTest {
 protected:
  // The quads of an S-curve drawn with a preset, as bytes.
  std::vector<float> quads(const NSAny& preset) {
    auto tool = BrushPen::create();
    tool->setStrokeParams(params);
    tool->settings()->loadSettingsFromDictionary(preset);
    // Only a PenInk exposes quad buffers. The check is a non-fatal EXPECT because ASSERT cannot be
    // used in a function that returns a value, hence the early return.
    auto ink = std::dynamic_pointer_cast<PenInk>(tool->pen());
    EXPECT_NE(ink, nullptr);
    if (!ink) return {};
    br_stroke_s* stroke = br_stroke_new();
    for (int i = 0; i <= 60; ++i) {
      br_cp_s* cp = br_cp_new();
      cp->pos_x = 40 + 7 * i;
      cp->pos_y = 160 - 60 * std::sin(i * 0.1);
      // Pressure starts at 0.5, peaks near 1 around point 31 and falls to about 0.57, so
      // pressureSize has something to act on.
      cp->pressure = 0.5f + 0.5f * std::sin(i * 0.05f);
      cp->time = i * 0.01;
      if (i == 0) br_stroke_begin(stroke, cp);
      else br_stroke_add_point(stroke, cp);
    }
    // The stroke is already complete here and no update runs in between, so the comparison does
    // not depend on update timing.
    tool->strokeNewBegin(stroke);
    tool->strokeNewEnd(stroke);
    std::vector<float> out;
    for (const auto& qb : ink->quadBuffers()) {
      const float* v = static_cast<const float*>(gpu_buffer_map(qb->gpuBuffer(), gpu_map_read));
      // A quad is 12 floats: four corners of x, y and opacity. Only quadCount() quads are copied,
      // leaving out unused capacity.
      out.insert(out.end(), v, v + size_t(qb->quadCount()) * 12);
      gpu_buffer_unmap(qb->gpuBuffer());
    }
    br_stroke_free(stroke);
    return out;
  }
  static NSAny preset(const char* algorithm, std::initializer_list<std::pair<std::string, NSAny>> values) {
    NSAny p = NSAny::dictionary({{"algorithm", algorithm}, {"size", 12.0f}, {"pressureSize", 0.5f}});
    for (const auto& [k, v] : values) p.setObject(v, k);
    return p;
  }
};

TEST_F(InkFamilyTest, DashedAtRatioOneAndStillWobblerEqualInk) {
  const std::vector<float> ink = quads(preset("basic", {}));
  // More than 100 quads are required, which keeps the comparisons below from passing on empty
  // output and the later division from having a zero divisor.
  ASSERT_GT(ink.size(), 12u * 100);
  const std::vector<float> dashed = quads(preset("dashed", {{"ratio", 1.0f}}));
  // Sizes must match first, or memcmp could read past the shorter vector.
  ASSERT_EQ(dashed.size(), ink.size());
  EXPECT_EQ(std::memcmp(dashed.data(), ink.data(), ink.size() * sizeof(float)), 0);
  const std::vector<float> still =
      quads(preset("wobbler", {{"posWobble", 0.0f}, {"sizeWobble", 0.0f}, {"flowWobble", 0.0f}}));
  ASSERT_EQ(still.size(), ink.size());
  EXPECT_EQ(std::memcmp(still.data(), ink.data(), ink.size() * sizeof(float)), 0);
  // Half the dash period drawn: about half the stamps.
  const std::vector<float> half = quads(preset("dashed", {{"ratio", 0.5f}}));
  EXPECT_NEAR(double(half.size()) / double(ink.size()), 0.5, 0.1);
  // Wobbling keeps sizes at 0.5 or more and opacities within 0..1.
  const std::vector<float> wob = quads(preset("wobbler", {{"sizeWobble", 2.0f}, {"flowWobble", 2.0f}}));
  for (size_t i = 0; i < wob.size(); i += 12) {
    EXPECT_GE(wob[i + 2], 0.0f);
    EXPECT_LE(wob[i + 2], 1.0f);
    // The first two corners span a full side, twice the half extent: a size of 0.5 gives 1, less a
    // small rounding allowance.
    EXPECT_GE(std::hypot(wob[i] - wob[i + 3], wob[i + 1] - wob[i + 4]), 2 * 0.5f - 1e-4f);
  }
}

TEST_F(InkFamilyTest, VerticesEveryTwoUnitsAtSizeOneAndNoneForAnUnknownKind) {
  auto tool = BrushPen::create();
  tool->setStrokeParams(params);
  tool->settings()->loadSettingsFromDictionary(
      NSAny::dictionary({{"algorithm", "vertices"}, {"size", 1.0f}, {"spacing", 0.25f}, {"vertex", 2}}));
  tool->strokePressure(1, 0);
  tool->strokeBegin(CGPointMake(10, 50), 0);
  for (int x = 11; x <= 30; ++x) tool->strokeMove(CGPointMake(x, 50), x * 0.01);
  // 20 unit moves: one line each, and a square every 2 units (k = 0..10).
  EXPECT_EQ(vec->itemCount(), 20u + 11u);
  // Empties the queue, so the second stroke is counted from zero.
  vec->flushCG();
  tool->settings()->params()->setValue(NSAny(3), "vertex");
  tool->strokeBegin(CGPointMake(10, 50), 0);
  for (int x = 11; x <= 30; ++x) tool->strokeMove(CGPointMake(x, 50), x * 0.01);
  EXPECT_EQ(vec->itemCount(), 20u);
}

TEST_F(InkFamilyTest, QuadBufferObjDump) {
  IMQuadBuffer qb(4, 0);
  float* v = qb.mapBuffer(4);
  for (int i = 0; i < 24; ++i) v[i] = float(i);
  // Two of the four quads are kept, matching the 24 floats written: 2 quads × 4 corners × 3.
  qb.unmap(2);
  const std::string path = std::string(INKMOOR_BINARY_DIR) + "/tests/brushes/quads.obj";
  ASSERT_TRUE(qb.debugSaveObj(path));
  std::ifstream f(path);
  int vs = 0, fs = 0, vts = 0;
  std::string line, lastF;
  while (std::getline(f, line)) {
    // rfind with position 0 tests the prefix; the space in "v " keeps "vt " lines out of this
    // count.
    vs += line.rfind("v ", 0) == 0;
    vts += line.rfind("vt ", 0) == 0;
    if (line.rfind("f ", 0) == 0) ++fs, lastF = line;
  }
  EXPECT_EQ(vs, 8);
  EXPECT_EQ(vts, 4);
  EXPECT_EQ(fs, 2);
  // OBJ indices start at 1, so the second quad uses vertices 5 to 8, while both faces share the
  // four texture coordinates.
  EXPECT_EQ(lastF, "f 5/1 6/2 7/3 8/4");
  EXPECT_FALSE(qb.debugSaveObj("/nonexistent-folder/quads.obj"));
}

TEST_F(InkFamilyTest, SCurveDemos) {
  struct Demo {
    const char* algorithm;
    float size;
    const char* png;
  } demos[] = {{"dashed", 8, "pen-dashed.png"}, {"wobbler", 8, "pen-wobbler.png"}, {"vertices", 8, "pen-vertices.png"}};
  for (const Demo& d : demos) {
    ink = make_layer();
    auto tool = BrushPen::create();
    tool->setStrokeParams(params);
    tool->settings()->loadSettingsFromDictionary(NSAny::dictionary({{"algorithm", d.algorithm}, {"size", d.size}}));
    tool->dirtyRectReset();
    const std::vector<InputSample> s = demo_samples();
    // Pens of the new style read a br_stroke_s, which must stay alive while they draw; the others
    // take the samples directly.
    if (tool->useNewStrokeStyle()) {
      br_stroke_s* stroke = br_stroke_new();
      drive_new(*tool, stroke, s);
      br_stroke_free(stroke);
    } else {
      drive(*tool, s);
    }
    // Taken before the layer is applied, so it holds what drawing alone reported.
    const CGRect reported = tool->dirtyRectGet();
    apply_and_save(*tool, d.png);
    const std::vector<uint32_t> px = ink_pixels();
    EXPECT_GT(painted(px), 300u) << d.png;
    EXPECT_EQ(painted_outside(px, reported), 0u) << d.png;
  }
}

}  // namespace
