// Stamp brush throughput: round dabs (flow 0.6, spacing a quarter of the
// radius) through the whole stamp path (walker, stage tiles, applying the
// stage to a layer) on a 4096 x 4096 canvas, in batches of 1,000 dabs, on
// one worker and on every core. Counters: dabs/s and dab area (Mpix/s).
#include <benchmark/benchmark.h>

#include <memory>

#include "brushes/BrushAirbrush.h"
#include "brushes/BrushStrokeParams.h"
#include "gpu/gpu_metal.h"
#include "gpu/im_cocoa.h"
#include "platform/metal/metal.h"
#include "platform/metal/metal_execution.h"
#include "platform/uikit/UIColor.h"
#include "raster/IMCompositor.h"
#include "raster/IMLayer.h"
#include "raster/IMStage.h"
#include "toolsettings/BrushAirbrushSettings.h"

namespace {

constexpr double kSide = 4096;
constexpr int kDabs = 1000;

br_cp_s* cp_at(float x, float y, double t) {
  br_cp_s* cp = br_cp_new();
  cp->pos_x = x;
  cp->pos_y = y;
  cp->pressure = 1;
  cp->time = t;
  return cp;
}

// A serpentine stroke of kDabs dabs of radius r: rows 2r apart.
void draw_batch(BrushAirbrush& brush, float r) {
  float step = r / 4, margin = r + 2, row = static_cast<float>(kSide) - 2 * margin;
  float length = step * (kDabs - 1);
  br_stroke_s* stroke = br_stroke_new();
  br_stroke_begin(stroke, cp_at(margin, margin, 0));
  brush.strokeNewBegin(stroke);
  float walked = 0, y = margin;
  bool right = true;
  double t = 0;
  while (walked < length) {
    float run = std::min(row, length - walked);
    float x = right ? margin + run : static_cast<float>(kSide) - margin - run;
    br_stroke_add_point(stroke, cp_at(x, y, t += 0.01));
    walked += run;
    if (walked < length) {
      y += 2 * r;
      walked += 2 * r;
      br_stroke_add_point(stroke, cp_at(x, y, t += 0.01));
      right = !right;
    }
  }
  br_stroke_end(stroke, cp_at(right ? margin + row : margin, y, t + 0.01));
  brush.strokeNewEnd(stroke);
  br_stroke_free(stroke);
}

void BM_StampDabs(benchmark::State& state) {
  MTLSetWorkerCount(static_cast<unsigned>(state.range(1)));
  im_cocoa_retain();
  {
    float r = static_cast<float>(state.range(0));
    IMCompositor comp;
    comp.resize(CGSizeMake(kSide, kSide), 256);
    std::shared_ptr<IMStage> stage(comp.stage(), [](IMStage*) {});
    auto params = std::make_shared<BrushStrokeParams>();
    params->setCanvasSize(CGSizeMake(kSide, kSide));
    params->setCanvasScale(1);
    params->setStage(stage);
    params->setColor(UIColor::colorWithRed(0.2, 0.3, 0.7, 1));
    IMLayer layer(CGSizeMake(kSide, kSide), 256);
    BrushAirbrush brush;
    brush.settings()->setSize(r);
    brush.settings()->setFlow(0.6f);
    brush.settings()->setSpacing(0.125f);  // a quarter of the radius
    brush.settings()->setAlphaFilename("Brushes/Basic/02-softRound.png");
    brush.setStrokeParams(params);
    for (auto _ : state) {
      draw_batch(brush, r);
      comp.applyBufferToLayer(layer, 0, params->color(), 1);
      comp.stage()->clear();
      MTLWaitUntilIdle();
    }
    state.counters["dabs/s"] = benchmark::Counter(double(kDabs) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["Mpix/s"] = benchmark::Counter(3.14159 * r * r * kDabs * state.iterations() / 1e6,
                                                  benchmark::Counter::kIsRate);
  }
  im_cocoa_release(&state);
  MTLSetWorkerCount(0);
}

BENCHMARK(BM_StampDabs)
    ->ArgsProduct({{2, 8, 32, 64, 128}, {1, 0}})
    ->ArgNames({"radius", "workers"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
