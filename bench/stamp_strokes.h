#pragma once
// Shared by the stamp benchmarks: the serpentine strokes of 1,000 round
// soft dabs (hardness 0.5, opacity 0.6, spacing a quarter of the radius) on
// a 4096 x 4096 canvas, and the main canvas's stamp brush drawing them
// through its whole path (walker, stage tiles, applying the stage to a
// layer), rated in dabs per second, with the wall time of each phase of a
// batch on the drawing thread.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "brushes/BrushAirbrush.h"
#include "brushes/BrushStrokeParams.h"
#include "brushes/settings/BrushAirbrushSettings.h"
#include "brushes/tip.h"
#include "gpu/im_cocoa.h"
#include "platform/cg/cg_bitmap_context.h"
#include "platform/metal/metal.h"
#include "platform/metal/metal_execution.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIImage.h"
#include "raster/IMCompositor.h"
#include "raster/IMLayer.h"
#include "raster/IMStage.h"
#include "raster/im_raster_retain.h"

namespace stamp_bench {

constexpr int kSide = 4096;
constexpr int kDabs = 1000;
constexpr float kHardness = 0.5f;
constexpr float kOpacity = 0.6f;
constexpr float kColor[3] = {0.2f, 0.3f, 0.7f};

struct Point {
  float x, y;
};

// A serpentine path for kDabs dabs of radius r spaced r / 4: full rows of
// the canvas, 2r apart, joined by short vertical legs.
inline std::vector<Point> serpentine(float r) {
  float step = r / 4, margin = r + 2, row = static_cast<float>(kSide) - 2 * margin;
  float length = step * (kDabs - 1);
  std::vector<Point> path{{margin, margin}};
  float walked = 0, y = margin;
  bool right = true;
  while (walked < length) {
    float run = std::min(row, length - walked);
    float x = right ? margin + run : static_cast<float>(kSide) - margin - run;
    path.push_back({x, y});
    walked += run;
    if (walked < length) {
      y += 2 * r;
      walked += 2 * r;
      path.push_back({x, y});
      right = !right;
    }
  }
  return path;
}

// Points along the path, `step` apart, at most `limit` of them.
inline std::vector<Point> points_along(const std::vector<Point>& path, float step, size_t limit) {
  std::vector<Point> dabs{path.front()};
  float carry = 0;  // distance walked past the last dab
  for (size_t i = 1; i < path.size() && dabs.size() < limit; ++i) {
    float dx = path[i].x - path[i - 1].x, dy = path[i].y - path[i - 1].y;
    float len = std::hypot(dx, dy);
    float at = step - carry;
    for (; at <= len && dabs.size() < limit; at += step)
      dabs.push_back({path[i - 1].x + dx * at / len, path[i - 1].y + dy * at / len});
    carry = len - (at - step);
  }
  return dabs;
}

inline br_cp_s* cp_at(Point p, double t) {
  br_cp_s* cp = br_cp_new();
  cp->pos_x = p.x;
  cp->pos_y = p.y;
  cp->pressure = 1;
  cp->time = t;
  return cp;
}

// The path as touch input: a sample every 8 pixels, so the walker's
// smoothing follows the rows and legs.
inline void draw_batch(BrushAirbrush& brush, const std::vector<Point>& path) {
  std::vector<Point> input = points_along(path, 8, SIZE_MAX);
  br_stroke_s* stroke = br_stroke_new();
  br_stroke_begin(stroke, cp_at(input.front(), 0));
  brush.strokeNewBegin(stroke);
  double t = 0;
  for (size_t i = 1; i + 1 < input.size(); ++i) br_stroke_add_point(stroke, cp_at(input[i], t += 0.01));
  br_stroke_end(stroke, cp_at(input.back(), t + 0.01));
  brush.strokeNewEnd(stroke);
  br_stroke_free(stroke);
}

// The largest nib the brush makes (1024 square): a round tip of hardness
// 0.5 written as a gray PNG (dark = covered) that the brush scales to its
// nib side, as it does any tip image.
inline std::string hardness_tip_file() {
  static const std::string path = [] {
    constexpr unsigned n = 1024;
    uint8_t* mask = tip_mask_hardness(n, true, 1, kHardness);
    std::vector<uint8_t> gray(static_cast<size_t>(n) * n);
    for (size_t i = 0; i < gray.size(); ++i) gray[i] = static_cast<uint8_t>(255 - mask[i]);
    std::free(mask);
    CGContextRef context =
        CGBitmapContextCreate(gray.data(), n, n, 8, n, CGColorSpaceCreateDeviceGray(), kCGImageAlphaNone);
    NSAny png = UIImagePNGRepresentation(UIImage::imageWithCGImage(CGBitmapContextCreateImage(context)));
    std::string file = (std::filesystem::temp_directory_path() / "inkmoor-bench-round-h50.png").string();
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.bytes().data()), static_cast<std::streamsize>(png.length()));
    return file;
  }();
  return path;
}

inline void set_counters(benchmark::State& state, float r) {
  state.counters["dabs/s"] = benchmark::Counter(double(kDabs) * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["Mpix/s"] =
      benchmark::Counter(M_PI * r * r * kDabs * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}

// Wall time of a batch's three phases on the drawing thread, in
// microseconds per batch: the walk and its recording up to the stroke's
// commit, the stage applied to the layer (recorded), and the wait for the
// GPU to finish both.
class phase_clock {
 public:
  void start() { last_ = std::chrono::steady_clock::now(); }
  void lap(int phase) {
    const auto now = std::chrono::steady_clock::now();
    total_[phase] += std::chrono::duration<double, std::micro>(now - last_).count();
    last_ = now;
  }
  void set_counters(benchmark::State& state) const {
    static const char* const kNames[3] = {"walk_us", "apply_us", "wait_us"};
    for (int k = 0; k < 3; ++k)
      state.counters[kNames[k]] = benchmark::Counter(total_[k] / double(state.iterations()));
  }

 private:
  std::chrono::steady_clock::time_point last_;
  double total_[3] = {};
};

// The main canvas's stamp brush on the serpentine of radius range(0), at
// range(1) workers (0: every core).
inline void run_brush_dabs(benchmark::State& state) {
  MTLSetWorkerCount(static_cast<unsigned>(state.range(1)));
  im_raster_retain();
  {
    float r = static_cast<float>(state.range(0));
    std::vector<Point> path = serpentine(r);
    IMCompositor comp;
    comp.resize(CGSizeMake(kSide, kSide), 256);
    std::shared_ptr<IMStage> stage = comp.stage();
    auto params = std::make_shared<BrushStrokeParams>();
    params->setCanvasSize(CGSizeMake(kSide, kSide));
    params->setCanvasScale(1);
    params->setStage(stage);
    params->setColor(UIColor::colorWithRed(kColor[0], kColor[1], kColor[2], 1));
    IMLayer layer(CGSizeMake(kSide, kSide), 256);
    BrushAirbrush brush;
    brush.settings()->setSize(r);
    brush.settings()->setFlow(kOpacity);
    brush.settings()->setSpacing(0.125f);  // a quarter of the radius
    brush.settings()->setSolid(true);       // lets the spacing go under a pixel (radius 2)
    brush.settings()->setAlphaFilename(hardness_tip_file());
    brush.setStrokeParams(params);
    phase_clock clock;
    for (auto _ : state) {
      clock.start();
      draw_batch(brush, path);
      clock.lap(0);
      comp.applyBufferToLayer(layer, 0, params->color(), 1);
      comp.stage()->clear();
      clock.lap(1);
      MTLWaitUntilIdle();
      clock.lap(2);
    }
    set_counters(state, r);
    clock.set_counters(state);
  }
  im_cocoa_release(&state);
  MTLSetWorkerCount(0);
}

}  // namespace stamp_bench
