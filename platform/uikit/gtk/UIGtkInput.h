#pragma once
// A desktop's input devices as the toolkit's touches and key presses, sent
// through the touch injector the recorded touches use. The mouse is a
// finger of force 0 (left button); a tablet pen is the pencil (pressure
// and tilt read through UIPenInput.h; turning the pen to its eraser end, or
// back, is the pencil's double tap, which the application answers as the
// user chose); touchscreen touches stay touches; a touchpad's pinch and
// turn, a two-finger scroll and the wheel become two fingers on the
// screen (Ctrl + wheel zooms about the pointer). Keys go to the key
// commands first (Ctrl plays the platform's Command key), then, as typed
// text, to a first responder that edits text.
#include <map>
#include <memory>

#include "platform/uikit/UITouchInjector.h"
#include "platform/uikit/UIWindow.h"

struct _GtkWidget;

class UIGtkInput {
 public:
  UIGtkInput(std::shared_ptr<UIWindow> window, _GtkWidget* area);
  ~UIGtkInput();
  UIGtkInput(const UIGtkInput&) = delete;
  UIGtkInput& operator=(const UIGtkInput&) = delete;

 private:
  friend struct UIGtkInputCallbacks;
  // A two-finger gesture built up from scroll, wheel and pinch events.
  struct TwoFingers {
    bool active = false;
    CGPoint center{};
    CGVector pan{};
    double scale = 1, rotation = 0, spread = 80;
    unsigned endTimer = 0;
  };
  void twoFingersChange(CGPoint at, CGVector pan, double scaleBy, double rotateBy, double spread);
  void twoFingersEnd(bool cancel);
  void armTwoFingersEnd();
  void sendTwoFingers(UITouchPhase phase);

  std::shared_ptr<UIWindow> window_;
  _GtkWidget* area_;
  UITouchInjector injector_;
  CGPoint pointer_{};
  bool pointerDown_ = false;
  bool penEraser_ = false;
  std::map<const void*, int> touches_;  // touchscreen sequences and their fingers
  int nextTouch_ = 10;
  TwoFingers two_;
};
