#pragma once
// The filter editor over a real canvas (600 × 300, layers drawn as in the
// undo tests) in a window, presented from the window's root controller.
#include <chrono>
#include <memory>
#include <thread>

#include "colorlayers/LayerFilterViewController.h"
#include "panels/ActivityView.h"
#include "platform/cg/cg_image.h"
#include "platform/dispatch/run_loop.h"
#include "platform/uikit/UIAlertController.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIWindow.h"
#include "tests/canvas/sketch_view_undo_fixture.h"

class FilterEditorTest : public UndoTest {
 protected:
  void SetUp() override {
    UndoTest::SetUp();
    UIApplication::setSharedApplication(std::make_shared<UIApplication>());
    UIView::setAnimationsCompleteImmediately(true);
    window_ = UIWindow::make();
    window_->setRootViewController(UIViewController::make());
    window_->makeKeyAndVisible();
  }
  void TearDown() override {
    if (editor_) editor_->imageView()->cancel();
    im_dispatch_wait_idle(30);
    im_run_loop_drain();
    editor_.reset();
    window_->setRootViewController(nullptr);
    window_.reset();
    UIView::setAnimationsCompleteImmediately(false);
    UIApplication::setSharedApplication(nullptr);
    UndoTest::TearDown();
  }

  // The active layer as an image of the canvas's size.
  UIImageRef layerImage() const {
    const CGSize s = canvas_->getCanvasSize();
    std::vector<uint32_t> px(size_t(s.width) * size_t(s.height));
    canvas_->getLayer(canvas_->activeLayer())->getBitsInRect(CGRectMake(0, 0, s.width, s.height), px.data());
    return UIImage::imageWithCGImage(cg_image_from_native(px, size_t(s.width), size_t(s.height), false), 1);
  }

  // Opens the editor as the drawing screen does (on the active layer's
  // image unless given one); the first preview settles.
  void open(UIImageRef image = nullptr) {
    editor_ = LayerFilterViewController::make();
    editor_->setImage(image ? image : layerImage());
    editor_->setSketchView(canvas_);
    window_->rootViewController()->presentViewController(UINavigationController::make(editor_), false);
    editor_->view()->layoutIfNeeded();
    settle();
  }
  // Lets queued renders and the main-queue blocks they post finish.
  static void settle() {
    for (int i = 0; i < 3; ++i) {
      im_dispatch_wait_idle(30);
      im_run_loop_drain();
    }
  }
  // Settles until the editor has gone (or an alert stands in its place).
  void settleUntilClosed() {
    for (int i = 0; i < 3000 && editorShown() &&
                    !std::dynamic_pointer_cast<UIAlertController>(window_->rootViewController()->presentedViewController());
         ++i) {
      settle();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    settle();
  }
  bool editorShown() const { return window_->rootViewController()->presentedViewController() != nullptr; }

  std::shared_ptr<UIWindow> window_;
  std::shared_ptr<LayerFilterViewController> editor_;
};
