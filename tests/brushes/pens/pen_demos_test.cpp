// Every procedural pen draws the demo S-curve through the canvas path: it
// paints, keeps its paint inside the rectangle it reported, and draws the
// same bytes twice from the same seeds (the C library generator and the
// stroke parameters' generator). Each writes a PNG to look at
// (tests/brushes/tools/pen-*.png in the build folder).
#include <cstdlib>

#include "brushes/pens/BrushPen.h"
#include "brushes/pens/PenMagnetic.h"
#include "brushes/settings/BrushPenSettings.h"
#include "tests/brushes/pens/pen_host.h"
#include "tests/brushes/tools/tool_fixture.h"

namespace {

struct Demo {
  const char* algorithm;  // nullptr: the magnetic pen, which has no number
  float size;
  const char* png;
  size_t minPainted;
  std::initializer_list<std::pair<std::string, NSAny>> values = {};
};

class PenDemoTest : public tools_test::CanvasTest {
 protected:
  std::shared_ptr<BrushPen> make_tool(const Demo& d) {
    std::shared_ptr<BrushPen> tool;
    if (d.algorithm) {
      tool = BrushPen::create();
      NSAny preset = NSAny::dictionary({{"algorithm", d.algorithm}, {"size", d.size}});
      for (const auto& [k, v] : d.values) preset.setObject(v, k);
      tool->settings()->loadSettingsFromDictionary(preset);
    } else {
      tool = PenHost::create(std::make_shared<PenMagnetic>());
      tool->settings()->setSizeMin(0.5f, 100);
      tool->settings()->setSize(d.size);
    }
    tool->setStrokeParams(params);
    return tool;
  }

  // New-style pens get the samples as stroke points with a redraw every
  // four; the rectangle is what the updates returned and reported.
  CGRect drive_new(BrushPen& tool, const std::vector<InputSample>& s) {
    br_stroke_s* stroke = br_stroke_new();
    CGRect rect = CGRectNull;
    tool.strokeNewBegin(stroke);
    for (size_t i = 0; i < s.size(); ++i) {
      br_cp_s* cp = br_cp_new();
      cp->pos_x = s[i].x, cp->pos_y = s[i].y, cp->pressure = s[i].pressure, cp->time = s[i].t;
      if (i == 0) br_stroke_begin(stroke, cp);
      else br_stroke_add_point(stroke, cp);
      if (i % 4 == 0) rect = CGRectUnion(rect, tool.strokeNewUpdate(stroke));
    }
    tool.strokeNewEnd(stroke);
    br_stroke_free(stroke);
    return rect;
  }

  // Draws the demo from fixed seeds onto a fresh ink layer; returns its
  // pixels and the reported rectangle.
  std::vector<uint32_t> draw(const Demo& d, const br_rand_s& seed, CGRect* reported, bool save) {
    ink = make_layer();
    std::shared_ptr<BrushPen> tool = make_tool(d);
    const std::vector<InputSample> s = demo_samples();
    CGRect rect = CGRectNull;
    if (tool->useNewStrokeStyle()) {
      std::srand(4242);
      *params->rand() = seed;
      rect = drive_new(*tool, s);
    } else {
      // The canvas interpolates a stroke at the rate the pen chose at the
      // previous stroke's begin: a short stroke first, wiped.
      std::srand(4242);
      *params->rand() = seed;
      drive(*tool, {s[0], s[1]});
      vec->flush();
      comp->stage()->clear();
      tool->clearHistory();
      tool->dirtyRectReset();
      std::srand(4242);
      *params->rand() = seed;
      drive(*tool, s);
    }
    *reported = CGRectUnion(rect, tool->dirtyRectGet());
    if (save) {
      apply_and_save(*tool, d.png);
    } else {
      comp->applyBufferToLayer(*ink, params->blendMode(), params->color(), tool->getOpacity());
      comp->stage()->clear();
    }
    return ink_pixels();
  }
};

TEST_F(PenDemoTest, SCurveInsideItsRectangleAndRepeatable) {
  const Demo demos[] = {
      {"rake", 30, "pen-rake.png", 1500},          {"ribbon", 24, "pen-ribbon.png", 1500},
      {"thicker", 24, "pen-thicker.png", 1500},    {"thinner", 24, "pen-thinner.png", 1500},
      {"dripper", 6, "pen-dripper.png", 1500},     {"parametric", 16, "pen-parametric.png", 1500},
      {"3D", 12, "pen-3d.png", 1500},              {"particles", 4, "pen-particles.png", 1000},
      {"dots", 12, "pen-dots.png", 1000, {{"rmin", 0.4f}, {"rmax", 0.8f}}},          {"fur", 3, "pen-fur.png", 1000},
      {"grass", 16, "pen-grass.png", 1000},        {nullptr, 12, "pen-magnetic.png", 1000},
      {"scaffold", 12, "pen-scaffold.png", 1000},  {"scribble", 20, "pen-scribble.png", 1000},
      {"sketchy", 2, "pen-sketchy.png", 500},      {"smooth", 2, "pen-smooth.png", 500},
      {"stipply", 20, "pen-stipply.png", 500},     {"text", 28, "pen-text.png", 1000},
      {"web", 80, "pen-web.png", 500},
  };
  br_rand_s seed = *params->rand();
  for (const Demo& d : demos) {
    CGRect first_rect, second_rect;
    const std::vector<uint32_t> first = draw(d, seed, &first_rect, false);
    const std::vector<uint32_t> second = draw(d, seed, &second_rect, true);
    EXPECT_GT(painted(second), d.minPainted) << d.png;
    EXPECT_EQ(painted_outside(second, second_rect), 0u) << d.png;
    EXPECT_TRUE(first == second) << d.png << ": not the same bytes from the same seeds";
  }
}

}  // namespace
