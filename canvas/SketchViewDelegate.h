#pragma once
// What the canvas tells the drawing screen that owns it: whether undo and
// redo are possible, that its controls should be refreshed from the canvas,
// and that colour picking ended. The screen implements it; the canvas holds
// it weakly.
class SketchViewDelegate {
 public:
  virtual ~SketchViewDelegate() = default;
  virtual void undoEnabled(bool enabled) = 0;
  virtual void redoEnabled(bool enabled) = 0;
  virtual void syncUI() = 0;
  // The eyedropper state is over (optional: nothing by default).
  virtual void colorPickEnd() {}
};
