#pragma once
// The process-wide stylus adapter: which input is active (none, the pencil
// or a pressure stylus of one of the supported families) and whether a
// stylus can deliver pressure on this device. The brush engine asks it
// through its own PenStylus interface, filled by connectBrushes() at
// start-up, so the engine never links up to the application.
//
//   IMStylus::connectBrushes();            // once, at launch
//   IMStylus::shared()->defaultsChanged();   // the "stylus" default was read or changed
//   IMStylus::shared()->activatePencilStylus();  // the first pencil touch
//
// Created on first use and never destroyed. Main thread only.
#include <cstdint>
#include <memory>

#include "brushes/pens/pen_stylus.h"

// The active input (`state`).
enum IMStylusState : int64_t {
  IMStylusStateNone = 0,
  IMStylusStateJaja = 1,
  IMStylusStateJot = 2,
  IMStylusStatePencil = 3,
  IMStylusStatePogo = 4,
  IMStylusStateWacom = 5,
  IMStylusStateSonarPen = 6,
};

class IMStylus : public PenStylus {
 public:
  static std::shared_ptr<IMStylus> shared();
  // The adapter when it has been created, else nullptr.
  static std::shared_ptr<IMStylus> sharedNoCreate();
  // Makes the adapter the one the brush engine's pens ask.
  static void connectBrushes();

  int64_t state() const { return _state; }
  // Setting the current state again does nothing.
  void setState(int64_t state);
  // `state` is not none.
  bool pressureActive() const override { return _state != IMStylusStateNone; }
  bool stylusAvailable() const override { return _stylusAvailable; }
  void setStylusAvailable(bool v) { _stylusAvailable = v; }
  // Copy of the default "use_force_touch".
  bool useForceTouch() const { return _useForceTouch; }
  // Enabled input families and the pencil once used: 2 pencil, 4 JaJa,
  // 8 Pogo, 16 Jot, 32 Wacom, 64 SonarPen.
  uint64_t enabledTypes() const { return _enabledTypes; }

  // Re-reads "use_force_touch" and "stylus": a selected family ("jaja",
  // "pogo", "jot", "sonarpen", "wacom") makes a stylus available; with none
  // it is available on a pencil-capable tablet. Clears the pencil bit.
  void defaultsChanged();
  // The first pencil touch: the pencil becomes the active input and a
  // stylus is available from then on.
  void activatePencilStylus();

 private:
  IMStylus() = default;

  int64_t _state = IMStylusStateNone;
  bool _stylusAvailable = false;
  bool _useForceTouch = false;
  uint64_t _enabledTypes = 0;
};
