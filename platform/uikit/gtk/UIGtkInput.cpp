#include "platform/uikit/gtk/UIGtkInput.h"

#include <gtk/gtk.h>

#include <cctype>
#include <cmath>
#include <cstring>

#include "platform/base/im_clock.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIKeyCommand.h"
#include "platform/uikit/UIPenInput.h"
#include "platform/uikit/UIPencilInteraction.h"
#include "platform/uikit/UITextField.h"
#include "platform/uikit/UITextView.h"

namespace {

constexpr int kPointerFinger = 1, kFirstOfTwo = 2, kSecondOfTwo = 3;
// A wheel notch pans this many points, or zooms by this factor.
constexpr double kNotchPan = 40, kNotchZoom = 1.1;
// Two fingers lift this long after the last scroll event.
constexpr unsigned kTwoFingersLingerMs = 150;

// Tilt in degrees: X11 reports the axes scaled to -1...1 of a pen's usual
// +-64 degrees, Wayland in degrees.
double tiltDegrees(GdkDisplay* display, double value) {
  return std::strcmp(G_OBJECT_TYPE_NAME(display), "GdkX11Display") == 0 ? value * 64 : value;
}

UITouch::Sample sampleFor(GdkEvent* event, CGPoint p, bool pen, bool* eraser) {
  UITouch::Sample s = UITouchInjector::sampleAt(p, im_clock_now());
  s.force = 0;
  s.maximumForce = 0;
  if (!pen) return s;
  GdkDeviceTool* tool = gdk_event_get_device_tool(event);
  *eraser = tool && gdk_device_tool_get_tool_type(tool) == GDK_DEVICE_TOOL_TYPE_ERASER;
  double pressure = 0, tx = 0, ty = 0;
  if (!gdk_event_get_axis(event, GDK_AXIS_PRESSURE, &pressure)) pressure = 0.5;
  GdkDisplay* display = gdk_event_get_display(event);
  if (gdk_event_get_axis(event, GDK_AXIS_XTILT, &tx)) tx = tiltDegrees(display, tx);
  if (gdk_event_get_axis(event, GDK_AXIS_YTILT, &ty)) ty = tiltDegrees(display, ty);
  const UIPenReading r = UIPenReadingFromTablet(pressure, tx, ty);
  s.force = r.force;
  s.maximumForce = UIPencilMaximumForce;
  s.altitude = r.altitude;
  s.azimuth = r.azimuth;
  return s;
}

bool isPen(GdkEvent* event) {
  GdkDeviceTool* tool = gdk_event_get_device_tool(event);
  if (!tool) return false;
  const GdkDeviceToolType type = gdk_device_tool_get_tool_type(tool);
  return type == GDK_DEVICE_TOOL_TYPE_PEN || type == GDK_DEVICE_TOOL_TYPE_ERASER ||
         type == GDK_DEVICE_TOOL_TYPE_BRUSH || type == GDK_DEVICE_TOOL_TYPE_PENCIL;
}

// The key's name as key commands spell it: the unshifted character, or an
// arrow or Escape.
std::string keyInput(GdkDisplay* display, guint keyval, guint keycode, int group) {
  switch (keyval) {
    case GDK_KEY_Up: return UIKeyInputUpArrow;
    case GDK_KEY_Down: return UIKeyInputDownArrow;
    case GDK_KEY_Left: return UIKeyInputLeftArrow;
    case GDK_KEY_Right: return UIKeyInputRightArrow;
    case GDK_KEY_Escape: return UIKeyInputEscape;
    default: break;
  }
  guint plain = keyval;
  gdk_display_translate_key(display, keycode, GdkModifierType(0), group, &plain, nullptr, nullptr, nullptr);
  const gunichar c = gdk_keyval_to_unicode(gdk_keyval_to_lower(plain));
  if (!c) return {};
  char utf8[8] = {};
  g_unichar_to_utf8(c, utf8);
  return utf8;
}

unsigned keyFlags(GdkModifierType state) {
  unsigned flags = 0;
  if (state & GDK_SHIFT_MASK) flags |= UIKeyModifierShift;
  if (state & GDK_CONTROL_MASK) flags |= UIKeyModifierCommand;
  if (state & GDK_ALT_MASK) flags |= UIKeyModifierAlternate;
  if (state & (GDK_SUPER_MASK | GDK_META_MASK)) flags |= UIKeyModifierControl;
  if (state & GDK_LOCK_MASK) flags |= UIKeyModifierAlphaShift;
  return flags;
}

// Typing for a first responder that edits text; false when there is none.
bool typeText(guint keyval) {
  auto responder = UIResponder::firstResponder();
  auto field = std::dynamic_pointer_cast<UITextField>(responder);
  auto view = std::dynamic_pointer_cast<UITextView>(responder);
  if (!field && !view) return false;
  if (keyval == GDK_KEY_BackSpace) {
    if (field) field->deleteBackward();
    return field != nullptr;
  }
  const gunichar c = keyval == GDK_KEY_Return ? '\n' : gdk_keyval_to_unicode(keyval);
  if (!c) return false;
  char utf8[8] = {};
  g_unichar_to_utf8(c, utf8);
  if (field) return field->insertText(utf8);
  view->insertText(utf8);
  return true;
}

}  // namespace

struct UIGtkInputCallbacks {
  static CGPoint position(UIGtkInput& in, GdkEvent* event) {
    double x = 0, y = 0, sx = 0, sy = 0;
    gdk_event_get_position(event, &x, &y);
    GtkNative* native = gtk_widget_get_native(in.area_);
    gtk_native_get_surface_transform(native, &sx, &sy);
    double wx = x - sx, wy = y - sy;
    gtk_widget_translate_coordinates(GTK_WIDGET(native), in.area_, x - sx, y - sy, &wx, &wy);
    return CGPointMake(wx, wy);
  }

  static void pointer(UIGtkInput& in, GdkEvent* event, UITouchPhase phase) {
    const bool pen = isPen(event);
    bool eraser = false;
    UITouchInjector::Input input;
    input.finger = kPointerFinger;
    input.phase = phase;
    input.type = pen ? UITouchTypePencil : UITouchTypeDirect;
    input.sample = sampleFor(event, in.pointer_, pen, &eraser);
    // The pen's other end: the pencil's double tap, before the touch.
    if (pen && phase == UITouchPhaseBegan && eraser != in.penEraser_) {
      in.penEraser_ = eraser;
      UIPencilInteraction::simulateDoubleTap();
    }
    in.injector_.send({input}, input.sample.timestamp);
  }

  static void touch(UIGtkInput& in, GdkEvent* event, UITouchPhase phase) {
    const void* sequence = gdk_event_get_event_sequence(event);
    if (phase == UITouchPhaseBegan) in.touches_[sequence] = in.nextTouch_++;
    const auto it = in.touches_.find(sequence);
    if (it == in.touches_.end()) return;
    UITouchInjector::Input input;
    input.finger = it->second;
    input.phase = phase;
    input.sample = UITouchInjector::sampleAt(position(in, event), im_clock_now());
    in.injector_.send({input}, input.sample.timestamp);
    if (phase == UITouchPhaseEnded || phase == UITouchPhaseCancelled) in.touches_.erase(it);
  }

  static void scroll(UIGtkInput& in, GdkEvent* event) {
    const bool zoom = gdk_event_get_modifier_state(event) & GDK_CONTROL_MASK;
    double dx = 0, dy = 0;
    const GdkScrollDirection direction = gdk_scroll_event_get_direction(event);
    if (direction == GDK_SCROLL_SMOOTH) {
      gdk_scroll_event_get_deltas(event, &dx, &dy);
      // A touchpad's deltas are points already; a smooth wheel's are notches.
      GdkDevice* device = gdk_event_get_device(event);
      if (!device || gdk_device_get_source(device) != GDK_SOURCE_TOUCHPAD) dx *= kNotchPan, dy *= kNotchPan;
    } else {
      dy = direction == GDK_SCROLL_UP ? -kNotchPan : direction == GDK_SCROLL_DOWN ? kNotchPan : 0;
      dx = direction == GDK_SCROLL_LEFT ? -kNotchPan : direction == GDK_SCROLL_RIGHT ? kNotchPan : 0;
    }
    if (zoom) {
      in.twoFingersChange(in.pointer_, {}, std::pow(kNotchZoom, -dy / kNotchPan), 0, 200);
    } else if (dx != 0 || dy != 0) {
      // Content follows the fingers: scrolling down moves the drawing up.
      in.twoFingersChange(in.pointer_, CGVectorMake(-dx, -dy), 1, 0, 80);
    }
    if (gdk_scroll_event_is_stop(event)) in.twoFingersEnd(false);
  }

  static void pinch(UIGtkInput& in, GdkEvent* event) {
    double dx = 0, dy = 0;
    gdk_touchpad_event_get_deltas(event, &dx, &dy);
    switch (gdk_touchpad_event_get_gesture_phase(event)) {
      case GDK_TOUCHPAD_GESTURE_PHASE_BEGIN:
        in.twoFingersEnd(false);
        in.twoFingersChange(in.pointer_, {}, 1, 0, 80);
        break;
      case GDK_TOUCHPAD_GESTURE_PHASE_UPDATE: {
        const double scale = gdk_touchpad_event_get_pinch_scale(event);
        const double by = in.two_.scale > 0 ? scale / in.two_.scale : 1;
        in.twoFingersChange(in.pointer_, CGVectorMake(dx, dy), by,
                            gdk_touchpad_event_get_pinch_angle_delta(event), 80);
        break;
      }
      case GDK_TOUCHPAD_GESTURE_PHASE_END: in.twoFingersEnd(false); break;
      case GDK_TOUCHPAD_GESTURE_PHASE_CANCEL: in.twoFingersEnd(true); break;
    }
  }

  static gboolean event(GtkEventControllerLegacy*, GdkEvent* event, gpointer self) {
    UIGtkInput& in = *static_cast<UIGtkInput*>(self);
    switch (gdk_event_get_event_type(event)) {
      case GDK_BUTTON_PRESS:
        if (gdk_button_event_get_button(event) != GDK_BUTTON_PRIMARY || in.pointerDown_) return FALSE;
        gtk_widget_grab_focus(in.area_);
        in.pointer_ = position(in, event);
        in.pointerDown_ = true;
        pointer(in, event, UITouchPhaseBegan);
        return TRUE;
      case GDK_MOTION_NOTIFY:
        in.pointer_ = position(in, event);
        if (in.pointerDown_) pointer(in, event, UITouchPhaseMoved);
        return in.pointerDown_;
      case GDK_BUTTON_RELEASE:
        if (gdk_button_event_get_button(event) != GDK_BUTTON_PRIMARY || !in.pointerDown_) return FALSE;
        in.pointer_ = position(in, event);
        in.pointerDown_ = false;
        pointer(in, event, UITouchPhaseEnded);
        return TRUE;
      case GDK_TOUCH_BEGIN: touch(in, event, UITouchPhaseBegan); return TRUE;
      case GDK_TOUCH_UPDATE: touch(in, event, UITouchPhaseMoved); return TRUE;
      case GDK_TOUCH_END: touch(in, event, UITouchPhaseEnded); return TRUE;
      case GDK_TOUCH_CANCEL: touch(in, event, UITouchPhaseCancelled); return TRUE;
      case GDK_SCROLL: scroll(in, event); return TRUE;
      case GDK_TOUCHPAD_PINCH: pinch(in, event); return TRUE;
      default: return FALSE;
    }
  }

  static gboolean key(GtkEventControllerKey* controller, guint keyval, guint keycode, GdkModifierType state,
                      gpointer) {
    GdkDisplay* display = gtk_widget_get_display(gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(controller)));
    const std::string input = keyInput(display, keyval, keycode, int(gtk_event_controller_key_get_group(controller)));
    auto app = UIApplication::sharedApplication();
    const unsigned flags = keyFlags(state);
    if (!input.empty() && app->handleKeyInput(input, flags)) return TRUE;
    // Key commands name a letter in either case.
    if (input.size() == 1 && std::islower(static_cast<unsigned char>(input[0])) &&
        app->handleKeyInput(std::string(1, char(std::toupper(static_cast<unsigned char>(input[0])))), flags))
      return TRUE;
    if (state & (GDK_CONTROL_MASK | GDK_ALT_MASK | GDK_SUPER_MASK)) return FALSE;
    return typeText(keyval);
  }

  static gboolean twoFingersLinger(gpointer self) {
    auto& in = *static_cast<UIGtkInput*>(self);
    in.two_.endTimer = 0;
    in.twoFingersEnd(false);
    return G_SOURCE_REMOVE;
  }
};

UIGtkInput::UIGtkInput(std::shared_ptr<UIWindow> window, GtkWidget* area)
    : window_(std::move(window)), area_(area), injector_(window_) {
  GtkEventController* legacy = gtk_event_controller_legacy_new();
  g_signal_connect(legacy, "event", G_CALLBACK(UIGtkInputCallbacks::event), this);
  gtk_widget_add_controller(area_, legacy);
  GtkEventController* keys = gtk_event_controller_key_new();
  g_signal_connect(keys, "key-pressed", G_CALLBACK(UIGtkInputCallbacks::key), this);
  gtk_widget_add_controller(area_, keys);
}

UIGtkInput::~UIGtkInput() {
  if (two_.endTimer) g_source_remove(two_.endTimer);
}

void UIGtkInput::sendTwoFingers(UITouchPhase phase) {
  const auto poses = UITwoFingerPath(two_.center, two_.pan, two_.scale, two_.rotation, 2, two_.spread);
  const UITwoFingerPose& pose = phase == UITouchPhaseBegan ? poses.front() : poses.back();
  const double t = im_clock_now();
  std::vector<UITouchInjector::Input> inputs(2);
  for (int i = 0; i < 2; i++) {
    inputs[i].finger = i == 0 ? kFirstOfTwo : kSecondOfTwo;
    inputs[i].phase = phase;
    inputs[i].sample = UITouchInjector::sampleAt(pose[i], t);
    inputs[i].sample.force = 0;
  }
  injector_.send(inputs, t);
}

void UIGtkInput::twoFingersChange(CGPoint at, CGVector pan, double scaleBy, double rotateBy, double spread) {
  if (!two_.active) {
    two_ = TwoFingers();
    two_.active = true;
    two_.center = at;
    two_.spread = spread;
    sendTwoFingers(UITouchPhaseBegan);
  }
  two_.pan = CGVectorMake(two_.pan.dx + pan.dx, two_.pan.dy + pan.dy);
  two_.scale *= scaleBy;
  two_.rotation += rotateBy;
  sendTwoFingers(UITouchPhaseMoved);
  armTwoFingersEnd();
}

void UIGtkInput::armTwoFingersEnd() {
  if (two_.endTimer) g_source_remove(two_.endTimer);
  two_.endTimer = g_timeout_add(kTwoFingersLingerMs, UIGtkInputCallbacks::twoFingersLinger, this);
}

void UIGtkInput::twoFingersEnd(bool cancel) {
  if (two_.endTimer) {
    g_source_remove(two_.endTimer);
    two_.endTimer = 0;
  }
  if (!two_.active) return;
  sendTwoFingers(cancel ? UITouchPhaseCancelled : UITouchPhaseEnded);
  two_.active = false;
}
