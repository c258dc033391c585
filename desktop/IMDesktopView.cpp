// The desktop view's life, views, settings, touch circle, size preview and
// the pencil's and stylus kits' callbacks.
#include "desktop/IMDesktopView.h"

#include <cmath>

#include "brushes/settings/BrushSettingsBase.h"
#include "canvas/SketchView.h"
#include "desktop/IMButtonFloater.h"
#include "desktop/IMDesktop.h"
#include "desktop/IMDesktopNotifications.h"
#include "desktop/SketchOverlay.h"
#include "desktop/TouchView.h"
#include "desktop/ZoomStatus.h"
#include "platform/dispatch/NSTimer.h"
#include "platform/dispatch/dispatch.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIEvent.h"
#include "platform/uikit/UITouch.h"
#include "util/screen.h"

namespace {

constexpr float kShownTouchRadius = 32;
constexpr CGFloat kSizePreviewTop = 64, kSizePreviewMinimum = 100;
constexpr double kSizePreviewSeconds = 1.0;

NSAny default_value(const char* key) { return NSUserDefaults::standardUserDefaults()->objectForKey(key); }

std::string string_default(const char* key, const char* fallback) {
  const NSAny value = NSUserDefaults::standardUserDefaults()->stringForKey(key);
  return value.isString() ? value.string() : std::string(fallback);
}

bool bool_default(const char* key, bool fallback) {
  const NSAny value = default_value(key);
  return value.isNil() ? fallback : NSUserDefaults::standardUserDefaults()->boolForKey(key);
}

bool tablet_idiom() { return UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiomPad; }

}  // namespace

std::shared_ptr<IMDesktopView> IMDesktopView::make(CGRect frame) {
  auto view = std::make_shared<IMDesktopView>(frame);
  view->initWithFrame();
  return view;
}

IMDesktopView::IMDesktopView(CGRect frame) : UIView(frame) {
  setExclusiveTouch(false);
  setMultipleTouchEnabled(true);
  setUserInteractionEnabled(true);
  beginPoints_.reserve(16);
  viewTouches_.reserve(16);
}

void IMDesktopView::initWithFrame() {
  observe();
  defaultsChanged();
  overlay_ = std::make_shared<SketchOverlay>(bounds());
  addSubview(overlay_);
  if (tablet_idiom()) {
    IMDesktop::sharedDesktop();  // the bar moves the desktop's insets
    sizeFloater_ = SizeFloater::make();
    addSubview(sizeFloater_);
    sizeFloater_->resize();  // at the bottom before the first layout pass
    if (!sizeFloater_->isExpanded()) sendSubviewToBack(sizeFloater_);
  }
  createFloaterButtons();
  sketch_stylus().setJotDelegateView(std::weak_ptr<SketchStylusStrokeDelegate>(self()));
  if (tablet_idiom() && UIDevice::currentDevice()->systemVersionValue() >= 12.1) {
    pencil_ = std::make_shared<UIPencilInteraction>();
    pencil_->setDelegate(self());
    pencil_->setEnabled(true);
    addInteraction(pencil_);
  }
}

void IMDesktopView::observe() {
  auto center = NSNotificationCenter::defaultCenter();
  std::weak_ptr<IMDesktopView> weak = self();
  const auto on = [&](const char* name, std::function<void(IMDesktopView&, const NSNotification&)> handler) {
    center->addObserver(self(), name, NSAny(), [weak, handler](const NSNotification& note) {
      if (auto view = weak.lock()) handler(*view, note);
    });
  };
  on(IMBrushSizeChangedNotification, [](IMDesktopView& v, const NSNotification& n) { v.onBrushSizeChanged(n); });
  on(IMAppFlipCanvasNotification, [](IMDesktopView& v, const NSNotification&) { v.onCanvasFlipNotif(); });
  on(IMSketchResolutionNotification, [](IMDesktopView& v, const NSNotification&) { v.resetTransform(); });
  on(NSUserDefaultsDidChangeNotification, [](IMDesktopView& v, const NSNotification&) { v.defaultsChangedAsync(); });
  on(IMAppToggleRefImageNotification,
     [](IMDesktopView& v, const NSNotification& n) { v.referenceImageToggle(n.object().objectAs<UIView>()); });
}

IMDesktopView::~IMDesktopView() {
  NSNotificationCenter::defaultCenter()->removeObserver(this);
  if (sizeHideTimer_) sizeHideTimer_->invalidate();
  // The stylus kit's delegate is this view only while it is alive: a
  // registration that expired is this view's (or nobody's).
  if (!sketch_stylus().jotDelegateView()) sketch_stylus().setJotDelegateView({});
  if (touchView_) touchView_->removeFromSuperview();
  if (sizeView_) sizeView_->removeFromSuperview();
}

void IMDesktopView::setSketchView(const std::shared_ptr<SketchView>& sketchView) {
  if (auto previous = sketchView_.lock(); previous && previous != sketchView) previous->removeFromSuperview();
  sketchView_ = sketchView;
  if (sketchView) {
    sketchView->setOverlay(overlay_);
    applyCanvasSettings();
  }
  bringSubviewToFront(overlay_);
  bringFloatersToFront();
  resetTransform();
}

// ---- views ----

void IMDesktopView::didAddSubview(const std::shared_ptr<UIView>&) { bringFloatersToFront(); }

void IMDesktopView::bringFloatersToFront() {
  if (sizeFloater_ && sizeFloater_->isExpanded()) bringSubviewToFront(sizeFloater_);
  for (const auto& button : floaterButtons_)
    if (!button->underCanvas()) bringSubviewToFront(button);
}

void IMDesktopView::layoutSubviews() {
  UIView::layoutSubviews();
  if (overlay_) overlay_->setFrame(bounds());
  if (sizeFloater_) sizeFloater_->resize();
  for (const auto& button : floaterButtons_) button->updatePosition();
  if (auto canvas = sketchView()) {
    canvas->updateMirrorLines();
    canvas->updateOverlay();
  }
}

bool IMDesktopView::isTouchObscured(const UITouch& touch) const {
  const auto canvas = sketchView();
  return canvas && CGRectContainsPoint(canvas->bounds(), touch.locationInView(canvas));
}

void IMDesktopView::trimMemory() {
  if (sizeView_) sizeView_->removeFromSuperview();
  sizeView_.reset();
  if (zoomStatus_ && zoomStatus_->isViewLoaded()) zoomStatus_->view()->removeFromSuperview();
  zoomStatus_.reset();
}

// ---- touch circle and size preview ----

void IMDesktopView::updateTouchViewWithEvent(const std::shared_ptr<UIEvent>& event) {
  if (!touchView_) return;
  if (!touchDrawing_) {
    touchView_->setHidden(true);
    return;
  }
  const auto canvas = sketchView();
  const float r = canvas ? canvas->getBrushRadius() : touchRadius_;
  if (r != touchRadius_) {
    touchRadius_ = r;
    touchView_->setBounds(CGRectMake(0, 0, 2 * r, 2 * r));
    touchView_->setRadius(r);
  }
  touchView_->setHidden(false);
  const auto me = sharedView();
  touchView_->setCenter(sketch_stylus().touchLocationInView(*touchDrawing_, me));
  const bool pencil = sketch_stylus().pencilIsConnected();
  touchView_->setShowAzimuth(pencil);
  touchView_->setTransform(pencil ? CGAffineTransformMakeRotation(touchDrawing_->azimuthAngleInView(me) + M_PI)
                                  : CGAffineTransformIdentity);
  if (event) {
    const UITouchSet predicted = event->predictedTouchesForTouch(touchDrawing_);
    if (!predicted.empty()) touchView_->setCenter(predicted.back()->preciseLocationInView(me));
  }
  bringSubviewToFront(touchView_);
}

void IMDesktopView::onBrushSizeChanged(const NSNotification& note) {
  const auto canvas = sketchView();
  if (!canvas || !note.object().isNumber()) return;
  const CGAffineTransform t = canvas->transform();
  const double scale = std::hypot(t.a, t.b);
  const double s = note.object().doubleValue() * scale;
  const CGSize screen = screen_size();
  if (scale == 0 || !std::isfinite(s) || s > std::hypot(screen.width, screen.height)) return;
  if (!sizeView_) {
    sizeView_ = std::make_shared<TouchView>(CGRectMake(0, 0, 64, 64));
    addSubview(sizeView_);
  }
  const double m = std::max(s, double(kSizePreviewMinimum));
  sizeView_->setBounds(CGRectMake(0, 0, 2 * s, 2 * s));
  sizeView_->setCenter(CGPointMake(m, m + kSizePreviewTop));
  sizeView_->setRadius(float(s));
  sizeView_->setHidden(false);
  bringSubviewToFront(sizeView_);
  if (sizeHideTimer_) sizeHideTimer_->invalidate();
  std::weak_ptr<IMDesktopView> weak = self();
  sizeHideTimer_ = NSTimer::scheduledTimerWithTimeInterval(kSizePreviewSeconds, false, [weak](NSTimer&) {
    if (auto view = weak.lock()) view->onBrushSizeHide();
  });
}

void IMDesktopView::onBrushSizeHide() {
  if (sizeView_) sizeView_->setHidden(true);
}

// ---- settings ----

void IMDesktopView::defaultsChangedAsync() {
  std::weak_ptr<IMDesktopView> weak = self();
  dispatch_async(dispatch_get_main_queue(), [weak] {
    if (auto view = weak.lock()) view->defaultsChanged();
  });
}

void IMDesktopView::defaultsChanged() {
  registerGestures();
  if (bool_default("show_touches", false)) {
    touchRadius_ = kShownTouchRadius;
    if (!touchView_) {
      touchView_ = std::make_shared<TouchView>(CGRectMake(0, 0, kShownTouchRadius, kShownTouchRadius));
      touchView_->setHidden(true);
      addSubview(touchView_);
    }
  } else {
    touchRadius_ = 0;
    if (touchView_) touchView_->removeFromSuperview();
    touchView_.reset();
  }
  applyCanvasSettings();
  const std::string rotation = string_default("canvas_rotation_value", "enabled");
  rotationEnabled_ = rotation != "disabled";
  rotationDelayEnabled_ = rotation == "delayed";
  rotationSnapping_ = rotation == "snapping";
  rotationSoftSnap_ = rotation != "disabled" && rotation != "snapping" && rotation != "nosnapping";
  const std::string background = string_default("bg_color", "carbonfiber");
  if (!backgroundRemembered_ || background != backgroundSetting_) {
    backgroundRemembered_ = true;
    backgroundSetting_ = background;
    setBackgroundColor(IMDesktop::sharedDesktop()->background());
    NSNotificationCenter::defaultCenter()->postNotificationName(IMDesktopBackgroundChangeNotification);
  }
}

// Also run for a new canvas: a canvas made after the last settings change
// would otherwise keep its own defaults until the next one.
void IMDesktopView::applyCanvasSettings() {
  const auto canvas = sketchView();
  if (!canvas) return;
  const bool linear = string_default("canvas_interpolation", "nearest") == "linear";
  if (linear != canvas->canvasInterpolateLinear()) canvas->setCanvasInterpolateLinear(linear);
  canvas->setTapHoldColorPickEnabled(bool_default("tap_hold_color_pick", true));
  const NSAny delay = default_value("tap_hold_delay");
  canvas->setTapHoldDelay(delay.isNil() ? 0.5f : NSUserDefaults::standardUserDefaults()->floatForKey("tap_hold_delay"));
}

// ---- pencil and stylus kits ----

void IMDesktopView::pencilInteractionDidTap(UIPencilInteraction&) {
  const char* name = nullptr;
  switch (UIPencilInteraction::preferredTapAction()) {
    case UIPencilPreferredActionSwitchEraser: name = IMAppToggleEraserNotification; break;
    case UIPencilPreferredActionSwitchPrevious: name = IMAppTogglePrevToolNotification; break;
    case UIPencilPreferredActionShowColorPalette: name = IMAppToggleColorPanelNotification; break;
    default: return;
  }
  NSNotificationCenter::defaultCenter()->postNotificationName(name);
}

void IMDesktopView::jotStylusStrokeBegan(const std::shared_ptr<UITouch>& stroke) {
  const auto canvas = sketchView();
  if (!canvas) return;
  if (canvas->strokeInProgress()) {
    canvas->inputCancel();
    touchDrawing_.reset();
  }
  setInputState(kStylusDrawing);
  canvas->inputBegan(stroke);
}

void IMDesktopView::jotStylusStrokeMoved(const std::shared_ptr<UITouch>& stroke) {
  if (const auto canvas = sketchView()) canvas->inputMoved(stroke, nullptr);
  updateTouchView();
}

void IMDesktopView::jotStylusStrokeEnded(const std::shared_ptr<UITouch>& stroke) {
  if (const auto canvas = sketchView()) canvas->inputEnded(stroke, nullptr);
  setInputState(kIdle);
  touchDrawing_.reset();
  updateTouchView();
}

void IMDesktopView::jotStylusStrokeCancelled(const std::shared_ptr<UITouch>&) {
  if (const auto canvas = sketchView()) canvas->inputCancel();
  setInputState(kIdle);
}

void IMDesktopView::jotSuggestsToDisableGestures() { sketch_stylus().setIgnoreGestures(true); }

void IMDesktopView::jotSuggestsToEnableGestures() { sketch_stylus().setIgnoreGestures(false); }

