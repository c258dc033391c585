#pragma once
// A canvas in the desktop view, which fills a 400 x 300 key window.
#include "desktop/IMDesktopView.h"
#include "platform/foundation/ns_user_defaults.h"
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
    // The window is larger than the 160 x 120 screen, so its safe area is
    // not a device's: the tablet's size bar starts closed, out of the way
    // (its own tests give it a screen the window fills).
    NSUserDefaults::standardUserDefaults()->setBool(false, "sizeFloaterExpanded");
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
