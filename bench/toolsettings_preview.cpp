// The live brush preview of the tool panels: one redraw of a 300 x 100
// point preview at scale 2 (600 x 200 pixels) with the stamp brush at size
// 25 (sample stroke, layer fill, composite, present), next to the
// reference measured in the same run: the same stroke (the points the
// preview handed the brush, recorded once) drawn by the stamp brush onto a
// layer through the stage, as the canvas draws it. A third case asks for 60
// redraws (slider changes) within one main-loop turn; its counter "frames"
// is the frames presented per turn. Rate: redraws (strokes) per second.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/stamp_strokes.h"
#include "brushes/BrushAirbrush.h"
#include "brushes/BrushStrokeParams.h"
#include "brushes/settings/BrushAirbrushSettings.h"
#include "gpu/im_cocoa.h"
#include "platform/dispatch/run_loop.h"
#include "platform/metal/metal.h"
#include "platform/uikit/UIColor.h"
#include "raster/IMCompositor.h"
#include "raster/IMLayer.h"
#include "raster/IMStage.h"
#include "raster/im_raster_retain.h"
#include "toolsettings/IMBrushPreview.h"

namespace {

constexpr float kSize = 25;
constexpr CGFloat kWidth = 300, kHeight = 100, kScale = 2;

// The stamp brush, keeping a copy of the stroke the preview hands it: the
// points, and how many there were at each update.
class TracingBrush : public BrushAirbrush {
 public:
  TracingBrush() : BrushAirbrush("Brush") {}
  CGRect strokeNewUpdate(br_stroke_s* s) override {
    if (tracing) updates.push_back(s->point_count);
    return BrushAirbrush::strokeNewUpdate(s);
  }
  void strokeNewEnd(br_stroke_s* s) override {
    if (tracing) {
      for (int i = 0; i < s->point_count; ++i) points.push_back(*s->points[i]);
      tracing = false;
    }
    BrushAirbrush::strokeNewEnd(s);
  }
  bool tracing = true;
  std::vector<br_cp_s> points;
  std::vector<int> updates;
};

void setUpBrush(BrushAirbrush& brush) {
  brush.settings()->setSize(kSize);
  brush.settings()->setFlow(1);
  brush.settings()->setAlphaFilename(stamp_bench::hardness_tip_file());
}

br_cp_s* copyPoint(const br_cp_s& p) {
  br_cp_s* cp = br_cp_new();
  *cp = p;
  return cp;
}

// One preview, drawn once so its surfaces exist and the stroke is traced.
struct PreviewRig {
  PreviewRig() {
    brush = std::make_shared<TracingBrush>();
    setUpBrush(*brush);
    Brush::sharedSelect(brush);
    preview = IMBrushPreview::make(CGRectMake(0, 0, kWidth, kHeight));
    preview->setContentScaleFactor(kScale);
    preview->layoutSubviews();
    redraw();
  }
  ~PreviewRig() {
    im_run_loop_drain();
    Brush::sharedSelect(nullptr);
    MTLWaitUntilIdle();
  }
  void redraw() {
    preview->setNeedsDisplay();
    im_run_loop_drain();
    MTLWaitUntilIdle();
  }
  std::shared_ptr<TracingBrush> brush;
  std::shared_ptr<IMBrushPreview> preview;
};

void BM_PreviewRedraw(benchmark::State& state) {
  im_raster_retain();
  {
    PreviewRig rig;
    for (auto _ : state) rig.redraw();
    state.counters["redraws/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  }
  im_cocoa_release(&state);
}

void BM_PreviewSixtyChangesInOneTurn(benchmark::State& state) {
  im_raster_retain();
  {
    PreviewRig rig;
    auto layer = rig.preview->metalView().metalLayer();
    const uint64_t before = layer->presentedCount();
    for (auto _ : state) {
      for (int i = 0; i < 60; ++i) {
        rig.brush->settings()->setSize(kSize + float(i % 2));
        rig.preview->setNeedsDisplay();
      }
      im_run_loop_drain();
      MTLWaitUntilIdle();
    }
    state.counters["frames"] = double(layer->presentedCount() - before) / double(state.iterations());
  }
  im_cocoa_release(&state);
}

// The traced stroke drawn by a second stamp brush of the same settings onto
// a layer of the preview's pixel size, through the stage.
void BM_SameStrokeThroughTheStage(benchmark::State& state) {
  im_raster_retain();
  {
    std::vector<br_cp_s> points;
    std::vector<int> updates;
    {
      PreviewRig rig;
      points = rig.brush->points;
      updates = rig.brush->updates;
    }
    const CGSize size = CGSizeMake(kWidth * kScale, kHeight * kScale);
    IMCompositor comp;
    comp.resize(size, 256);
    auto params = std::make_shared<BrushStrokeParams>();
    params->setCanvasSize(size);
    params->setCanvasScale(kScale);
    params->setStage(comp.stage());
    params->setColor(UIColor::blackColor());
    IMLayer layer(size, 256);
    BrushAirbrush brush("Brush");
    setUpBrush(brush);
    brush.setStrokeParams(params);
    for (auto _ : state) {
      br_stroke_s* stroke = br_stroke_new();
      br_stroke_begin(stroke, copyPoint(points.front()));
      brush.strokeNewBegin(stroke);
      int added = 1;
      for (int upto : updates) {
        for (; added < upto && added + 1 < int(points.size()); ++added)
          br_stroke_add_point(stroke, copyPoint(points[size_t(added)]));
        if (upto == int(points.size()) && added + 1 == upto) br_stroke_end(stroke, copyPoint(points.back()));
        brush.strokeNewUpdate(stroke);
      }
      brush.strokeNewEnd(stroke);
      br_stroke_free(stroke);
      comp.applyBufferToLayer(layer, 0, params->color(), 1);
      comp.stage()->clear();
      MTLWaitUntilIdle();
    }
    state.counters["strokes/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["points"] = double(points.size());
  }
  im_cocoa_release(&state);
}

BENCHMARK(BM_SameStrokeThroughTheStage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PreviewRedraw)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PreviewSixtyChangesInOneTurn)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
