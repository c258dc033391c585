// The stroke bench: 4 rows × 8 columns of strokes, each running straight
// down its column over a quarter of the canvas height, one point per step,
// weaving three sine periods a quarter of a column wide. Moves are queued
// on the main queue without waiting; each stroke's end waits until the
// canvas has taken it, so a stroke has finished before the next begins.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <thread>

#include "app/IMDebugPanel.h"
#include "app/IMDebugTouch.h"
#include "canvas/SketchView.h"
#include "platform/base/im_clock.h"
#include "platform/dispatch/dispatch.h"

namespace {

void sendToCanvas(const std::function<void(const std::shared_ptr<UITouch>&)>& phase, CGPoint at, bool wait) {
  std::shared_ptr<UITouch> touch = IMDebugTouch::make(at, im_clock_now());
  auto block = [phase, touch] { phase(touch); };
  if (wait)
    dispatch_sync(dispatch_get_main_queue(), block);
  else
    dispatch_async(dispatch_get_main_queue(), block);
}

}  // namespace

void IMDebugPanel::strokeBenchPoints(CGSize canvasSize, const BenchPointVisitor& visit) {
  const CGFloat r = canvasSize.height * 0.25, c = canvasSize.width * 0.125;
  const long steps = static_cast<long>(r);
  int stroke = 0;
  for (int k = 0; k < kBenchRows; ++k) {
    for (int i = 0; i < kBenchColumns; ++i, ++stroke) {
      const CGFloat x = c * (i + 0.5);
      visit(stroke, IMStrokeBenchBegan, CGPointMake(x, r * k));
      for (long j = 0; j < steps; ++j) {
        const double t = static_cast<double>(j) / r;
        visit(stroke, IMStrokeBenchMoved, CGPointMake(x + c * std::sin(t * std::numbers::pi * 6) * 0.25, r * (t + k)));
      }
      visit(stroke, IMStrokeBenchEnded, CGPointMake(x, r * (k + 1)));
    }
  }
}

void IMDebugPanel::runStrokeBench(CGSize canvasSize, const IMStrokeBenchInput& input, double pause) {
  strokeBenchPoints(canvasSize, [&](int stroke, IMStrokeBenchPhase phase, CGPoint at) {
    switch (phase) {
      case IMStrokeBenchBegan:
        std::printf("Starting stroke %d\n", stroke);
        std::fflush(stdout);
        return sendToCanvas(input.began, at, false);
      case IMStrokeBenchMoved:
        sendToCanvas(input.moved, at, false);
        if (pause > 0) std::this_thread::sleep_for(std::chrono::duration<double>(pause));
        return;
      case IMStrokeBenchEnded:
        return sendToCanvas(input.ended, at, true);  // the stroke finishes before the next begins
    }
  });
  std::printf("All done stroking!\n");
  std::fflush(stdout);
}

void IMDebugPanel::handleStrokeBench() {
  auto sketch = sketchView_;
  if (!sketch) return;
  IMStrokeBenchInput input{
      [sketch](const std::shared_ptr<UITouch>& touch) { sketch->inputBegan(touch); },
      [sketch](const std::shared_ptr<UITouch>& touch) { sketch->inputMoved(touch, nullptr); },
      [sketch](const std::shared_ptr<UITouch>& touch) { sketch->inputEnded(touch, nullptr); },
  };
  CGSize size = sketch->getCanvasSize();
  double pause = benchMovePause_;
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0),
                 [size, input, pause] { runStrokeBench(size, input, pause); });
}
