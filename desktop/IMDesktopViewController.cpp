// The drawing screen's life cycle: the canvas and the working area made on
// demand, dropped on leaving or under memory pressure, and laid out to the
// window. A canvas made again after an unload reloads the autosave written
// when it was dropped, once, on the next main-queue turn.
#include "desktop/IMDesktopViewController.h"

#include <cstdio>

#include "brushes/tool_table.h"
#include "canvas/SketchView.h"
#include "canvas/SketchViewHost.h"
#include "community/IMWebViewController.h"
#include "desktop/IMDesktop.h"
#include "desktop/IMDesktopNotifications.h"
#include "desktop/IMDesktopScreenHost.h"
#include "desktop/IMDesktopView.h"
#include "desktop/IMShortcutPanel.h"
#include "live/IMRecorder.h"
#include "live/IMVideoRecorder.h"
#include "live/LiveStream.h"
#include "panels/IMDockPanel.h"
#include "panels/IMStyle.h"
#include "platform/dispatch/dispatch.h"
#include "platform/foundation/im_device.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIToolbar.h"
#include "platform/uikit/UIWindow.h"

namespace {

bool onTablet() { return UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiomPad; }

std::string yesNo(bool value) { return value ? "YES" : "NO"; }

// The resident size in megabytes, rounded as the memory log shows it.
float residentMegabytes() {
  const uint64_t bytes = im_process_memory().resident;
  return static_cast<float>((bytes + 512) / 1024 + 512) / 1024.0f;
}

}  // namespace

std::shared_ptr<IMDesktopViewController> IMDesktopViewController::make() {
  return std::make_shared<IMDesktopViewController>();
}

std::shared_ptr<IMDesktopViewController> IMDesktopViewController::initWithNibName(const std::string& layout) {
  auto screen = make();
  screen->nibName_ = layout;
  return screen;
}

IMDesktopViewController::IMDesktopViewController() { setEdgesForExtendedLayout(0); }

// The recorder test compares against sketchView_, so it has to run before that pointer is reset at
// the end. With no canvas left, only the observers and possibly the recorder need clearing.
IMDesktopViewController::~IMDesktopViewController() {
  NSNotificationCenter::defaultCenter()->removeObserver(this);
  // A recorder of a canvas still on screen (the one of the screen that
  // replaced this one) keeps recording.
  const auto recorder = IMVideoRecorder::currentRecorder();
  // Frees the recorder in three cases: it has no canvas, it records this screen's canvas, or its
  // canvas is in no window. The null test comes first because the last one dereferences the view.
  if (recorder && (!recorder->view() || recorder->view() == sketchView_ || !recorder->view()->window()))
    IMVideoRecorder::free();
  if (!sketchView_) return;
  LiveStream::sketchDetach(sketchView_);
  sketchView_->unload();
  sketchView_->setSketchViewDelegate({});
  sketchView_.reset();
}

// The result is a mask with one bit per orientation, so choices combine with a bitwise or. Phones
// get the two portrait bits, tablets all four.
unsigned IMDesktopViewController::supportedInterfaceOrientations() const {
  const unsigned portrait = (1u << UIInterfaceOrientationPortrait) | (1u << UIInterfaceOrientationPortraitUpsideDown);
  if (!onTablet()) return portrait;
  return portrait | (1u << UIInterfaceOrientationLandscapeLeft) | (1u << UIInterfaceOrientationLandscapeRight);
}

// The view and its toolbar: across the top on a tablet, along the bottom
// on a phone.
void IMDesktopViewController::loadView() {
  // With no application object or no key window yet, the screen's bounds stand in, so the view
  // always starts with a real size.
  auto window = UIApplication::sharedApplication() ? UIApplication::sharedApplication()->keyWindow() : nullptr;
  const CGRect bounds = window ? window->bounds() : UIScreen::mainScreen()->bounds();
  setView(UIView::make(bounds));
  const CGFloat height = UIToolbar::kHeight;
  const bool top = toolbarAtTop();
  toolBar_ = UIToolbar::make(CGRectMake(0, top ? 0 : bounds.size.height - height, bounds.size.width, height));
  // The margin on the side away from the toolbar is the one that stretches, which keeps the bar
  // against its own edge at a fixed height when the view is resized.
  toolBar_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth |
                                (top ? UIViewAutoresizingFlexibleBottomMargin : UIViewAutoresizingFlexibleTopMargin));
  view()->addSubview(toolBar_);
}

void IMDesktopViewController::viewDidLoad() {
  setEdgesForExtendedLayout(0);
  addObserves();
  view()->setPasteConfiguration(std::make_shared<UIPasteConfiguration>(std::vector<std::string>{"public.image"}));
  if (toolBar_) IMStyle::styleToolbar(*toolBar_);
  auto defaults = NSUserDefaults::standardUserDefaults();
  auto center = NSNotificationCenter::defaultCenter();
  // A notification reaches only those registered when it is posted, so these posts must stay after
  // addObserves for the observers it registers to hear them.
  if (defaults->boolForKey("tools-panel")) center->postNotificationName(IMAppToolsShowNotification);
  if (defaults->boolForKey("colorSwatchExpanded")) center->postNotificationName(IMAppColorsShowNotification);
}

void IMDesktopViewController::viewWillAppear(bool /*animated*/) {
  IMDesktop::sharedDesktop()->setActive(true);
  updateToolbar();
  checkReloadSketchView();
  updateShapeButton();
  setNeedsStatusBarAppearanceUpdate();
}

void IMDesktopViewController::viewWillDisappear(bool /*animated*/) { IMDesktop::sharedDesktop()->setActive(false); }

// ---- canvas ----

void IMDesktopViewController::placeDesktopView() {
  view()->addSubview(desktopView_);
  // Adding a subview puts it in front, so the working area is sent back at once to keep the
  // toolbar and any panels above it.
  view()->sendSubviewToBack(desktopView_);
}

// Builds whatever is missing and leaves the rest alone, so it can be called repeatedly. The
// working area and the canvas are tested separately because either may exist without the other.
// `placed` and `created` record whether anything changed, and only then is the interface
// synchronised again.
void IMDesktopViewController::checkReloadSketchView() {
  bool placed = false, created = false;
  if (!desktopView_) {
    desktopView_ = IMDesktopView::make(view()->frame());
    desktopView_->setParentViewController(self());
    placeDesktopView();
    placed = true;
  }
  if (!sketchView_) {
    sketchView_ = SketchView::create(UIScreen::mainScreen()->bounds());
    sketchView_->setSketchViewDelegate(std::static_pointer_cast<SketchViewDelegate>(self()));
    // The canvas joins the view tree before setSketchView, which holds it only weakly and restacks
    // and fits it.
    desktopView_->addSubview(sketchView_);
    desktopView_->setSketchView(sketchView_);
    if (auto& startup = IMDesktopScreenHost::shared().stylusStartup) startup(stylusButton_);
    LiveStream::sketchAttach(sketchView_);
    if (sketchUnloaded_) {
      // The flag is cleared before the block is queued, so another call before that turn cannot
      // queue a second load. The block holds the canvas weakly: if it is dropped again first,
      // nothing is loaded and the canvas is not kept alive.
      sketchUnloaded_ = false;
      std::weak_ptr<SketchView> weak = sketchView_;
      dispatch_async(dispatch_get_main_queue(), [weak] {
        if (auto canvas = weak.lock()) canvas->settingsLoad();
      });
    }
    created = true;
  }
  // Catches a working area that exists but has left this view. One made just above is already in
  // place, so it is not placed twice.
  if (desktopView_->superview() != view()) {
    placeDesktopView();
    placed = true;
  }
  if (placed || created) {
    if (colorPreview_) {
      colorPreview_->setDelegate(std::static_pointer_cast<ColorPreviewDelegate>(self()));
      colorPreview_->setColor(sketchView_->brushColor());
    }
    tool_set_current_color(sketchView_->brushColor());
    syncUI();
    defaultsChanged();
    viewDidLayoutSubviews();
    updateShapeButton();
  }
  // Runs on every call, even when nothing was rebuilt, so that a shortcut panel added since the
  // last call also gets the current canvas.
  for (const auto& sub : view()->subviews())
    if (auto shortcuts = std::dynamic_pointer_cast<IMShortcutPanel>(sub)) shortcuts->setSketchView(sketchView_);
}

// A healthy screen has a canvas and a working area placed in this view. If any of the three
// conditions fails, the state is logged first and then repaired, so the log describes the
// situation before the rebuild.
void IMDesktopViewController::ensureSketchView() {
  if (sketchView_ && desktopView_ && desktopView_->superview() == view()) return;
  char os[32];
  // The version is logged with six decimals, so 12.1 becomes 12.100000.
  std::snprintf(os, sizeof os, "%f", UIDevice::currentDevice()->systemVersionValue());
  SketchViewHost::logEvent("bugNoSketch", NSAny::dictionary({{"OS", NSAny::string(os)},
                                                             {"BrowserOpen", NSAny::string(yesNo(IMWebViewController::isOpen()))},
                                                             {"Recording", NSAny::string(yesNo(IMVideoRecorder::isRecording()))},
                                                             {"Streaming", NSAny::string(yesNo(LiveStream::isStreaming()))}}));
  checkReloadSketchView();
}

// The order matters: the canvas is saved and its queue flushed before unload, because the canvas
// made later reads that save back. Both pointers are reset last, since the steps before still use
// them. Setting sketchUnloaded_ is what makes checkReloadSketchView queue the reload.
void IMDesktopViewController::unloadSketchView() {
  if (sketchView_) {
    LiveStream::sketchDetach(sketchView_);
    sketchView_->autoSave();
    sketchView_->flushQueue();
    sketchView_->unload();
    sketchView_->removeFromSuperview();
    sketchView_->setSketchViewDelegate({});
  }
  if (desktopView_) {
    desktopView_->setSketchView(nullptr);
    desktopView_->removeFromSuperview();
  }
  sketchView_.reset();
  desktopView_.reset();
  shareController_.reset();  // its file stays: the share sheet may still read it
  sketchUnloaded_ = true;
}

void IMDesktopViewController::didReceiveMemoryWarning() {
  char resident[32];
  std::snprintf(resident, sizeof resident, "%0.0fMB", static_cast<double>(residentMegabytes()));
  SketchViewHost::logEvent("lowMemory", NSAny::dictionary({{"Resident", NSAny::string(resident)}}));
  if (desktopView_) desktopView_->trimMemory();
  if (!sketchView_) return;
  const bool covered = IMWebViewController::isOpen();
  // The canvas is dropped only when nothing has it pinned, the web screen is open, and neither a
  // recording nor a stream is running. If one condition fails it stays and merely trims its
  // memory.
  if (sketchView_->pinCount() == 0 && covered && !IMVideoRecorder::isRecording() && !LiveStream::isStreaming()) {
    unloadSketchView();
    SketchViewHost::logEvent("sketchViewUnload");
  } else {
    sketchView_->trimMemory();
  }
}

// ---- layout ----

void IMDesktopViewController::viewDidLayoutSubviews() {
  auto window = UIApplication::sharedApplication() ? UIApplication::sharedApplication()->keyWindow() : nullptr;
  if (!window || !desktopView_) return;
  const CGSize size = window->bounds().size;
  const CGRect frame = desktopView_->frame();
  // Only the size is compared. A layout pass at an unchanged window size ends here, without
  // touching the canvas, panels, toolbar or insets.
  if (frame.size.width == size.width && frame.size.height == size.height) return;
  desktopView_->setFrame(CGRectMake(0, 0, size.width, size.height));
  if (sketchView_) {
    const CGSize canvas = sketchView_->getCanvasSize();
    // Bounds and centre are set instead of the frame because the canvas carries a pan, zoom and
    // turn transform, under which a frame is not a usable measure. The bounds keep the canvas's
    // own size; in a 1024 by 768 window the centre becomes (512, 384).
    sketchView_->setBounds(CGRectMake(0, 0, canvas.width, canvas.height));
    sketchView_->setCenter(CGPointMake(size.width / 2, size.height / 2));
  }
  for (const auto& sub : view()->subviews())
    if (auto panel = std::dynamic_pointer_cast<IMDockPanel>(sub)) panel->updateForWindowSizeChanged();
  updateToolbar();
  if (!toolbarLongPressBound_) updateToolbarLongPresses();
  if (onTablet() && toolBar_) {
    // The insets are read, changed at the top only and written back, so the other three sides keep
    // their values.
    UIEdgeInsets insets = IMDesktop::sharedDesktop()->insets();
    insets.top = toolBar_->frame().size.height;
    IMDesktop::sharedDesktop()->setInsets(insets);
  }
}

void IMDesktopViewController::viewWillTransitionToSize(CGSize size) {
  // An identity target has an identity inverse, so the canvas keeps its transform and only the
  // completion step has an effect.
  transitionToSize(size, CGAffineTransformIdentity);
}

void IMDesktopViewController::transitionToSize(CGSize /*size*/, CGAffineTransform target) {
  std::weak_ptr<IMDesktopViewController> weak = self();
  auto canvas = sketchView_;
  // The inverse is appended after the canvas's own transform, cancelling the turn of the screen.
  // With a target of 90° and a canvas at 30°, the canvas goes to -60°, and the two together still
  // show 30°.
  const CGAffineTransform back = CGAffineTransformInvert(target);
  UIView::animateWithDuration(
      kTransitionDuration,
      [canvas, back] {
        if (canvas) canvas->setTransform(CGAffineTransformConcat(canvas->transform(), back));
      },
      [weak](bool) {
        // The screen is held weakly and may be gone when the animation ends; the camera view is
        // updated either way.
        if (auto screen = weak.lock()) screen->updateShapeButton();
        IMRecorder::updateCameraView();
      });
}

// ---- the canvas's delegate ----

void IMDesktopViewController::undoEnabled(bool enabled) {
  if (undoButton_) undoButton_->setEnabled(enabled);
  // The toolbar button takes the passed value, while the floating buttons receive none and follow
  // the canvas's own undo state.
  if (desktopView_) desktopView_->updateUndoRedoButtons();
}

void IMDesktopViewController::redoEnabled(bool enabled) {
  if (redoButton_) redoButton_->setEnabled(enabled);
  if (desktopView_) desktopView_->updateUndoRedoButtons();
}

// Pulls colour, tool, shape and undo state from the canvas into the controls, never the other way.
// Without a canvas it does nothing, and each control or hook that may be absent is tested before
// use.
void IMDesktopViewController::syncUI() {
  if (!sketchView_) return;
  const auto& color = sketchView_->brushColor();
  if (colorPreview_) colorPreview_->setColor(color);
  tool_set_current_color(color);
  if (auto& led = IMDesktopScreenHost::shared().stylusLEDColor) led(color);
  updateToolButton();
  updateShapeButton();
  if (undoButton_) undoButton_->setEnabled(sketchView_->canUndo());
  if (redoButton_) redoButton_->setEnabled(sketchView_->canRedo());
  if (desktopView_) desktopView_->updateUndoRedoButtons();
}
