#pragma once
// The canvas's modal activity display, messages, prompts, questions and
// mirror guides, shown by the panels: fills the canvas's hooks
// (canvas/SketchViewHost.h) with the panel framework's activity display,
// alerts and dashed lines.
class CanvasDialogs {
 public:
  static void connect();
};
