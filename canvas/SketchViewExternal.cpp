// The canvas on an external display. The user default
// "external_screen_mode" ("disabled", "fill_screen", else the canvas's own
// orientation) decides whether a connected screen shows the canvas; the
// view there is redrawn whole after every canvas frame and turned with the
// canvas, so the display always shows the entire drawing.
#include <cmath>
#include <numbers>

#include "canvas/IMExternalScreen.h"
#include "canvas/SketchView.h"
#include "canvas/SketchViewHost.h"
#include "platform/dispatch/dispatch.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIViewController.h"
#include "platform/uikit/UIWindow.h"
#include "raster/IMCompositor.h"

namespace {

// The mode in the user defaults; empty when absent.
std::string external_mode() {
  const NSAny mode = NSUserDefaults::standardUserDefaults()->stringForKey("external_screen_mode");
  return mode.isNil() ? std::string() : mode.string();
}

// A missing default counts as off, the same as "disabled". Any other text turns the display on,
// even one that external_turn does not name: it then follows the canvas's orientation.
bool external_mode_on() {
  const std::string mode = external_mode();
  return !mode.empty() && mode != "disabled";
}

// The main screen's mode size when offered, else the first mode at least as
// large, else the largest (the first of equal ones).
std::shared_ptr<UIScreenMode> choose_mode(const UIScreen& screen, CGSize main) {
  const auto& modes = screen.availableModes();
  for (const auto& mode : modes)
    if (mode->size().width == main.width && mode->size().height == main.height) return mode;
  // The first mode that fits in list order wins, not the tightest: for a main size of 1000 x 500,
  // a list of 4000 x 3000 then 1200 x 600 gives 4000 x 3000.
  for (const auto& mode : modes)
    if (mode->size().width >= main.width && mode->size().height >= main.height) return mode;
  // Stays null for an empty list; the caller then leaves the screen's mode alone.
  std::shared_ptr<UIScreenMode> largest;
  for (const auto& mode : modes)
    if (!largest || mode->size().width * mode->size().height > largest->size().width * largest->size().height)
      largest = mode;
  return largest;
}

// The angle is in radians; the scale multiplies the canvas's own width and height, before the
// rotation.
struct Turn {
  double angle;
  float scale;
};

// The rotation and scale that show a W x H canvas of orientation `code` on a
// w x h screen.
std::optional<Turn> external_turn(const std::string& mode, int code, CGSize canvas, CGSize screen) {
  const double W = canvas.width, H = canvas.height, w = screen.width, h = screen.height;
  // The smaller ratio keeps the whole canvas in view. A quarter turn swaps the canvas's sides, so
  // W is measured against h: 1000 x 2000 on 1920 x 1080 gives upright min(1.92, 0.54) = 0.54 and
  // sideways min(0.96, 1.08) = 0.96.
  const float upright = float(std::min(w / W, h / H)), sideways = float(std::min(w / H, h / W));
  const double half = std::numbers::pi / 2;
  // Must come before the remainder: -1 % 4 is -1 in C++ and would end in the default case as a
  // real turn.
  if (code < 0 || code > 7) return std::nullopt;
  // Codes 4 to 7 turn like 0 to 3, so 6 is handled as 2.
  const int base = code % 4;
  // This mode uses a quarter turn for every code. Codes 0 and 1 stay half a turn apart, at +90 and
  // -90 degrees.
  if (mode == "fill_screen") return Turn{base == 0 || base == 3 ? half : -half, sideways};
  switch (base) {
    case 0: return Turn{0, upright};
    case 1: return Turn{std::numbers::pi, upright};
    case 2: return Turn{-half, sideways};
    default: return Turn{half, sideways};
  }
}

}  // namespace

// At start: with the display off, a screen that mirrors the main one is
// reported; with it on, a second screen is taken after two seconds.
void SketchView::initExternalDisplay() {
  // shared_from_this needs a shared_ptr that already owns the view, so this cannot be called from
  // the constructor.
  auto self = std::static_pointer_cast<SketchView>(shared_from_this());
  std::weak_ptr<SketchView> weak = self;
  auto center = NSNotificationCenter::defaultCenter();
  const auto observe = [&](const char* name, void (SketchView::*method)()) {
    // The block holds the view weakly, so it does not keep the canvas alive, and does nothing once
    // the canvas is gone.
    center->addObserver(self, name, NSAny(), [weak, method](const NSNotification&) {
      if (auto view = weak.lock()) ((*view).*method)();
    });
  };
  // Registered before the mode is tested, so a display switched on later is still picked up by the
  // next activation or connection.
  observe(UIApplicationDidBecomeActiveNotification, &SketchView::onAppDidBecomeActive);
  observe(UIScreenDidConnectNotification, &SketchView::screenDidConnect);
  observe(UIScreenDidDisconnectNotification, &SketchView::screenDidDisconnect);
  observe(UIScreenModeDidChangeNotification, &SketchView::screenModeDidChange);
  if (!external_mode_on()) {
    const auto main = UIScreen::mainScreen();
    for (const auto& screen : UIScreen::screens()) {
      if (screen->mirroredScreen() == main) {
        SketchViewHost::logEvent("mirroredScreen");
        break;
      }
    }
    return;
  }
  if (_externalView) return;
  // The screens are counted when the delay ends, not now. If a screen was attached meanwhile,
  // externalScreenAttach takes it down and starts afresh.
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, 2 * NSEC_PER_SEC), dispatch_get_main_queue(), [weak] {
    auto view = weak.lock();
    if (view && UIScreen::screens().size() > 1) view->externalScreenAttach();
  });
}

void SketchView::screenDidConnect() {
  if (external_mode_on()) externalScreenAttach();
}

void SketchView::screenDidDisconnect() {
  if (external_mode_on()) externalScreenDetach();
}

// Picks up a mode changed while the app was inactive. When off, the view goes, and
// externalScreenRotate then returns at once; when on, the display is rebuilt at each activation.
void SketchView::onAppDidBecomeActive() {
  if (!external_mode_on()) {
    if (_externalView) _externalView->removeFromSuperview();
    _externalView.reset();
    _externalWindow.reset();
    return;
  }
  if (UIScreen::screens().size() > 1) externalScreenAttach();
}

void SketchView::externalScreenAttach() {
  // Takes down the old view and window first, so repeated calls leave one of each.
  if (_externalView) externalScreenDetach();
  const auto main = UIScreen::mainScreen();
  const auto screens = UIScreen::screens();
  _externalScreen.reset();
  // Searched from the back: with main, A and B listed, B is taken.
  for (auto it = screens.rbegin(); it != screens.rend(); ++it)
    if (*it != main) {
      _externalScreen = *it;
      break;
    }
  if (!_externalScreen) return;
  // Without a current mode the native bounds stand in, which are in pixels as mode sizes are.
  const CGSize mainSize = main->currentMode() ? main->currentMode()->size() : main->nativeBounds().size;
  // Set before the window is made, because the window takes its size from the screen's bounds.
  if (auto mode = choose_mode(*_externalScreen, mainSize)) _externalScreen->setCurrentMode(mode);
  SketchViewHost::logEvent("externalScreen");

  _externalView = std::make_shared<IMExternalScreen>(bounds());
  _externalWindow = UIWindow::make(_externalScreen->bounds());
  _externalWindow->setScreen(_externalScreen);
  _externalWindow->setBackgroundColor(UIColor::blackColor());
  _externalWindow->setOpaque(true);
  _externalWindow->setClearsContextBeforeDrawing(true);
  // No valid code equals -1, so the first externalScreenRotate below does not take the layout as
  // already done.
  _externalView->setOrientation(-1);
  auto controller = UIViewController::make();
  controller->view()->addSubview(_externalView);
  _externalWindow->setRootViewController(controller);
  _externalWindow->setHidden(false);

  std::weak_ptr<SketchView> weak = std::static_pointer_cast<SketchView>(shared_from_this());
  // Removed before it is added again, or each attach would leave one more rotation handler behind.
  NSNotificationCenter::defaultCenter()->removeObserver(this, UIDeviceOrientationDidChangeNotification);
  NSNotificationCenter::defaultCenter()->addObserver(
      std::static_pointer_cast<SketchView>(shared_from_this()), UIDeviceOrientationDidChangeNotification, NSAny(),
      [weak](const NSNotification&) {
        if (auto view = weak.lock()) view->externalScreenRotate(true);
      });
  externalScreenRotate(false);
  // Fills the new view at once: the paused canvas may not draw a frame until something marks it
  // dirty.
  _externalView->updateRect(CGRectMake(0, 0, _canvasSize.width, _canvasSize.height), _compositor->texture());
}

// The orientation observer stays registered; with no view its call ends at the first test of
// externalScreenRotate.
void SketchView::externalScreenDetach() {
  if (_externalView) _externalView->removeFromSuperview();
  _externalView.reset();
  _externalWindow.reset();
  _externalScreen.reset();
}

void SketchView::externalScreenRotate(bool animated) {
  if (!_externalView || !_externalScreen) return;
  const int code = currentOrientation();
  if (code == _externalView->orientation()) return;
  // Stored even when external_turn gives nothing: the view then keeps its placement, and going
  // back to the earlier code counts as a change and lays it out again.
  _externalView->setOrientation(code);
  const CGSize screen = _externalScreen->applicationFrame().size;
  const auto turn = external_turn(external_mode(), code, _canvasSize, screen);
  if (!turn) return;
  if (animated) UIView::beginAnimations("externalRotate");
  // Bounds and centre are set rather than the frame, which UIKit leaves undefined under a
  // rotation. At scale 0.96 a 1000 x 2000 canvas gets bounds of 960 x 1920 and, turned a quarter
  // about its centre, covers 1920 x 960.
  _externalView->setBounds(CGRectMake(0, 0, _canvasSize.width * turn->scale, _canvasSize.height * turn->scale));
  _externalView->setTransform(CGAffineTransformMakeRotation(turn->angle));
  _externalView->setCenter(CGPointMake(screen.width / 2, screen.height / 2));
  if (animated) UIView::commitAnimations();
}
