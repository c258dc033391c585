#pragma once
// The desktop view rebuilt for a 400 x 300 screen of a tablet (or a phone)
// whose safe area is (24, 0, 20, 0), with the canvas of the touch fixture
// in its top left: the screen the window fills, so the key window's safe
// area is the device's. Nothing is stored yet, as on a first start.
#include "desktop/IMDesktop.h"
#include "desktop/IMDesktopView.h"
#include "tests/desktop/desktop_touch_fixture.h"

class TabletDesktopTest : public DesktopTouchTest {
 protected:
  static constexpr CGFloat kW = 400, kH = 300, kSafeBottom = 20;

  void SetUp() override {
    DesktopTouchTest::SetUp();
    NSUserDefaults::standardUserDefaults()->removeObjectForKey("sizeFloaterExpanded");  // a first start
  }

  void remake(bool pad) {
    ImDeviceProfile profile = pad ? im_device_pad_mini() : im_device_phone();
    profile.screenWidth = kW;
    profile.screenHeight = kH;
    profile.safeArea = {24, 0, kSafeBottom, 0};
    im_device_set_profile(profile);
    IMDesktop::resetSharedDesktop();
    remakeWindow(kW, kH);
    desktop_->setSketchView(canvas_);
    canvas_->setTransform(CGAffineTransformIdentity);
    desktop_->layoutIfNeeded();
  }
};
