#pragma once
// What the canvas asks of the stylus adapter: stroke points made from
// touches (position, pressure through the user's curve, tilt, time and the
// estimated-property flags), a move's points appended to a stroke, whether
// a pencil was seen, and the pressure curve. The adapter lives in the
// application above the canvas and installs itself at start-up; until then
// touches read as plain finger input (full pressure, no tilt).
#include <memory>

#include "brushes/br_stroke.h"

class UIEvent;
class UITouch;
class UIView;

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
};

// Installs the process-wide adapter; nullptr restores finger input. Main
// thread only.
void sketch_stylus_set(std::shared_ptr<SketchStylus> stylus);
// The installed adapter, or the finger-input one.
SketchStylus& sketch_stylus();
