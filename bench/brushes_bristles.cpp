// Bristle pen throughput: a 200-bristle brush (size 100, density 1, length
// 4, so a step every 2 px) along a serpentine over a 1024² canvas (samples
// 8 px apart, a redraw every 4 samples as the canvas does), through the
// kernels, the stage and applying the stage to a layer; counter steps/s.
// The engine alone (kernels only, no stage drawing) runs as a second case.
// Next to it, in the same run, the stamp brush draws the same path with as
// many dabs as the pen makes steps (diameter 100, spacing 2 px); counter
// dabs/s.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "brushes/BrushAirbrush.h"
#include "brushes/BrushStrokeParams.h"
#include "brushes/im_bristles.h"
#include "brushes/pens/BrushPen.h"
#include "brushes/pens/PenBristles.h"
#include "brushes/settings/BrushAirbrushSettings.h"
#include "brushes/settings/BrushPenSettings.h"
#include "gpu/im_cocoa.h"
#include "platform/metal/metal_execution.h"
#include "platform/metal/metal.h"
#include "platform/uikit/UIColor.h"
#include "raster/IMCompositor.h"
#include "raster/IMLayer.h"
#include "raster/IMStage.h"

namespace {

constexpr int kSide = 1024;
constexpr float kSpacing = 2;  // length 4 × 0.5

struct P {
  float x, y;
};

// Rows 128 px apart across the canvas, sampled every 8 px.
std::vector<P> serpentine() {
  std::vector<P> pts;
  bool right = true;
  for (float y = 80; y < kSide - 80; y += 128, right = !right) {
    for (float x = 80; x < kSide - 80; x += 8) pts.push_back({right ? x : kSide - x, y});
    for (float d = 8; d < 128; d += 8) pts.push_back({pts.back().x, y + d});
  }
  return pts;
}

double path_length(const std::vector<P>& pts) {
  double length = 0;
  for (size_t i = 1; i < pts.size(); ++i) length += std::hypot(pts[i].x - pts[i - 1].x, pts[i].y - pts[i - 1].y);
  return length;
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

// FNV-1a of the layer's pixels, folded to 32 bits (exact in a counter).
double layer_hash(const IMLayer& layer) {
  std::vector<uint32_t> pixels(size_t(kSide) * kSide);
  layer.getBitsInRect(CGRectMake(0, 0, kSide, kSide), pixels.data());
  uint64_t h = 14695981039346656037ull;
  for (uint32_t px : pixels) h = (h ^ px) * 1099511628211ull;
  return static_cast<double>(static_cast<uint32_t>(h ^ (h >> 32)));
}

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

void BM_BristlePen200(benchmark::State& state) {
  im_cocoa_retain();
  {
    Canvas c;
    auto tool = BrushPen::create();
    tool->setStrokeParams(c.params);
    tool->settings()->loadSettingsFromDictionary(NSAny::dictionary(
        {{"algorithm", "bristles"}, {"size", 100.0f}, {"density", 1.0f}, {"length", 4}}));
    const std::vector<P> pts = serpentine();
    double hash = 0;
    for (auto _ : state) {
      draw(*tool, pts);
      c.apply(1);
      if (hash == 0) {
        state.PauseTiming();
        hash = layer_hash(*c.layer);
        state.ResumeTiming();
      }
    }
    auto pen = std::dynamic_pointer_cast<PenBristles>(tool->pen());
    state.counters["bristles"] = im_bb_count(pen->engine());
    // The layer's bytes after the first pass: the same from build to build
    // while the pen paints the same.
    state.counters["layer_hash"] = hash;
    state.counters["steps/s"] =
        benchmark::Counter(path_length(pts) / kSpacing * double(state.iterations()), benchmark::Counter::kIsRate);
  }
  im_cocoa_release(&state);
}
// At least two seconds, so the first touch of the fresh canvas's memory
// (one iteration's worth of page clearing) is spread over several
// iterations, as it is for the stamp brush's shorter ones.
BENCHMARK(BM_BristlePen200)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void ignore_quads(void*, int32_t, const im_rect*, const gpu_buffer*, const uint32_t*) {}

// The kernels alone: 4096 steps of a 200-bristle engine, 32 per command
// buffer, the vertex buffers handed out but not drawn.
void BM_BristleEngineSteps200(benchmark::State& state) {
  im_cocoa_retain();
  {
    Canvas c;
    im_bb_s* bb = im_bb_new();
    im_bb_params_s p;
    p.size = 100;
    p.count = 200;
    p.bristle_length = 4;
    p.thickness = 1.875f;
    p.aspect_y = 0.125f;
    p.noise_amp = 13;
    p.noise_freq = 0.04f;
    p.emit_quads = ignore_quads;
    im_bb_set_params(bb, &p);
    const float color[4] = {0.2f, 0.3f, 0.7f, 1};
    for (auto _ : state) {
      for (int batch = 0; batch < 128; ++batch) {
        gpu_cmdbuf cmds = gpu_cmdbuf_begin("bench");
        gpu_encoder enc = gpu_compute_begin(cmds);
        if (batch == 0) im_bb_move_to(bb, enc, 0, 500, 1, 0, color);
        for (int i = 0; i < 32; ++i) im_bb_stroke_to(bb, enc, float(batch * 32 + i) * 0.25f, 500, 1, 0);
        gpu_compute_end(enc);
        gpu_destroy_encoder(enc);
        im_bb_flush(bb);
        gpu_cmdbuf_commit(cmds);
        gpu_destroy_cmdbuf(cmds);
      }
      MTLWaitUntilIdle();
    }
    state.counters["steps/s"] = benchmark::Counter(4096.0 * double(state.iterations()), benchmark::Counter::kIsRate);
    im_bb_free(bb);
  }
  im_cocoa_release(&state);
}
BENCHMARK(BM_BristleEngineSteps200)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reference: the stamp brush along the same path with as many dabs as the
// pen makes steps.
void BM_StampBrushSameDabs(benchmark::State& state) {
  im_cocoa_retain();
  {
    Canvas c;
    BrushAirbrush brush;
    brush.settings()->setSize(50);
    brush.settings()->setFlow(1);
    brush.settings()->setSpacing(kSpacing / 100);
    brush.settings()->setSolid(false);
    brush.setStrokeParams(c.params);
    brush.onSettingsApply();
    const std::vector<P> pts = serpentine();
    for (auto _ : state) {
      draw(brush, pts);
      c.apply(1);
    }
    state.counters["dabs/s"] =
        benchmark::Counter(path_length(pts) / kSpacing * double(state.iterations()), benchmark::Counter::kIsRate);
  }
  im_cocoa_release(&state);
}
BENCHMARK(BM_StampBrushSameDabs)->Unit(benchmark::kMillisecond)->UseRealTime();


// Each case once more on one worker, rated per second of process CPU time:
// ratios that hold on a loaded machine.
template <void (*Bench)(benchmark::State&)>
void OneWorker(benchmark::State& state) {
  MTLSetWorkerCount(1);
  Bench(state);
  MTLSetWorkerCount(0);
}

BENCHMARK(OneWorker<BM_BristlePen200>)->Name("BM_BristlePen200/workers:1")->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->MinTime(2.0);
BENCHMARK(OneWorker<BM_BristleEngineSteps200>)->Name("BM_BristleEngineSteps200/workers:1")->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(OneWorker<BM_StampBrushSameDabs>)->Name("BM_StampBrushSameDabs/workers:1")->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace
