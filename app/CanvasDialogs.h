#pragma once
// The canvas's modal activity display and its messages, shown by the
// panels: fills the canvas's hooks (canvas/SketchViewHost.h) with the
// activity display, the alert and the confirmation of the panel framework.
class CanvasDialogs {
 public:
  static void connect();
};
