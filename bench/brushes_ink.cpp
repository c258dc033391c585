// Ink pen throughput: one long stroke (a serpentine over a 2048² canvas,
// input samples 8 px apart, a redraw every 4 samples as the canvas does)
// through the walk, the quad buffers, the stage and applying the stage to a
// layer, at pen sizes 4 and 40; counter quads/s. Next to it, in the same
// run, the stamp brush draws the same stroke with dabs of the same diameter
// (radius size / 2, hardness 0.9 like the ink tip, spacing 0.15 of the
// diameter like the pen); counter dabs/s. Each case draws the stroke once
// before timing (the stage's tiles and the pen's buffers are then made, as
// in a session after its first stroke) and waits for the GPU to finish
// with its canvas after, so that freeing it is not timed in the next case.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "brushes/BrushAirbrush.h"
#include "brushes/BrushStrokeParams.h"
#include "brushes/pens/BrushPen.h"
#include "brushes/pens/PenInk.h"
#include "brushes/settings/BrushAirbrushSettings.h"
#include "brushes/settings/BrushPenSettings.h"
#include "gpu/im_cocoa.h"
#include "platform/metal/metal_execution.h"
#include "platform/uikit/UIColor.h"
#include "raster/IMCompositor.h"
#include "raster/IMLayer.h"
#include "raster/IMStage.h"

namespace {

constexpr int kSide = 2048;

struct P {
  float x, y;
};

// Rows 64 px apart across the canvas, sampled every 8 px.
std::vector<P> serpentine() {
  std::vector<P> pts;
  bool right = true;
  for (float y = 40; y < kSide - 40; y += 64, right = !right) {
    for (float x = 40; x < kSide - 40; x += 8) pts.push_back({right ? x : kSide - x, y});
    for (float d = 8; d < 64; d += 8) pts.push_back({pts.back().x, y + d});
  }
  return pts;
}

br_cp_s* cp_at(P p, double t) {
  br_cp_s* cp = br_cp_new();
  cp->pos_x = p.x;
  cp->pos_y = p.y;
  cp->pressure = 1;
  cp->time = t;
  return cp;
}

struct Canvas {
  IMCompositor comp;
  std::shared_ptr<IMStage> stage;
  std::shared_ptr<BrushStrokeParams> params = std::make_shared<BrushStrokeParams>();
  std::unique_ptr<IMLayer> layer;
  Canvas() {
    comp.resize(CGSizeMake(kSide, kSide), 256);
    stage = comp.stage();
    params->setCanvasSize(CGSizeMake(kSide, kSide));
    params->setCanvasScale(1);
    params->setStage(stage);
    params->setColor(UIColor::colorWithRed(0.2, 0.3, 0.7, 1));
    layer = std::make_unique<IMLayer>(CGSizeMake(kSide, kSide), 256);
  }
  void apply(float opacity) {
    comp.applyBufferToLayer(*layer, 0, params->color(), opacity);
    comp.stage()->clear();
  }
};

// Feeds the stroke with a redraw every 4 samples; returns nothing.
template <class Tool>
void draw(Tool& tool, const std::vector<P>& pts) {
  br_stroke_s* stroke = br_stroke_new();
  br_stroke_begin(stroke, cp_at(pts[0], 0));
  tool.strokeNewBegin(stroke);
  for (size_t i = 1; i < pts.size(); ++i) {
    br_stroke_add_point(stroke, cp_at(pts[i], i * 0.004));
    if (i % 4 == 0) tool.strokeNewUpdate(stroke);
  }
  tool.strokeNewEnd(stroke);
  br_stroke_free(stroke);
}

void BM_InkPen(benchmark::State& state) {
  im_cocoa_retain();
  {
    Canvas c;
    auto tool = BrushPen::create();
    tool->setStrokeParams(c.params);
    tool->settings()->loadSettingsFromDictionary(NSAny::dictionary({{"algorithm", "basic"}, {"size", float(state.range(0))}}));
    auto ink = std::dynamic_pointer_cast<PenInk>(tool->pen());
    const std::vector<P> pts = serpentine();
    double quads = 0;
    draw(*tool, pts);
    c.apply(1);
    for (auto _ : state) {
      draw(*tool, pts);
      c.apply(1);
      for (const auto& qb : ink->quadBuffers()) quads += qb->quadCount();
    }
    state.counters["quads/s"] = benchmark::Counter(quads, benchmark::Counter::kIsRate);
  }
  MTLWaitUntilIdle();
  im_cocoa_release(&state);
}
BENCHMARK(BM_InkPen)->Arg(4)->Arg(40)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StampBrushSamePath(benchmark::State& state) {
  im_cocoa_retain();
  {
    Canvas c;
    BrushAirbrush brush;
    const float diameter = float(state.range(0));
    brush.settings()->setSize(diameter / 2);
    brush.settings()->setFlow(1);
    brush.settings()->setSpacing(0.15f);
    brush.settings()->setSolid(false);
    brush.setStrokeParams(c.params);
    brush.onSettingsApply();
    const std::vector<P> pts = serpentine();
    double length = 0;
    for (size_t i = 1; i < pts.size(); ++i) length += std::hypot(pts[i].x - pts[i - 1].x, pts[i].y - pts[i - 1].y);
    draw(brush, pts);
    c.apply(1);
    for (auto _ : state) {
      draw(brush, pts);
      c.apply(1);
    }
    // Dabs at 0.15 of the diameter, at least one pixel apart, along the path.
    const double dabs = length / std::max(0.15 * diameter, 1.0);
    state.counters["dabs/s"] = benchmark::Counter(dabs * double(state.iterations()), benchmark::Counter::kIsRate);
  }
  MTLWaitUntilIdle();
  im_cocoa_release(&state);
}
BENCHMARK(BM_StampBrushSamePath)->Arg(4)->Arg(40)->Unit(benchmark::kMillisecond)->UseRealTime();


// Each case once more on one worker, rated per second of process CPU time:
// ratios that hold on a loaded machine.
template <void (*Bench)(benchmark::State&)>
void OneWorker(benchmark::State& state) {
  MTLSetWorkerCount(1);
  Bench(state);
  MTLSetWorkerCount(0);
}

BENCHMARK(OneWorker<BM_InkPen>)->Name("BM_InkPen/workers:1")->Arg(4)->Arg(40)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(OneWorker<BM_StampBrushSamePath>)->Name("BM_StampBrushSamePath/workers:1")->Arg(4)->Arg(40)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace
