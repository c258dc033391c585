#pragma once
// A 320 x 240 canvas at zoom 1 in the top left of the desktop view of a
// 400 x 300 window (window points are canvas pixels, and there is room
// outside the canvas), the stylus adapter connected, a
// virtual clock, and a brush that records what the canvas sends it.
#include <memory>
#include <string>
#include <vector>

#include "app/IMStylus.h"
#include "brushes/Brush.h"
#include "canvas/SketchStylus.h"
#include "documents/stats/SketchStats.h"
#include "platform/base/im_clock.h"
#include "platform/dispatch/run_loop.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UITouchInjector.h"
#include "platform/uikit/UITouchRecording.h"
#include "platform/uikit/UIWindow.h"
#include "tests/canvas/sketch_view_undo_fixture.h"
#include "tests/desktop/desktop_view_fixture.h"

// Records the stroke messages; answers the style questions as told.
class RecordingBrush : public Brush {
 public:
  bool newStyle = true, coalesced = true;
  std::vector<std::string> calls;
  std::vector<float> pressures;  // strokePressure's pressures
  br_stroke_s* stroke = nullptr;

  bool useNewStrokeStyle() override { return newStyle; }
  bool useCoalescedInput() override { return coalesced; }
  void touchBegan() override { calls.push_back("touchBegan"); }
  void strokePressure(float pressure, float velocity) override {
    Brush::strokePressure(pressure, velocity);
    pressures.push_back(pressure);
  }
  void strokeBegin(CGPoint p, double) override {
    calls.push_back("begin");
    beganAt = p;
  }
  void strokeBatchBegin() override { calls.push_back("batch"); }
  void strokeBatchEnd() override { calls.push_back("batchEnd"); }
  void strokeMove(CGPoint p, double) override { moves.push_back(p); }
  void strokeWillEndAtTime(double, float) override { calls.push_back("willEnd"); }
  void strokeEnd() override { calls.push_back("end"); }
  void strokeNewBegin(br_stroke_s* s) override {
    stroke = s;
    calls.push_back("newBegin");
  }
  CGRect strokeNewUpdate(br_stroke_s*) override { return CGRectNull; }
  void strokeNewEnd(br_stroke_s* s) override {
    calls.push_back("newEnd " + std::to_string(s->point_count));
    stroke = nullptr;
  }
  std::vector<CGPoint> moves;
  CGPoint beganAt = {-1, -1};
};

class CanvasInputTest : public DesktopViewTest {
 protected:
  static constexpr CGFloat kWidth = 320, kHeight = 240;

  void SetUp() override {
    clock_ = std::make_shared<ImVirtualClock>(100.0);
    im_clock_set(clock_);
    DesktopViewTest::SetUp();
    desktop_->setSketchView(canvas_);
    canvas_->newSketch(CGSizeMake(kWidth, kHeight));
    canvas_->setCenter(CGPointMake(kWidth / 2, kHeight / 2));
    canvas_->setTransform(CGAffineTransformIdentity);
    IMStylus::connectBrushes();
    IMStylus::shared()->defaultsChanged();
    injector_ = std::make_unique<UITouchInjector>(window_);
  }
  void TearDown() override {
    injector_.reset();
    sketch_stylus_set(nullptr);
    pen_stylus_set(nullptr);
    DesktopViewTest::TearDown();
    im_clock_set(nullptr);
  }

  // Replaces the tool's brush with a recording one.
  std::shared_ptr<RecordingBrush> recordStrokes(bool newStyle) {
    auto brush = std::make_shared<RecordingBrush>();
    brush->newStyle = newStyle;
    Brush::sharedSelect(brush);
    return brush;
  }
  void play(const std::string& text) {
    std::string error;
    const auto recording = UITouchRecording::parse(text, &error);
    ASSERT_TRUE(recording) << error;
    recording->play(*injector_);
  }
  // A straight stroke of `steps` moves from a to b, one event each 10 ms.
  void stroke(CGPoint a, CGPoint b, int steps = 8) {
    double t = im_clock_now();
    injector_->down(1, a, t);
    for (int i = 1; i <= steps; i++) {
      const double f = double(i) / steps;
      injector_->move(1, CGPointMake(a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f), t += 0.01);
      turn();
    }
    injector_->up(1, b, t += 0.01);
    turn();
  }
  tra_manager* history() const { return canvas_->undoManager(); }
  size_t steps() const { return tra_manager_get_undo_count(history()); }
  std::string topUndoText() const {
    const size_t n = steps();
    if (n == 0) return "";
    char text[256];
    tra_manager_get_undo_info(history(), n - 1, sizeof text, text, nullptr, nullptr);
    return text;
  }
  std::string topUndoName() const {
    const tra_action* top = tra_manager_top_undo(history());
    return top ? tra_action_get_name(top) : "";
  }

  // A new key window of w x h points with a new desktop view filling it and
  // the canvas moved into it, touched through a new injector (after a test
  // changes the device's screen).
  void remakeWindow(CGFloat w, CGFloat h) {
    desktop_->removeFromSuperview();
    window_ = UIWindow::make(CGRectMake(0, 0, w, h));
    window_->makeKeyAndVisible();
    injector_ = std::make_unique<UITouchInjector>(window_);
    desktop_ = IMDesktopView::make(window_->bounds());
    window_->addSubview(desktop_);
    desktop_->addSubview(canvas_);
  }

  std::shared_ptr<ImVirtualClock> clock_;
  std::unique_ptr<UITouchInjector> injector_;
};
