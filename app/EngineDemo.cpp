/*
 * Builds a small layered scene with the drawing engine and saves it as a PNG, with no window
 * needed. The sky is written straight into its layer as pixels. The other shapes are drawn on the
 * compositor's stage, applied to a layer in one colour, and wiped from the stage before the next.
 * A final stroke stays on the stage to show unapplied work in the saved image. The stage is shared
 * by all these steps, so their order decides which layer gets which shape.
 */
#include "app/EngineDemo.h"

#include <cmath>
#include <memory>
#include <vector>

#include "app/HeadlessFrame.h"
#include "gpu/im_cocoa.h"
#include "platform/uikit/UIColor.h"
#include "raster/IMCompositor.h"
#include "raster/IMLayer.h"
#include "raster/IMStage.h"
#include "raster/IMStageVector.h"
#include "raster/im_raster_retain.h"

namespace {

constexpr double kWidth = 1024, kHeight = 768;
// The canvas divides evenly into tiles: 1024 / 256 is 4 across and 768 / 256 is 3 down.
constexpr uint32_t kTile = 256;

std::unique_ptr<IMLayer> make_layer(float opacity, int32_t blend = 0) {
  auto layer = std::make_unique<IMLayer>(CGSizeMake(kWidth, kHeight), kTile);
  layer->setVisible(true);
  layer->setOpacity(opacity);
  layer->setBlendMode(blend);
  return layer;
}

// A vertical sky gradient, opaque, premultiplied BGRA.
void paint_sky(IMLayer& layer) {
  std::vector<uint32_t> px(size_t(kWidth) * size_t(kHeight));
  for (size_t y = 0; y < size_t(kHeight); ++y) {
    const double t = y / kHeight;
    // Fractions are cut off. The top row (t = 0) is 120, 170, 235; the last row (y = 767, t about
    // 0.9987) is 229, 229, 215. With alpha at 0xff, the premultiplied values equal the plain ones.
    const uint32_t r = uint32_t(120 + 110 * t), g = uint32_t(170 + 60 * t), b = uint32_t(235 - 20 * t);
    for (size_t x = 0; x < size_t(kWidth); ++x)
      px[y * size_t(kWidth) + x] = 0xff000000u | (r << 16) | (g << 8) | b;
  }
  layer.setBits(px.data(), CGRectMake(0, 0, kWidth, kHeight));
}

// The two curves form the skyline; the lines to the bottom corners close it, so the fill reaches
// the canvas edge.
CGPathRef hills_path() {
  CGMutablePathRef p = CGPathCreateMutable();
  CGPathMoveToPoint(p, nullptr, 0, 560);
  CGPathAddCurveToPoint(p, nullptr, 220, 430, 420, 470, 560, 540);
  CGPathAddCurveToPoint(p, nullptr, 700, 610, 860, 450, 1024, 500);
  CGPathAddLineToPoint(p, nullptr, 1024, 768);
  CGPathAddLineToPoint(p, nullptr, 0, 768);
  CGPathCloseSubpath(p);
  return p;
}

CGPathRef star_path(double cx, double cy, double outer, double inner) {
  CGMutablePathRef p = CGPathCreateMutable();
  for (int i = 0; i < 10; ++i) {
    // Ten points, 36 degrees apart, alternate between the outer and inner radius. Starting at -90
    // degrees puts the first tip on top, as y grows downwards: centre (200, 260) with radius 110
    // gives (200, 150).
    const double a = -M_PI / 2 + i * M_PI / 5, r = (i % 2) ? inner : outer;
    if (i == 0) CGPathMoveToPoint(p, nullptr, cx + r * std::cos(a), cy + r * std::sin(a));
    else CGPathAddLineToPoint(p, nullptr, cx + r * std::cos(a), cy + r * std::sin(a));
  }
  CGPathCloseSubpath(p);
  return p;
}

void apply(IMCompositor& comp, IMLayer& layer, double r, double g, double b, float opacity) {
  comp.applyBufferToLayer(layer, 0, UIColor::colorWithRed(r, g, b, 1), opacity);
  // The stage is shared, so it is emptied here; otherwise this shape would also go into the next
  // layer, in that layer's colour.
  comp.stage()->clear();
}

void draw_scene(IMCompositor& comp, IMLayer& sun, IMLayer& hills, IMLayer& shade, IMLayer& ink) {
  IMStageVector& v = *comp.stageVector();
  v.drawEllipse(CGRectMake(450, 60, 124, 124), 1);
  apply(comp, sun, 1.0, 0.82, 0.2, 1);
  v.drawPath(hills_path(), nullptr, CGPointZero, CGPointZero, 1);
  apply(comp, hills, 0.25, 0.62, 0.3, 1);
  // Stripes on an "On" layer: they show only where the hills have paint.
  for (int i = 0; i < 12; ++i) v.drawRect(CGRectMake(0, 420 + i * 32, kWidth, 12), 1);
  apply(comp, shade, 0.1, 0.35, 0.15, 0.5);
  // Mirrored vector work on the ink layer: a star and its reflection.
  comp.stage()->setMirroringHorizontal(true, false);
  v.drawPath(star_path(200, 260, 110, 45), nullptr, CGPointZero, CGPointZero, 1);
  // Its radius of 30 is below the star's inner radius of 45, so the hole stays within the star's
  // body.
  v.drawEllipse(CGRectMake(170, 230, 60, 60), -1);  // a hole cut out of the star
  for (int i = 0; i < 6; ++i)
    v.drawLineFrom(CGPointMake(60 + i * 40, 640), CGPointMake(120 + i * 40, 720), 1, 8);
  apply(comp, ink, 0.85, 0.15, 0.2, 0.9);
  // Turned off before the last stroke, which is therefore drawn once, without a reflection.
  comp.stage()->setMirroringHorizontal(false, false);
  // A stroke still on the stage: shown at the ink layer, not yet applied.
  v.drawLineFrom(CGPointMake(330, 380), CGPointMake(700, 330), 1, 14);
}

}  // namespace

std::string engine_demo_default_path() { return headless_frame_documents_path("engine-demo.png"); }

EngineDemoResult engine_demo_run(const std::string& pngPath) {
  im_raster_retain();
  EngineDemoResult result;
  {
    IMCompositor comp;
    comp.resize(CGSizeMake(kWidth, kHeight), kTile);
    std::unique_ptr<IMLayer> sky = make_layer(1), sun = make_layer(0.9f), hills = make_layer(1),
                             shade = make_layer(1, IMLayerBlendOn), ink = make_layer(1);
    paint_sky(*sky);
    draw_scene(comp, *sun, *hills, *shade, *ink);
    // Listed from bottom to top. The count 5 and the index 4 below must follow this array: index 4
    // is the ink layer, where the unapplied stroke is shown.
    IMLayer* layers[] = {sky.get(), sun.get(), hills.get(), shade.get(), ink.get()};
    result.ok = headless_frame_save_png(comp, 5, layers, UIColor::colorWithRed(0.1, 0.2, 0.8, 1), 4, 0.8f,
                                        pngPath);
    result.pngPath = pngPath;
  }
  // Placed after the inner block, so the compositor and the layers are already destroyed when this
  // runs.
  im_cocoa_release(&result);
  return result;
}
