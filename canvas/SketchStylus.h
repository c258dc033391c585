#pragma once
// What the canvas and the drawing desktop around it ask of the stylus
// adapter: stroke points made from touches (position, pressure through the
// user's curve, tilt, time and the estimated-property flags), a move's
// points appended to a stroke, whether a pencil was seen, the pressure
// curve; and for the desktop's touch routing: every touch seen first,
// which touch is the stylus, which touches and gestures to ignore, and the
// view that hears the strokes of a stylus reporting them apart from the
// touches. The adapter lives in the application above the canvas and
// installs itself at start-up; until then touches read as plain finger
// input (full pressure, no tilt, no stylus, nothing ignored).
#include <memory>
#include <vector>

#include "brushes/br_stroke.h"
#include "platform/cg/cg_geometry.h"

class UIEvent;
class UITouch;
class UIView;

// Posted by the adapter without an object: a stylus became the active
// input, or none is any more.
inline constexpr const char* IMPressureEnabledNotification = "IMPressureEnabledNotification";
inline constexpr const char* IMPressureDisabledNotification = "IMPressureDisabledNotification";
// A stylus button asks the drawing screen to undo or redo one step.
inline constexpr const char* IMAppActionUndoNotification = "IMAppActionUndoNotification";
inline constexpr const char* IMAppActionRedoNotification = "IMAppActionRedoNotification";

// The view that takes the strokes of a stylus whose maker reports them
// apart from the platform's touches (each stroke given as a touch), and
// the maker's advice on gestures.
class SketchStylusStrokeDelegate {
 public:
  virtual ~SketchStylusStrokeDelegate() = default;
  virtual void jotStylusStrokeBegan(const std::shared_ptr<UITouch>& stroke) = 0;
  virtual void jotStylusStrokeMoved(const std::shared_ptr<UITouch>& stroke) = 0;
  virtual void jotStylusStrokeEnded(const std::shared_ptr<UITouch>& stroke) = 0;
  virtual void jotStylusStrokeCancelled(const std::shared_ptr<UITouch>& stroke) = 0;
  virtual void jotSuggestsToDisableGestures() = 0;
  virtual void jotSuggestsToEnableGestures() = 0;
};

class SketchStylus {
 public:
  virtual ~SketchStylus() = default;
  // A new point (owned by the caller until a stroke takes it).
  virtual br_cp_s* strokePointFromTouch(const UITouch& touch, const std::shared_ptr<UIView>& view) = 0;
  // Appends the touch's points of one move: with `useCoalesced` and an
  // event, every coalesced sample and then the predicted ones.
  virtual void strokeMove(br_stroke_s* stroke, const std::shared_ptr<UITouch>& touch,
                          const std::shared_ptr<UIView>& view, const std::shared_ptr<UIEvent>& event,
                          bool useCoalesced) = 0;
  virtual bool pencilIsConnected() const = 0;
  virtual float applyPressureSensitivityCurveToForce(float force) = 0;

  // ---- the desktop's touch routing ----
  using Touches = std::vector<std::shared_ptr<UITouch>>;
  // Every touch of the drawing desktop, before it is routed.
  virtual void touchesBegan(const Touches&, const std::shared_ptr<UIEvent>&, const std::shared_ptr<UIView>&) {}
  virtual void touchesMoved(const Touches&, const std::shared_ptr<UIEvent>&, const std::shared_ptr<UIView>&) {}
  virtual void touchesEnded(const Touches&, const std::shared_ptr<UIEvent>&, const std::shared_ptr<UIView>&) {}
  virtual void touchesCancelled(const Touches&, const std::shared_ptr<UIEvent>&, const std::shared_ptr<UIView>&) {}
  // The touch comes from the stylus in use.
  virtual bool touchIsStylus(const UITouch&) const { return false; }
  // A stylus is chosen and available (or the device takes a pencil).
  virtual bool stylusAvailable() const { return false; }
  // Finger touches are not to draw.
  virtual bool ignoreTouches() const { return false; }
  // Gestures are not to start.
  virtual bool ignoreGestures() const { return false; }
  virtual void setIgnoreGestures(bool) {}
  // Where the touch is in the view (the precise location for a touch).
  virtual CGPoint touchLocationInView(const UITouch& touch, const std::shared_ptr<UIView>& view) const;
  // The view taking a separately reported stylus's strokes (held weakly).
  virtual void setJotDelegateView(std::weak_ptr<SketchStylusStrokeDelegate> view) { jotDelegate_ = std::move(view); }
  std::shared_ptr<SketchStylusStrokeDelegate> jotDelegateView() const { return jotDelegate_.lock(); }

 private:
  std::weak_ptr<SketchStylusStrokeDelegate> jotDelegate_;
};

// Installs the process-wide adapter; nullptr restores finger input. Main
// thread only.
void sketch_stylus_set(std::shared_ptr<SketchStylus> stylus);
// The installed adapter, or the finger-input one.
SketchStylus& sketch_stylus();
