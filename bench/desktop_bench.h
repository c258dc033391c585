#pragma once
// Shared by the benchmarks that play touches through the drawing screen's
// working area: a key window of w x h points holding the desktop view and a
// new canvas of w x h pixels centred in it at scale 1, GPU work done
// synchronously, and an injector that sends recorded touches through the
// window. The device's screen is w / scale x h / scale points.
#include <filesystem>
#include <memory>
#include <string>

#include "app/IMStylus.h"
#include "brushes/Brush.h"
#include "brushes/BrushAirbrush.h"
#include "brushes/settings/BrushAirbrushSettings.h"
#include "canvas/SketchView.h"
#include "desktop/IMDesktopView.h"
#include "platform/base/im_thread.h"
#include "platform/foundation/im_device.h"
#include "platform/foundation/ns_paths.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/metal/metal_execution.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UITouchInjector.h"
#include "platform/uikit/UIWindow.h"

struct DesktopBench {
  std::shared_ptr<UIWindow> window;
  std::shared_ptr<IMDesktopView> desktop;
  std::shared_ptr<SketchView> canvas;
  std::unique_ptr<UITouchInjector> injector;

  // `container` names the folder under the temporary folder.
  DesktopBench(const std::string& container, CGFloat w, CGFloat h, CGFloat scale) {
    im_set_main_thread();
    ns_container_set_path((std::filesystem::temp_directory_path() / container).string());
    ImDeviceProfile profile = im_device_pad_pro();
    profile.screenWidth = w / scale;
    profile.screenHeight = h / scale;
    profile.screenScale = scale;
    im_device_set_profile(profile);
    MTLSetSynchronousExecution(true);
    if (!UIApplication::sharedApplication()) UIApplication::setSharedApplication(std::make_shared<UIApplication>());
    // The window is larger than the screen, so its safe area is not a
    // device's: the tablet's size bar starts closed, out of the strokes' way.
    NSUserDefaults::standardUserDefaults()->setBool(false, "sizeFloaterExpanded");
    window = UIWindow::make(CGRectMake(0, 0, w, h));
    window->makeKeyAndVisible();
    desktop = IMDesktopView::make(window->bounds());
    window->addSubview(desktop);
    canvas = SketchView::create();
    desktop->addSubview(canvas);
    desktop->setSketchView(canvas);
    canvas->newSketch(CGSizeMake(w, h));
    canvas->setCenter(CGPointMake(w / 2, h / 2));
    canvas->setTransform(CGAffineTransformIdentity);
    canvas->setBrushColor(UIColor::colorWithRed(0.12, 0.22, 0.6, 1));
    IMStylus::connectBrushes();
    injector = std::make_unique<UITouchInjector>(window);
  }

  // The brush tool with a stamp brush of size 14 and flow 0.6.
  void selectBrush() {
    canvas->setTool(SketchView::kToolBrush);
    auto brush = std::make_shared<BrushAirbrush>("");
    brush->settings()->setSize(14);
    brush->settings()->setFlow(0.6f);
    brush->onSettingsApply();
    Brush::sharedSelect(brush);
  }

  // One finger's touch in `phase` at `sample`.
  static UITouchInjector::Input input(UITouchPhase phase, const UITouch::Sample& sample) {
    UITouchInjector::Input in;
    in.finger = 1;
    in.phase = phase;
    in.sample = sample;
    return in;
  }
};
