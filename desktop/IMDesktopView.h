#pragma once
// The root view of the drawing screen's working area. It holds the canvas
// view, the selection overlay, the floating buttons, the touch circle, the
// brush-size preview and the zoom HUD, and every touch of the working area
// reaches it first. For each touch sequence it decides, once, whether the
// touch draws (handed to the canvas's input), moves the canvas (two or more
// fingers pan, zoom and turn it) or is swallowed — never two of these. It
// also owns the finger-tap and quick-pinch recognisers, answers the
// pencil's double tap and a stylus kit's stroke callbacks, and applies the
// desktop settings of the user defaults.
//
// Routing states (`inputState`): 0 idle, 1 ignoring (touches swallowed
// until every touch of the view has ended), 2 finger drawing, 3 stylus
// drawing, 4 transforming. The canvas view's transform (about its centre)
// is the only thing a transform changes: `originalTransform` is where the
// current gesture step started, and each move sets it followed by the
// fingers' increment since their cached begin points.
//
//   auto desktop = IMDesktopView::make(window->bounds());
//   desktop->addSubview(canvas);
//   desktop->setSketchView(canvas);        // also fits the canvas
//
// Files: IMDesktopView.cpp (life, settings, touch circle, size preview,
// stylus and pencil callbacks), IMDesktopViewTouches.cpp (routing),
// IMDesktopViewTransform.cpp (pan, zoom, turn, resets, flip),
// IMDesktopViewGestures.cpp (taps and the quick pinch),
// IMDesktopViewFloaters.cpp (the floating buttons and the size bar),
// IMDesktopViewReference.cpp (the reference picture). Main thread only.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "canvas/SketchStylus.h"
#include "canvas/SketchViewContainer.h"
#include "panels/SizeFloater.h"
#include "platform/cg/cg_affine_transform.h"
#include "platform/uikit/UIGestureRecognizer.h"
#include "platform/uikit/UIImagePickerController.h"
#include "platform/uikit/UIPencilInteraction.h"
#include "platform/uikit/UIView.h"

class IMButtonFloater;
class NSNotification;
class NSTimer;
class ReferenceFloater;
class SketchOverlay;
class SketchView;
class TouchView;
class UIPopoverController;
class UIViewController;
class ZoomStatus;

class IMDesktopView : public UIView,
                      public SketchViewContainer,
                      public UIGestureRecognizerDelegate,
                      public UIPencilInteractionDelegate,
                      public SketchStylusStrokeDelegate,
                      public SizeFloaterHost,
                      public UIImagePickerControllerDelegate {
 public:
  enum InputState { kIdle = 0, kIgnoring = 1, kFingerDrawing = 2, kStylusDrawing = 3, kTransforming = 4 };
  using GestureHandler = void (IMDesktopView::*)(UIGestureRecognizer*);

  // The view with its settings applied, overlay, floating buttons,
  // recognisers, observers, the stylus kit's stroke delegate and (on a
  // tablet from system 12.1) the pencil's double tap.
  static std::shared_ptr<IMDesktopView> make(CGRect frame);
  explicit IMDesktopView(CGRect frame = CGRectZero);
  ~IMDesktopView() override;
  std::string className() const override { return "IMDesktopView"; }

  std::shared_ptr<SketchView> sketchView() const { return sketchView_.lock(); }
  // Takes the canvas (weakly; the controller adds it as a subview) in place
  // of the previous one (removed from its superview), gives it the overlay,
  // applies the canvas settings, restacks and fits it (resetTransform).
  void setSketchView(const std::shared_ptr<SketchView>& sketchView);
  std::shared_ptr<UIViewController> parentViewController() const { return parentViewController_.lock(); }
  void setParentViewController(const std::shared_ptr<UIViewController>& c) { parentViewController_ = c; }

  // ---- views ----
  // After any subview is added, the floating buttons not under the canvas
  // come to the front, so later subviews lie below them.
  void didAddSubview(const std::shared_ptr<UIView>& subview) override;
  void layoutSubviews() override;
  // The touch lies over the canvas's bounds.
  bool isTouchObscured(const UITouch& touch) const override;
  const std::shared_ptr<SketchOverlay>& overlay() const { return overlay_; }
  const std::shared_ptr<TouchView>& touchView() const { return touchView_; }
  const std::shared_ptr<TouchView>& sizeView() const { return sizeView_; }
  const std::shared_ptr<ZoomStatus>& zoomStatus() const { return zoomStatus_; }
  // Drops the size preview and the HUD.
  void trimMemory();

  // ---- routing (IMDesktopViewTouches.cpp) ----
  int inputState() const { return inputState_; }
  // 4 shows the HUD and drops the drawing touch; 1 puts the canvas back
  // where the gesture step started and cancels a stroke in progress.
  void setInputState(int state);
  void touchesBegan(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
  void touchesMoved(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
  void touchMove(const std::shared_ptr<UITouch>& touch, const std::shared_ptr<UIEvent>& event);
  void touchesEnded(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
  void touchesCancelled(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
  void touchesEstimatedPropertiesUpdated(const UITouchSet& touches) override;
  // The touch feeding the canvas now, or none.
  const std::shared_ptr<UITouch>& touchDrawing() const { return touchDrawing_; }
  // The touches this view holds: begun and not yet ended or cancelled (a
  // recogniser cancels them without an event).
  const UITouchSet& viewTouches() const { return viewTouches_; }
  bool multiTouchingInProgress() const { return multiTouchingInProgress_; }
  double lastPencilStrokeEnd() const { return lastPencilStrokeEnd_; }

  // ---- begin points (this view's coordinates) ----
  void cacheBeginPointForTouches(const UITouchSet& touches);
  void removeTouchesFromCache(const UITouchSet& touches);
  void removeAllTouchesFromCache() { beginPoints_.clear(); }
  // The cached begin point; false when the touch has none.
  bool beginPoint(const UITouch& touch, CGPoint* point) const;
  bool hasBeginPoints() const { return !beginPoints_.empty(); }
  // Re-bases the gesture: originalTransform followed by the touches'
  // increment, set through the constraints, becomes the new start.
  void updateOriginalTransformForTouches(const UITouchSet& touches);

  // ---- touch circle and size preview ----
  void updateTouchView() { updateTouchViewWithEvent(nullptr); }
  // The circle (while "show_touches" is on) follows the drawing touch, or
  // the last predicted sample of it, sized to the brush; hidden otherwise.
  void updateTouchViewWithEvent(const std::shared_ptr<UIEvent>& event);
  float touchRadius() const { return touchRadius_; }
  // The new brush size (the notification's number) at the canvas's zoom,
  // shown for a second near the top left.
  void onBrushSizeChanged(const NSNotification& note);
  void onBrushSizeHide();

  // ---- settings ----
  // Performs defaultsChanged on the main queue (the notification may come
  // from another thread).
  void defaultsChangedAsync();
  // Recognisers, "show_touches", the canvas settings ("canvas_interpolation",
  // "tap_hold_color_pick", "tap_hold_delay"), the rotation mode
  // ("canvas_rotation_value") and the background ("bg_color").
  void defaultsChanged();
  bool rotationEnabled() const { return rotationEnabled_; }
  bool rotationDelayEnabled() const { return rotationDelayEnabled_; }
  bool rotationSnapping() const { return rotationSnapping_; }
  bool rotationSoftSnap() const { return rotationSoftSnap_; }
  const std::string& backgroundSetting() const { return backgroundSetting_; }

  // ---- pencil and stylus kits ----
  // By the user's choice: the eraser, the previous tool or the colour panel.
  void pencilInteractionDidTap(UIPencilInteraction& interaction) override;
  void jotStylusStrokeBegan(const std::shared_ptr<UITouch>& stroke) override;
  void jotStylusStrokeMoved(const std::shared_ptr<UITouch>& stroke) override;
  void jotStylusStrokeEnded(const std::shared_ptr<UITouch>& stroke) override;
  void jotStylusStrokeCancelled(const std::shared_ptr<UITouch>& stroke) override;
  void jotSuggestsToDisableGestures() override;
  void jotSuggestsToEnableGestures() override;

  // ---- the reference picture (IMDesktopViewReference.cpp) ----
  // With a picture open, it shrinks into the picture button and goes; else
  // the photo library's picker opens (on a tablet in a popover pointing at
  // `anchor`, by default the picture button).
  void referenceImageToggle(const std::shared_ptr<UIView>& anchor = nullptr);
  // The picked picture replaces any open one, growing out of the picture
  // button; its picks set the canvas's brush colour.
  void imagePickerControllerDidFinishPickingMediaWithInfo(UIImagePickerController& picker, const NSAny& info) override;
  void imagePickerControllerDidCancel(UIImagePickerController& picker) override;
  void navigationControllerWillShowViewController(UINavigationController& nav,
                                                  const std::shared_ptr<UIViewController>& controller,
                                                  bool animated) override;
  const std::shared_ptr<UIPopoverController>& referencePopover() const { return referencePopover_; }

  // ---- pan, zoom and turn (IMDesktopViewTransform.cpp) ----
  CGAffineTransform originalTransform() const { return originalTransform_; }
  void setOriginalTransform(CGAffineTransform t) { originalTransform_ = t; }
  // The increment of the first two touches (by address) from their begin
  // points: uniform scale, turn and move (rotation by the rotation mode),
  // measured from this view's centre.
  CGAffineTransform incrementalTransformWithTouches(const UITouchSet& touches);
  // Sets the canvas transform after the right-angle snap ("snapping") and
  // the zoom limits, updates the HUD; nothing while ignoring.
  void setConstrainedTransform(CGAffineTransform transform, const UITouchSet& touches);
  // The saved orientation at the fitting zoom, eased when animated.
  void resetTransformAnimated(bool animated);
  // Drops the drawing touch and fits the canvas at once.
  void resetTransform() override;
  // 1 / the larger of canvas width / window width and canvas height /
  // window height (sides exchanged when the saved orientation turns the
  // canvas a quarter); 1 when that cannot be had (no window, no canvas).
  float zoomToFitScale() const;
  // Mirrors the canvas in its own axes: left-right with true, else up-down.
  void flipCanvas(bool horizontal);
  // Mirrors the picture left to right on screen, whatever its turn.
  void onCanvasFlipNotif();
  // Eases the canvas (0.125 s, 60 Hz) from one decomposed transform to
  // another, the angle the short way round; a finger or another change
  // of the transform ends it.
  void animateSmoothTransform(CGPoint fromTranslate, float fromAngle, CGPoint fromScale, CGPoint toTranslate,
                              float toAngle, CGPoint toScale);
  void animateCallback();
  void zoomOutForLoad();
  void transformationAnimationDidStop();
  // Within 5° of a right angle, the canvas eases there keeping the
  // touches' centroid in place.
  void softSnapForTouches(const UITouchSet& touches);
  float delayRotation() const { return delayRotation_; }
  float rotationOffset() const { return rotationOffset_; }
  float rotationUnsnapped() const { return rotationUnsnapped_; }

  // ---- finger taps and the quick pinch (IMDesktopViewGestures.cpp) ----
  // Builds the recognisers from "gesture-two", "-three", "-four" and
  // "gesture-pinch" when any of them changed.
  void registerGestures();
  static GestureHandler selectorForGestureAction(const std::string& action);
  // The action word of "gesture-two", "-three", "-four" or "gesture-pinch"
  // (index 0 to 3), its registered default when unset.
  static std::string gestureWord(int index);
  bool gestureRecognizerShouldBegin(UIGestureRecognizer& recognizer) override;
  void handlePinch(UIGestureRecognizer* recognizer);
  void handleUndoGesture(UIGestureRecognizer* recognizer);
  void handleRedoGesture(UIGestureRecognizer* recognizer);
  void handleResetScaleGesture(UIGestureRecognizer* recognizer);
  void handleResetRotation(UIGestureRecognizer* recognizer);
  void handleResetBoth(UIGestureRecognizer* recognizer);
  void handleToggleEraser(UIGestureRecognizer* recognizer);
  void handlePreviousTool(UIGestureRecognizer* recognizer);
  float pinchStartTime() const { return pinchStartTime_; }
  const std::string& gestureTwoFinger() const { return gestureWords_[0]; }
  const std::string& gestureThreeFinger() const { return gestureWords_[1]; }
  const std::string& gestureFourFinger() const { return gestureWords_[2]; }
  const std::string& gestureQuickPinch() const { return gestureWords_[3]; }

  // ---- floating buttons (IMDesktopViewFloaters.cpp) ----
  void createFloaterButtons();
  // Undo and redo at full strength when the canvas can, else half.
  void updateUndoRedoButtons();
  const std::vector<std::shared_ptr<IMButtonFloater>>& floaterButtons() const { return floaterButtons_; }
  const std::shared_ptr<IMButtonFloater>& flipButton() const { return flipButton_; }
  const std::shared_ptr<IMButtonFloater>& fullscreenButton() const { return fullscreenButton_; }
  const std::shared_ptr<IMButtonFloater>& referenceButton() const { return referenceButton_; }
  const std::shared_ptr<IMButtonFloater>& chatButton() const { return chatButton_; }
  const std::shared_ptr<IMButtonFloater>& colorsButton() const { return colorsButton_; }
  const std::shared_ptr<IMButtonFloater>& toolsButton() const { return toolsButton_; }
  const std::shared_ptr<IMButtonFloater>& undoButton() const { return undoButton_; }
  const std::shared_ptr<IMButtonFloater>& redoButton() const { return redoButton_; }
  // The size and opacity bar (tablets only), kept in front while open.
  const std::shared_ptr<SizeFloater>& sizeFloater() const { return sizeFloater_; }
  // The open reference picture, if any.
  const std::shared_ptr<ReferenceFloater>& referenceFloater() const { return referenceFloater_; }

 private:
  void initWithFrame();
  void observe();
  std::shared_ptr<IMDesktopView> self() { return std::static_pointer_cast<IMDesktopView>(sharedView()); }
  void applyCanvasSettings();
  void bringFloatersToFront();
  // Adds the touches to those this view holds; removes them.
  void holdTouches(const UITouchSet& touches);
  void releaseTouches(const UITouchSet& touches);
  // Offers a new touch to the floating buttons and, when it may, starts a stroke.
  void offerToFloaters(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event);
  void startDrawing(const std::shared_ptr<UITouch>& touch, bool stylus);
  void routeBegan(const UITouchSet& began, size_t n, const std::shared_ptr<UIEvent>& event);
  void moveTransform(const UITouchSet& moved);
  // The view held `before` touches and holds `remaining` now.
  void endTransform(const UITouchSet& ended, size_t before, size_t remaining);
  // The adapter hears the end; begin points go; the view is idle once no
  // touch remains.
  void finishEnded(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event, size_t remaining);
  // Fades the HUD out and removes it; zeroes the turn bookkeeping.
  void hideZoomStatus();
  void clearRotationBookkeeping();
  void postMessage(const std::string& text);
  void setZoomStatusTitle(float scale, float angle);
  // The canvas transform's decomposition; false when it has none.
  bool decompose(CGAffineTransform t, CGPoint* translation, CGPoint* scale, float* angle) const;
  void undoPulse(const std::shared_ptr<IMButtonFloater>& button);

  std::weak_ptr<SketchView> sketchView_;
  std::weak_ptr<UIViewController> parentViewController_;
  CGAffineTransform originalTransform_ = CGAffineTransformIdentity;
  std::vector<std::pair<const UITouch*, CGPoint>> beginPoints_;
  UITouchSet viewTouches_;
  int inputState_ = kIdle;
  std::shared_ptr<UITouch> touchDrawing_;
  bool multiTouchingInProgress_ = false;
  bool rotationEnabled_ = true, rotationDelayEnabled_ = false, rotationSnapping_ = false, rotationSoftSnap_ = true;
  float delayRotation_ = 0, rotationOffset_ = 0;
  float rotationUnsnapped_ = 0;
  float pinchStartTime_ = -1000;
  double lastPencilStrokeEnd_ = -1000;
  float touchRadius_ = 0;
  std::shared_ptr<TouchView> touchView_, sizeView_;
  std::shared_ptr<NSTimer> sizeHideTimer_;
  std::shared_ptr<ZoomStatus> zoomStatus_;
  std::shared_ptr<SketchOverlay> overlay_;
  std::shared_ptr<UIPencilInteraction> pencil_;
  std::vector<std::shared_ptr<IMButtonFloater>> floaterButtons_;
  std::shared_ptr<SizeFloater> sizeFloater_;
  std::shared_ptr<ReferenceFloater> referenceFloater_;
  std::shared_ptr<UIPopoverController> referencePopover_;
  // Drops the picker: the popover's, or the one the parent controller presents.
  void dismissReferencePicker(UIImagePickerController& picker);
  std::shared_ptr<IMButtonFloater> flipButton_, fullscreenButton_, referenceButton_, chatButton_, colorsButton_,
      toolsButton_, undoButton_, redoButton_;
  std::string backgroundSetting_;
  bool backgroundRemembered_ = false;
  std::string gestureWords_[4];
  std::vector<std::shared_ptr<UIGestureRecognizer>> recognizers_;
  bool gesturesBuilt_ = false;
};
