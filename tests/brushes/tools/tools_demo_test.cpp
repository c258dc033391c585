// Every simple tool draws the recorded demo stroke through the canvas's
// path (old-style samples → stage → apply → composite) into a PNG under the
// build folder (tests/brushes/tools/*.png), and paints nothing outside the
// rectangle it reported.
#include <cmath>

#include "brushes/settings/BrushFillSettings.h"
#include "brushes/settings/BrushPixelsSettings.h"
#include "brushes/settings/BrushVectorSettings.h"
#include "brushes/settings/SmoothingSettingsBase.h"
#include "brushes/tools/BrushFill.h"
#include "brushes/tools/BrushPixels.h"
#include "brushes/tools/BrushSelect.h"
#include "brushes/tools/BrushSketchy.h"
#include "brushes/tools/BrushSmooth.h"
#include "brushes/tools/BrushText.h"
#include "brushes/tools/BrushVector.h"
#include "platform/cg/cg_bitmap_context.h"
#include "platform/cg/cg_color.h"
#include "tests/brushes/tools/tool_fixture.h"

namespace {

// Draws strokes with each tool on a 512 x 320 canvas and checks the pixels that reach the ink
// layer. Most tests configure a tool and hand it to drawAndCheck, which drives the samples through
// it, saves the composite and compares the ink with the tool's own rectangles. The fill test runs
// the same steps by hand, because its second tool needs the first one's finished outline. The
// tests share the fixture's params, stage and ink layer, so ink is replaced wherever a second
// drawing must be measured alone.
class ToolsDemoTest : public tools_test::CanvasTest {
 protected:
  // Draws the demo stroke (twice for the hatching tools, so they link to
  // their own history) and checks the reported rectangle.
  void drawAndCheck(Brush& brush, const std::string& png, int passes = 1) {
    brush.setStrokeParams(params);
    brush.dirtyRectReset();
    std::vector<InputSample> samples = demo_samples();
    ASSERT_FALSE(samples.empty());
    for (int p = 0; p < passes; ++p) {
      drive(brush, samples);
      // Each pass lies 15 right and 40 down of the one before, so three passes start at offsets
      // (0, 0), (15, 40) and (30, 80).
      for (InputSample& s : samples) s.y += 40, s.x += 15;
    }
    const CGRect reported = CGRectUnion(brush.dirtyRectGet(), brush.getFinalInvalidateRect());
    apply_and_save(brush, png);
    const std::vector<uint32_t> px = ink_pixels();
    // Without a minimum of ink, a tool that drew nothing would pass the next check.
    EXPECT_GT(painted(px), 200u) << png;
    EXPECT_EQ(painted_outside(px, reported), 0u) << png;
  }
};

TEST_F(ToolsDemoTest, PixelShapes) {
  const char* names[] = {"pixels-square.png", "pixels-triangle.png", "pixels-hexagon.png", "pixels-circle.png",
                         "pixels-voronoi.png"};
  for (int shape = 0; shape < 5; ++shape) {
    // A fresh layer per shape: ink left by the previous one would be counted too, and could lie
    // outside this brush's rectangle.
    ink = make_layer();
    BrushPixels brush;
    brush.settings()->setShape(shape);
    brush.settings()->setSize(14);
    brush.settings()->setInset(shape == 0 ? 0.1f : 0.05f);
    brush.settings()->setThreed(shape == 0 ? 0.3f : 0);
    brush.settings()->setPressureOpacity(false);
    brush.settings()->setPressureInset(shape == 3);
    drawAndCheck(brush, names[shape]);
  }
}

TEST_F(ToolsDemoTest, VectorOutlineFillAndGradient) {
  struct Case {
    const char* png;
    bool fill, gradient;
  } cases[] = {{"vector-outline.png", false, false}, {"vector-fill.png", true, false},
               {"vector-gradient.png", true, true}};
  for (const Case& c : cases) {
    ink = make_layer();
    BrushVector brush;
    brush.settings()->setSize(6);
    brush.settings()->setSimplify(2);
    brush.settings()->setFill(c.fill);
    brush.settings()->setGradient(c.gradient);
    brush.settings()->setAutoLoop(false);
    drawAndCheck(brush, c.png);
  }
}

TEST_F(ToolsDemoTest, SmoothAndSketchy) {
  {
    BrushSmooth smooth;
    // The cast is unchecked, so it holds only while the tool's settings object derives from
    // SmoothingSettingsBase.
    std::static_pointer_cast<SmoothingSettingsBase>(smooth.getSettings())->setSize(1.5f);
    std::static_pointer_cast<SmoothingSettingsBase>(smooth.getSettings())->setInterStroke(true);
    drawAndCheck(smooth, "smooth.png", 3);
  }
  ink = make_layer();
  BrushSketchy sketchy;
  std::static_pointer_cast<SmoothingSettingsBase>(sketchy.getSettings())->setSize(1.5f);
  std::static_pointer_cast<SmoothingSettingsBase>(sketchy.getSettings())->setInterStroke(true);
  drawAndCheck(sketchy, "sketchy.png", 3);
}

TEST_F(ToolsDemoTest, FillInsideAStrokeOutline) {
  // The demo stroke's points, closed, drawn as a vector polyline shape (in
  // a shape mode the canvas hands the tool the outline's points as they
  // are), applied to the ink layer; then the inside is filled from a
  // flattened copy of that layer, as the canvas does.
  BrushVector outline;
  outline.settings()->setSize(5);
  outline.settings()->setFill(false);
  outline.setStrokeParams(params);
  // The tool shares params, so the mode applies although it is set after setStrokeParams. It has
  // to stay set through strokeEnd, where the path is built.
  params->setShapeMode(4);
  std::vector<InputSample> s = demo_samples();
  outline.touchBegan();
  outline.strokeBegin(CGPointMake(s.front().x, s.front().y), 0);
  for (size_t i = 1; i < s.size(); ++i) outline.strokeMove(CGPointMake(s[i].x, s[i].y), 0);
  // Returning to the first point closes the loop; through a gap the fill could run out into the
  // rest of the layer.
  outline.strokeMove(CGPointMake(s.front().x, s.front().y), 0);
  outline.strokeEnd();
  params->setShapeMode(0);
  comp->applyBufferToLayer(*ink, 0, params->color(), 1);
  // The outline is in the ink layer now; left on the stage, it would be applied again together
  // with the fill.
  stage->clear();
  const std::vector<uint32_t> before = ink_pixels();
  CGContextRef layerCtx = CGBitmapContextCreate(nullptr, 512, 320, 8, 0, CGColorSpaceCreateDeviceRGB(),
                                                kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
  // The context chose its own row length (0 was passed), so the stride comes from it, divided by 4
  // to count pixels instead of bytes.
  ink->getBitsInRect(CGRectMake(0, 0, 512, 320), static_cast<uint32_t*>(CGBitmapContextGetData(layerCtx)),
                     CGBitmapContextGetBytesPerRow(layerCtx) / 4);
  BrushFill fill;
  fill.settings()->setAllLayers(false);
  fill.settings()->setThreshold(0.5f);
  fill.setStrokeParams(params);
  // A point inside the loop: the middle of the stroke's chord.
  const InputSample& a = s[s.size() / 4];
  const InputSample& b = s[3 * s.size() / 4];
  const CGPoint seed = CGPointMake((a.x + b.x) / 2, (a.y + b.y) / 2);
  uint8_t* mask = vec->lock();
  const bool under = fill.floodFill(mask, layerCtx, nullptr, seed, false);
  // The rectangle is read after floodFill has run, since it describes what that call changed.
  vec->unlock(fill.getFinalInvalidateRect());
  EXPECT_TRUE(under);
  // Changed only after the outline was applied, so the outline keeps the earlier colour.
  params->setColor(UIColor::colorWithRed(0.95, 0.6, 0.1, 1));
  comp->applyBufferToLayer(*ink, under ? 18 : 0, params->color(), fill.getOpacity());
  stage->clear();
  IMLayer* layers[] = {paper.get(), ink.get()};
  const std::string path = std::string(INKMOOR_BINARY_DIR) + "/tests/brushes/tools/fill.png";
  EXPECT_TRUE(headless_frame_save_png(*comp, 2, layers, params->color(), 1, 1, path));
  const std::vector<uint32_t> after = ink_pixels();
  size_t changed = 0, outside = 0;
  const CGRect r = fill.getFinalInvalidateRect();
  for (int y = 0; y < 320; ++y)
    for (int x = 0; x < 512; ++x)
      if (after[size_t(y) * 512 + x] != before[size_t(y) * 512 + x]) {
        ++changed;
        // Tests the pixel's centre: for a rectangle from x = 10 to 20, columns 10 to 19 (centres
        // 10.5 to 19.5) count as inside.
        outside += !CGRectContainsPoint(r, CGPointMake(x + 0.5, y + 0.5));
      }
  EXPECT_GT(changed, 1000u);
  EXPECT_EQ(outside, 0u);
}

TEST_F(ToolsDemoTest, SelectAndTextDrawNothing) {
  BrushText text;
  BrushSelect select;
  text.setStrokeParams(params);
  select.setStrokeParams(params);
  drive(text, demo_samples());
  drive(select, demo_samples());
  // Both tools were driven over the same stage and vector buffer, so a mark from either one fails
  // here.
  EXPECT_TRUE(CGRectIsNull(stage->bufferRect()));
  EXPECT_EQ(vec->itemCount(), 0u);
  EXPECT_TRUE(CGRectIsNull(text.dirtyRectGet()));
  EXPECT_EQ(text.getInterpolationRate(), 1);
  EXPECT_EQ(text.getTouchPreviewRadius(), 64);  // 2 × the starting size 32
}

}  // namespace
