#pragma once
// A canvas in the desktop view, which fills a 400 x 300 key window.
#include "desktop/IMDesktopView.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIWindow.h"
#include "tests/canvas/sketch_view_fixture.h"

class DesktopViewTest : public SketchViewTest {
 protected:
  void SetUp() override {
    SketchViewTest::SetUp();
    UIApplication::setSharedApplication(std::make_shared<UIApplication>());
    window_ = UIWindow::make(CGRectMake(0, 0, 400, 300));
    window_->makeKeyAndVisible();
    desktop_ = IMDesktopView::make(window_->bounds());
    window_->addSubview(desktop_);
    canvas_ = SketchView::create();
    desktop_->addSubview(canvas_);
  }
  void TearDown() override {
    desktop_.reset();
    window_.reset();
    UIApplication::setSharedApplication(nullptr);
    SketchViewTest::TearDown();
  }
  std::shared_ptr<UIWindow> window_;
  std::shared_ptr<IMDesktopView> desktop_;
};
