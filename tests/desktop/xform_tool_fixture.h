#pragma once
// The layer transform screen over the desktop fixture's 320 x 240 canvas
// (window points are canvas pixels at zoom 1): the tool's root view lies
// over the window as a full-screen presentation puts it, so scripted
// touches reach the transform view, its handles or the container.
#include <cmath>

#include "desktop/IMXformView.h"
#include "desktop/IMXformViewController.h"
#include "desktop/xform_geometry.h"
#include "panels/IMDashedLineView.h"
#include "tests/desktop/desktop_touch_fixture.h"

// A tablet whose screen is `width` x `height` points at scale 1 (content
// wholly off the screen starts on its centre, so tests keep the screen and
// their window alike).
inline void xform_tablet_screen(CGFloat width, CGFloat height) {
  ImDeviceProfile profile = im_device_pad_mini();
  profile.screenWidth = width;
  profile.screenHeight = height;
  profile.screenScale = 1;
  im_device_set_profile(profile);
}

class XformToolTest : public DesktopTouchTest {
 protected:
  void SetUp() override {
    DesktopTouchTest::SetUp();
    xform_tablet_screen(400, 300);  // the fixture's window
  }
  void TearDown() override {
    close();
    DesktopTouchTest::TearDown();
  }
  void open(const NSAny& params = NSAny()) {
    close();
    tool_ = IMXformViewController::make();
    tool_->setSketchView(canvas_);
    if (!params.isNilOrNull()) tool_->setXformParams(params);
    root_ = tool_->view();
    window_->addSubview(root_);
    tool_->viewWillAppear(false);
    tool_->viewDidAppear(false);
    turn();
    view_ = tool_->layerView();
  }
  void close() {
    if (root_) root_->removeFromSuperview();
    root_.reset();
    view_.reset();
    tool_.reset();
    im_run_loop_run_for(0.5);  // animations hold what they animate until they end
  }
  // Corner i (0 top left, 1 top right, 2 bottom left, 3 bottom right) of
  // the content in canvas pixels.
  CGPoint corner(int i) const {
    const CGSize s = canvas_->getCanvasSize();
    const CGPoint p = xform_map(view_->getTransform3D(),
                                CGPointMake((i & 1) ? s.width / 2 : -s.width / 2, (i & 2) ? s.height / 2 : -s.height / 2));
    return CGPointMake(p.x + s.width / 2, p.y + s.height / 2);
  }
  double angle() const {
    return std::atan2(view_->getTransform3D().m12, view_->getTransform3D().m11) * 180 / M_PI;
  }
  double scale() const { return std::hypot(view_->getTransform3D().m11, view_->getTransform3D().m12); }
  // The snap-line bits shown.
  uint32_t snapLinesShown() const {
    uint32_t bits = 0;
    for (size_t i = 0; i < view_->snapLines().size(); i++)
      if (!view_->snapLines()[i]->isHidden()) bits |= 1u << i;
    return bits;
  }
  CGPoint handleCentre(size_t i) const { return view_->handles()[i]->center(); }

  std::shared_ptr<IMXformViewController> tool_;
  std::shared_ptr<UIView> root_;
  std::shared_ptr<IMXformView> view_;
};
