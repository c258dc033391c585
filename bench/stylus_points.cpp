// Stroke points from touches: one pencil stroke of 1,000 move events, each
// with 8 coalesced samples and 2 predicted ones, whose force and altitude
// change at every sample (so every sample curves a new pressure and writes
// it to the panel scope), made into points and added to a stroke by the
// stylus adapter's strokeMove; in the same run, the reference: the same
// points, made beforehand, added to a stroke alone (the earlier predicted
// points cleared, 8 added, 2 added as predicted, per event). Both on one
// thread, rated per second of process CPU time.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "app/IMStylus.h"
#include "brushes/br_stroke.h"
#include "platform/base/im_thread.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIEvent.h"
#include "platform/uikit/UITouch.h"
#include "platform/uikit/UIWindow.h"

namespace {

constexpr int kEvents = 1000, kCoalesced = 8, kPredicted = 2;

struct Recording {
  std::shared_ptr<UIWindow> window = UIWindow::make();
  std::shared_ptr<UIView> view = UIView::make(CGRectMake(0, 0, 2048, 1536));
  std::shared_ptr<UITouch> touch = std::make_shared<UITouch>();
  std::vector<std::shared_ptr<UIEvent>> events;
  std::vector<br_cp_s> points;  // what the adapter makes of every sample, in order

  Recording() {
    im_set_main_thread();
    window->addSubview(view);
    touch->setType(UITouchTypePencil);
    touch->setView(view);
    touch->setWindow(window);
    int n = 0;
    auto sample = [&](int i) {
      UITouch::Sample s;
      s.location = s.preciseLocation = CGPointMake(100 + i * 0.2, 768 + 500 * std::sin(i * 0.002));
      s.timestamp = i / 240.0;
      s.force = 0.2 + 0.6 * (0.5 + 0.5 * std::sin(i * 0.01));
      s.maximumForce = 4.17;
      s.altitude = 0.6 + 0.4 * (0.5 + 0.5 * std::cos(i * 0.013));
      s.azimuth = i * 0.001;
      auto t = std::make_shared<UITouch>(*touch);
      t->applySample(s, true);
      return t;
    };
    for (int e = 0; e < kEvents; ++e) {
      UITouchSet coalesced, predicted;
      for (int k = 0; k < kCoalesced; ++k) coalesced.push_back(sample(n++));
      for (int k = 0; k < kPredicted; ++k) predicted.push_back(sample(n + k));
      auto event = std::make_shared<UIEvent>();
      event->setTouches({touch});
      event->setCoalescedTouches(touch, coalesced);
      event->setPredictedTouches(touch, predicted);
      events.push_back(event);
    }
    // The reference's points: the adapter's own, made once.
    auto stylus = IMStylus::shared();
    for (const auto& event : events) {
      for (const auto& t : event->coalescedTouchesForTouch(touch)) keep(stylus->strokePointFromTouch(*t, view));
      for (const auto& t : event->predictedTouchesForTouch(touch)) keep(stylus->strokePointFromTouch(*t, view));
    }
  }
  void keep(br_cp_s* cp) {
    points.push_back(*cp);
    br_cp_free(cp);
  }
};

Recording& recording() {
  static Recording r;
  return r;
}

br_cp_s* copyOf(const br_cp_s& p) {
  br_cp_s* cp = br_cp_new();
  std::memcpy(static_cast<void*>(cp), &p, sizeof p);
  return cp;
}

void BM_StrokeMove(benchmark::State& state) {
  Recording& r = recording();
  auto stylus = IMStylus::shared();
  stylus->setState(IMStylusStatePencil);
  for (auto _ : state) {
    br_stroke_s* stroke = br_stroke_new();
    br_stroke_begin(stroke, copyOf(r.points.front()));
    for (const auto& event : r.events) stylus->strokeMove(stroke, r.touch, r.view, event, true);
    benchmark::DoNotOptimize(stroke->point_count);
    br_stroke_free(stroke);
  }
  state.SetItemsProcessed(state.iterations() * kEvents);
}
BENCHMARK(BM_StrokeMove)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_StrokeAddPointReference(benchmark::State& state) {
  Recording& r = recording();
  for (auto _ : state) {
    br_stroke_s* stroke = br_stroke_new();
    br_stroke_begin(stroke, copyOf(r.points.front()));
    size_t i = 0;
    for (int e = 0; e < kEvents; ++e) {
      br_stroke_predict_clear(stroke);
      for (int k = 0; k < kCoalesced; ++k) br_stroke_add_point(stroke, copyOf(r.points[i++]));
      for (int k = 0; k < kPredicted; ++k) br_stroke_add_predicted(stroke, copyOf(r.points[i++]));
    }
    benchmark::DoNotOptimize(stroke->point_count);
    br_stroke_free(stroke);
  }
  state.SetItemsProcessed(state.iterations() * kEvents);
}
BENCHMARK(BM_StrokeAddPointReference)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
