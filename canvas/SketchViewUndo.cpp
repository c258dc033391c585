// The canvas's side of the undo history: emptying it.
#include "canvas/SketchView.h"
#include "canvas/SketchViewDelegate.h"
#include "canvas/tra_manager.h"

void SketchView::clearUndoRedoStack() {
  if (_stagedUndoAction) tra_action_destroy(_stagedUndoAction);
  _stagedUndoAction = nullptr;
  if (auto delegate = _sketchViewDelegate.lock()) {
    delegate->undoEnabled(false);
    delegate->redoEnabled(false);
  }
  tra_manager_reset(_undoManager);
}
