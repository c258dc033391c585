// Stamp brush throughput with its shaded paths: 1,000 soft dabs of radius
// 16 (spacing a quarter of the radius) over an opaque two-colour layer on a
// 2048 x 2048 canvas, through walker, stage and apply, for the plain stamp,
// a pattern, and each colour-mixing mode, on one worker and on every core.
// Counter: dabs/s.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "brushes/BrushAirbrush.h"
#include "brushes/BrushStrokeParams.h"
#include "gpu/gpu_metal.h"
#include "gpu/im_cocoa.h"
#include "platform/metal/metal.h"
#include "platform/metal/metal_execution.h"
#include "platform/cg/cg_bitmap_context.h"
#include "platform/cg/cg_context.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIImage.h"
#include "raster/IMCompositor.h"
#include "raster/IMLayer.h"
#include "raster/IMStage.h"
#include "brushes/settings/BrushAirbrushSettings.h"
#include "raster/im_raster_retain.h"

namespace {

constexpr double kSide = 2048;
constexpr int kDabs = 1000;
constexpr float kRadius = 16;

// Both callers in draw_batch hand the new point straight to a stroke call and keep no pointer to
// it. Pressure is fixed at 1, so only position and time vary along the stroke.
br_cp_s* cp_at(float x, float y, double t) {
  br_cp_s* cp = br_cp_new();
  cp->pos_x = x;
  cp->pos_y = y;
  cp->pressure = 1;
  cp->time = t;
  return cp;
}

// A serpentine stroke of kDabs dabs, redrawn every 16 dabs.
void draw_batch(BrushAirbrush& brush) {
  const float step = kRadius / 4, margin = kRadius + 2;
  br_stroke_s* stroke = br_stroke_new();
  br_stroke_begin(stroke, cp_at(margin, margin, 0));
  brush.strokeNewBegin(stroke);
  float x = margin, y = margin, dir = 1;
  for (int i = 1; i < kDabs; ++i) {
    x += dir * step;
    // A step past the margin turns the path round: the second addition undoes the step, and y
    // drops by one dab diameter. With step 4 and margin 18, x reaches 2030 at i = 503; i = 504
    // gives 2034, so it returns to 2030 with y going from 18 to 50. At i = 999 x is back at 50, so
    // one batch covers two rows.
    if (x > kSide - margin || x < margin) {
      dir = -dir;
      x += dir * step;
      y += 2 * kRadius;
    }
    br_stroke_add_point(stroke, cp_at(x, y, i * 0.004));
    // The last update comes at i = 992; the seven points after it reach the brush only through
    // strokeNewEnd.
    if (i % 16 == 0) brush.strokeNewUpdate(stroke);
  }
  // The end point repeats the last position with a later time, 4.0 after 3.996, so it adds no
  // length to the path.
  br_stroke_end(stroke, cp_at(x, y, kDabs * 0.004));
  brush.strokeNewEnd(stroke);
  br_stroke_free(stroke);
}

// Case 0 plain, 1 pattern (multiply, moving), 2..6 mix modes 0..4.
void configure(BrushAirbrush& brush, int which) {
  BrushAirbrushSettings& s = *brush.settings();
  s.setSize(kRadius);
  s.setFlow(0.6f);
  s.setSpacing(0.125f);
  s.setAlphaFilename("Brushes/Basic/02-softRound.png");
  s.setBlendGlaze(false);
  s.setTouchPressure(3);
  if (which >= 3) {
    // Cases 3 to 6 become modes 1 to 4; lower cases leave the mix settings untouched.
    s.setMixMode(which - 2);
    s.setMixLoad(0);
    s.setMixPaint(0.1f);
  }
}

std::shared_ptr<UIImage> stripes() {
  CGContextRef c = CGBitmapContextCreate(nullptr, 64, 64, 8, 64 * 4, CGColorSpaceCreateDeviceRGB(),
                                         kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
  CGContextSetRGBFillColor(c, 1, 1, 1, 1);
  CGContextFillRect(c, CGRectMake(0, 0, 64, 64));
  CGContextSetRGBFillColor(c, 0, 0, 0, 1);
  // Black bars 8 wide at x = 0, 16, 32 and 48 over the white fill, so the tile repeats without a
  // seam.
  for (int x = 0; x < 64; x += 16) CGContextFillRect(c, CGRectMake(x, 0, 8, 64));
  return UIImage::imageWithCGImage(CGBitmapContextCreateImage(c));
}

void BM_StampShaded(benchmark::State& state) {
  MTLSetWorkerCount(static_cast<unsigned>(state.range(1)));
  im_raster_retain();
  {
    // The inner scope destroys the brush, layer and compositor before the release and the worker
    // reset below.
    IMCompositor comp;
    comp.resize(CGSizeMake(kSide, kSide), 256);
    std::shared_ptr<IMStage> stage = comp.stage();
    auto params = std::make_shared<BrushStrokeParams>();
    params->setCanvasSize(CGSizeMake(kSide, kSide));
    params->setCanvasScale(1);
    params->setStage(stage);
    params->setColor(UIColor::colorWithRed(0.9, 0.8, 0.2, 1));
    auto layer = std::make_shared<IMLayer>(CGSizeMake(kSide, kSide), 256);
    std::vector<uint32_t> px(size_t(kSide) * size_t(kSide));
    // Left half one colour, right half the other, both with alpha 0xff. The rows of the stroke run
    // across the boundary at x = 1024, so a batch meets both colours.
    for (size_t i = 0; i < px.size(); ++i) px[i] = (i % size_t(kSide)) < kSide / 2 ? 0xffd02020u : 0xff2040d0u;
    layer->setBits(px.data(), CGRectMake(0, 0, kSide, kSide));
    params->setActiveLayer(layer);
    BrushAirbrush brush;
    brush.setStrokeParams(params);
    configure(brush, int(state.range(0)));
    if (state.range(0) == 1) {
      brush.settings()->setPatternImage(stripes());
      brush.settings()->setPatternMode(1);
      brush.onSettingsApply();
    }
    for (auto _ : state) {
      draw_batch(brush);
      comp.applyBufferToLayer(*layer, 0, params->color(), 1);
      // The stage must be emptied or the next batch would be applied together with this one. The
      // layer is not reset, so later batches paint over earlier ones.
      comp.stage()->clear();
      // Waiting inside the loop keeps queued work within the iteration that caused it.
      MTLWaitUntilIdle();
    }
    state.counters["dabs/s"] = benchmark::Counter(double(kDabs) * state.iterations(), benchmark::Counter::kIsRate);
  }
  im_cocoa_release(&state);
  // Later benchmarks in the process would otherwise inherit this run's worker count.
  MTLSetWorkerCount(0);
}

BENCHMARK(BM_StampShaded)
    ->ArgsProduct({{0, 1, 3, 4, 5, 6}, {1, 0}})
    ->ArgNames({"case", "workers"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
