#pragma once
// A canvas with a time-lapse recorder: a virtual clock (the canvas watch
// runs on it), a window whose root controller shows alerts, the container
// in a fresh folder, and helpers to paint a change and let a frame out.
#include <filesystem>
#include <fstream>

#include "live/IMVideoRecorder.h"
#include "platform/base/im_clock.h"
#include "platform/uikit/UIAlertController.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIWindow.h"
#include "tests/canvas/sketch_view_fixture.h"
#include "tests/media/media_probe.h"

class RecorderTest : public SketchViewTest {
 protected:
  void SetUp() override {
    SketchViewTest::SetUp();
    clock_ = std::make_shared<ImVirtualClock>(100.0);
    im_clock_set(clock_);
    UIApplication::setSharedApplication(std::make_shared<UIApplication>());
    window_ = UIWindow::make(CGRectMake(0, 0, 400, 300));
    window_->makeKeyAndVisible();
    root_ = UIViewController::make();
    window_->setRootViewController(root_);
    canvas_ = SketchView::create();
    turn();
  }
  void TearDown() override {
    IMVideoRecorder::free();
    // A part being finished must be whole before its folder goes.
    EXPECT_TRUE(media_test::waitFor([] { return IMVideoRecorder::finishingParts() == 0; }));
    canvas_.reset();
    turn();
    UIApplication::setSharedApplication(nullptr);
    SketchViewTest::TearDown();
    im_clock_set(nullptr);
  }
  // A canvas of w × h pixels, drawn once.
  void resize(CGFloat w, CGFloat h) {
    canvas_->setResolution(CGSizeMake(w, h));
    canvas_->setNeedsDisplay();
    turn();
  }
  // Paints a square that moves with k, waits out the watch interval and
  // waits for the frame to be encoded.
  void changeAndRecord(const std::shared_ptr<IMVideoRecorder>& recorder, int k) {
    const CGFloat side = 8;
    const CGSize size = canvas_->getCanvasSize();
    paint(*canvas_->getLayer(1), CGRectMake(std::fmod(k * side, size.width - side), 4, side, side),
          0xff000000u | uint32_t(k * 40 % 255) << 16 | 0x40);
    canvas_->setNeedsDisplayInRect(CGRectMake(0, 0, size.width, 16));
    wait(0.051);
    settle(recorder);
  }
  // Moves the clock and runs what fell due.
  void wait(double seconds) {
    clock_->advance(seconds);
    turn();
  }
  // Until the recorder's queue is empty.
  static void settle(const std::shared_ptr<IMVideoRecorder>& recorder) {
    ASSERT_TRUE(media_test::waitFor([&] { return !recorder->recording() || recorder->watchIsReady(); }));
  }
  // Stops, lets go and waits until the part is whole.
  static void finish(std::shared_ptr<IMVideoRecorder>& recorder) {
    recorder->stop();
    recorder.reset();
    IMVideoRecorder::free();
    ASSERT_TRUE(media_test::waitFor([] { return IMVideoRecorder::finishingParts() == 0; }));
  }
  std::shared_ptr<UIAlertController> alert() const {
    return std::dynamic_pointer_cast<UIAlertController>(root_->presentedViewController());
  }
  static void touch(const std::string& path, const std::string& bytes = "part") {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << bytes;
  }
  static bool exists(const std::string& path) { return std::filesystem::exists(path); }

  std::shared_ptr<ImVirtualClock> clock_;
  std::shared_ptr<UIWindow> window_;
  std::shared_ptr<UIViewController> root_;
};
