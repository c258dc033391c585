#pragma once
// The process-wide stylus adapter between the touches and the brushes: it
// makes stroke points (position, pressure through the user's sensitivity
// curve, tilt, azimuth, time, flags) from finger and pencil touches and
// from the pressure-stylus kits' own stroke objects; it starts the kit of
// the family the user chose, follows each stylus's connection into the
// active input `state`, maps stylus buttons to commands, answers which
// touches and gestures the drawing view ignores, and backs the stylus panel
// with its scope. The brush engine and the canvas ask it through their own
// interfaces (PenStylus, SketchStylus), filled by connectBrushes().
//
// Main thread only. The kits call back on their own threads; every such
// callback is moved to the main thread before it touches anything here.
// Created on first use and never destroyed.
//
//   IMStylus::connectBrushes();                 // once, at launch
//   IMStylus::shared()->setBarButton(button);
//   IMStylus::shared()->startup();              // reads "stylus", starts its kit
//   button tapped: IMStylus::shared()->presentViewController()->presentFromBarButton(button, parent);
#include <cstdint>
#include <memory>
#include <vector>

#include "brushes/pens/pen_stylus.h"
#include "canvas/SketchStylus.h"
#include "platform/foundation/ns_any.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/stylus/JajaKit.h"
#include "platform/stylus/JotKit.h"
#include "platform/stylus/PogoKit.h"
#include "platform/stylus/SonarPenKit.h"
#include "platform/stylus/WacomKit.h"

class IMDeckController;
class UIBarButtonItem;
class UIColor;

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

// Bits of `enabledTypes`.
enum : uint64_t {
  IMStylusTypePencil = 2,
  IMStylusTypeJaja = 4,
  IMStylusTypePogo = 8,
  IMStylusTypeJot = 16,
  IMStylusTypeWacom = 32,
  IMStylusTypeSonarPen = 64,
};

class IMStylus : public PenStylus,
                 public SketchStylus,
                 public PogoDelegate,
                 public WacomDelegate,
                 public JajaDelegate,
                 public SonarPenDelegate,
                 public std::enable_shared_from_this<IMStylus> {
 public:
  static std::shared_ptr<IMStylus> shared();
  // The adapter when it has been created, else nullptr.
  static std::shared_ptr<IMStylus> sharedNoCreate();
  // Makes the adapter the one the brush engine's pens and the canvas ask.
  static void connectBrushes();
  ~IMStylus() override;

  // ---- state ----
  int64_t state() const { return _state; }
  // A new value updates the bar button's icon and the panel's status, and
  // posts IMPressureEnabledNotification or IMPressureDisabledNotification.
  // Setting the current state again does nothing.
  void setState(int64_t state);
  bool pressureActive() const override { return _state != IMStylusStateNone; }
  bool pencilIsConnected() const override { return _state == IMStylusStatePencil; }
  bool stylusAvailable() const override { return _stylusAvailable; }
  void setStylusAvailable(bool v) { _stylusAvailable = v; }
  // Copy of the default "use_force_touch".
  bool useForceTouch() const { return _useForceTouch; }
  // Kits switched on, and the pencil once activated (IMStylusType bits).
  uint64_t enabledTypes() const { return _enabledTypes; }
  bool jotEnabled() const { return _jotEnabled; }
  // The panel's scope (a mutable dictionary).
  const NSAny& uiScope() const { return _uiScope; }

  // ---- start-up and settings ----
  // The same as defaultsChanged (the drawing screen calls it once its
  // canvas is loaded, after setBarButton).
  void startup() { defaultsChanged(); }
  // Re-reads "use_force_touch" and "stylus"; starts the chosen family's
  // kit and stops the one no longer chosen. Clears the pencil bit.
  void defaultsChanged();
  void activatePencilStylus();
  void startupJaja();
  void startupJot();
  void startupPogo();
  void startupWacom();
  // Writing style and touch-manager handedness from scope "handedness".
  void updateHandedness();

  // ---- stroke points ----
  br_cp_s* strokePointFromTouch(const UITouch& touch, const std::shared_ptr<UIView>& view) override;
  void strokeMove(br_stroke_s* stroke, const std::shared_ptr<UITouch>& touch, const std::shared_ptr<UIView>& view,
                  const std::shared_ptr<UIEvent>& event, bool useCoalesced) override;
  // force ^ e with s = scope "sensitivity" / 100: e = 4 - 3s below 1, else
  // 1 / (1 + 3(s - 1)); neither normalised nor clamped.
  float applyPressureSensitivityCurveToForce(float force) override;
  // The curved pressure while a stylus or force touch is in use, else 1.
  float pressure() const { return (_state != IMStylusStateNone || _useForceTouch) ? _pressure : 1.0f; }
  // Keeps the raw value, scales it for the second pencil generation and
  // curves it; a new curved value reaches the scope and the panel.
  void setPressure(float pressure);
  float rawPressure() const { return _rawPressure; }
  float azimuth() const { return _azimuth; }
  void setAzimuth(float v) { _azimuth = v; }
  float tilt() const { return _tilt; }
  void setTilt(float v) { _tilt = v; }
  // Scope "sensitivity", percent.
  float sensitivity() const;
  void setSensitivity(float percent) { _uiScope.setObject(NSAny(percent), "sensitivity"); }

  // ---- touch routing (the drawing view's own handlers) ----
  void touchesBegan(const Touches& touches, const std::shared_ptr<UIEvent>& event,
                    const std::shared_ptr<UIView>& view) override;
  void touchesMoved(const Touches& touches, const std::shared_ptr<UIEvent>& event,
                    const std::shared_ptr<UIView>& view) override;
  void touchesEnded(const Touches& touches, const std::shared_ptr<UIEvent>& event,
                    const std::shared_ptr<UIView>& view) override;
  void touchesCancelled(const Touches& touches, const std::shared_ptr<UIEvent>& event,
                        const std::shared_ptr<UIView>& view) override;
  bool touchIsStylus(const UITouch& touch) const override;
  CGPoint touchLocationInView(const UITouch& touch, const std::shared_ptr<UIView>& view) const override;
  // The setting, in effect while the Jot, the pencil or the SonarPen is the
  // active input.
  bool ignoreTouches() const override;
  bool ignoreTouchesSetting() const { return _ignoreTouches; }
  void setIgnoreTouches(bool ignore) { _ignoreTouches = ignore; }
  // The flag while a stylus is active, or the ignore-touches setting with
  // the SonarPen.
  bool ignoreGestures() const override;
  void setIgnoreGestures(bool ignore) override { _ignoreGestures = ignore; }
  // In the Jot state the view hears the Jot kit's strokes at once.
  void setJotDelegateView(std::weak_ptr<SketchStylusStrokeDelegate> view) override;

  // ---- drawing-screen hooks ----
  void setBarButton(const std::shared_ptr<UIBarButtonItem>& button) { _barButton = button; }
  std::shared_ptr<UIBarButtonItem> barButton() const { return _barButton.lock(); }
  // The connected Pogo pen's LED shows the colour for a second.
  void setLEDColor(const std::shared_ptr<UIColor>& color);

  // ---- panel and buttons ----
  // The stylus panel's page ("PanelStylus.json" over the scope).
  std::shared_ptr<IMDeckController> presentViewController();
  const std::shared_ptr<IMDeckController>& deck() const { return _deck; }
  // Refreshes the panel while it is shown.
  void digest();
  // A stylus button (0 first) does what scope "buttonMode" says.
  void handleButtonPress(int index);
  // In the SonarPen state, pressure and status from the driver; repeats
  // every 0.2 s while the panel is shown.
  void updateUiPressure();
  // The Jot kit's connection status changed (to `status`, 0..4).
  void jotConnectionChange() { jotConnectionChange(int64_t(JotKit::shared()->connectionStatus())); }
  void jotConnectionChange(int64_t status);
  void jotButton1() { handleButtonPress(0); }
  void jotButton2() { handleButtonPress(1); }

  // ---- the kits (for the panel, the settings tables and tests) ----
  const std::shared_ptr<JajaKit>& jaja() const { return _jaja; }
  const std::shared_ptr<PogoKit>& pogo() const { return _pogo; }
  const std::shared_ptr<SonarPenDriver>& sonarPen() const { return _sonarPen; }
  const std::shared_ptr<SonarPenTouchHandler>& sonarPenTouchHandler() const { return _sonarPenTouchHandler; }

  // ---- kit callbacks (any thread; each moves to the main thread) ----
  void pogoDidDiscoverNewPen(const std::shared_ptr<PogoPen>& pen) override;
  void pogoPenDidConnect(const std::shared_ptr<PogoPen>& pen) override;
  void pogoPenDidDisconnect(const std::shared_ptr<PogoPen>& pen) override;
  void pogoButtonDown(const PogoButton& button) override;
  void pogoButtonUp(const PogoButton&) override {}
  void pogoPressureChanged(const PogoPressure& pressure) override;
  void pogoTouchTypeChanged(const std::shared_ptr<PogoPen>&) override {}
  void wacomDeviceDiscovered(const std::shared_ptr<WacomDevice>& device) override;
  void wacomDeviceConnected(const std::shared_ptr<WacomDevice>& device) override;
  void wacomDeviceDisconnected(const std::shared_ptr<WacomDevice>& device) override;
  void wacomStylusEvent(const WacomStylusEvent& event) override;
  void wacomDiscoveryPoweredOff() override {}
  void jajaSignalValueChanged(float value) override;
  void jajaFirstButtonValueChanged(bool pressed) override;
  void jajaSecondButtonValueChanged(bool pressed) override;
  void jajaSignalLost() override;
  void jajaSignalRestored() override;
  void jajaControlError(const NSError&) override {}
  void sonarPenButtonPressed() override;

 private:
  IMStylus() = default;
  void init();
  void startSonarPen();
  void stopJaja();
  void stopJot();
  void stopSonarPen();
  void stopWacom();
  void stopPogo();
  // Runs `work` with the adapter on the main thread: at once when already
  // there, else queued on the main queue.
  void onMain(std::function<void(IMStylus&)> work);
  void toast(const std::string& message);
  void stylusConnected(int64_t state, const std::string& name);
  void stylusDisconnected(int64_t state, const std::string& name);
  br_cp_s* platformTouchPoint(br_cp_s* cp, const UITouch& touch, const std::shared_ptr<UIView>& view);
  std::shared_ptr<WacomTrackedTouch> trackedStylusTouchFor(const UITouch& touch) const;
  template <class Sample>
  void addSamples(br_stroke_s* stroke, const Sample& sample, const std::vector<std::shared_ptr<Sample>>& coalesced,
                  const std::shared_ptr<UIView>& view, bool useCoalesced);
  void scheduleUiPressure();
  void sonarPenTouches(const std::shared_ptr<UIEvent>& event, const std::shared_ptr<UIView>& view);
  void setScope(const char* key, NSAny value) { _uiScope.setObject(std::move(value), key); }

  int64_t _state = IMStylusStateNone;
  uint64_t _enabledTypes = 0;
  bool _stylusAvailable = false;
  bool _useForceTouch = false;
  bool _jotEnabled = false;
  bool _ignoreTouches = false, _ignoreGestures = false;
  float _pressure = 1, _rawPressure = 0;
  float _azimuth = 0, _tilt = 0;
  NSAny _uiScope;
  std::shared_ptr<IMDeckController> _deck;
  std::shared_ptr<JajaKit> _jaja;
  std::shared_ptr<PogoKit> _pogo;
  std::shared_ptr<SonarPenDriver> _sonarPen;
  std::shared_ptr<SonarPenTouchHandler> _sonarPenTouchHandler;
  std::weak_ptr<UIBarButtonItem> _barButton;
  std::shared_ptr<JotStrokeDelegate> _jotForwarder;
  std::vector<NSNotificationObserverToken> _observers;
  struct ViewMapping;
  const ViewMapping* _moveMapping = nullptr;  // while strokeMove adds an event's samples
};
