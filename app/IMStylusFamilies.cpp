// Which stylus family is switched on, their kits' start-ups, and what
// their connection callbacks do to the state, the panel scope and the
// toasts. Every kit callback arrives on the kit's thread and is moved to
// the main thread first.
#include <string>

#include "app/IMAnalytics.h"
#include "app/IMStylus.h"
#include "platform/base/im_log.h"
#include "platform/foundation/ns_format.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/UIApplication.h"
#include "util/device.h"

namespace {

// The enabled-type bit of a stored family name; 0 for none.
uint64_t family_bit(const std::string& name) {
  static const struct {
    const char* name;
    uint64_t bit;
  } kFamilies[] = {{"jaja", IMStylusTypeJaja},
                   {"pogo", IMStylusTypePogo},
                   {"jot", IMStylusTypeJot},
                   {"sonarpen", IMStylusTypeSonarPen},
                   {"wacom", IMStylusTypeWacom}};
  // The match is exact and case-sensitive, so an unknown name ends in the same 0 as an empty one
  // and turns every family off.
  for (const auto& f : kFamilies)
    if (name == f.name) return f.bit;
  return 0;
}

// Indexed directly by the kit's status number, so the order must follow the kit's values;
// jotConnectionChange checks the range 0 to 4 before it reads.
const char* const kJotStatus[] = {"Off", "Scanning", "Pairing", "Connected", "Disconnected"};

// The Jot kit's strokes, handed to the drawing view registered with the
// adapter (held weakly on both sides).
class JotStrokeForwarder : public JotStrokeDelegate {
 public:
  // Each call locks the view for its own duration, so strokes that arrive after the view is gone
  // are dropped.
  explicit JotStrokeForwarder(std::weak_ptr<SketchStylusStrokeDelegate> view) : view_(std::move(view)) {}
  void jotStylusStrokeBegan(const std::shared_ptr<JotStroke>& s) override {
    if (auto v = view_.lock()) v->jotStylusStrokeBegan(s);
  }
  void jotStylusStrokeMoved(const std::shared_ptr<JotStroke>& s) override {
    if (auto v = view_.lock()) v->jotStylusStrokeMoved(s);
  }
  void jotStylusStrokeEnded(const std::shared_ptr<JotStroke>& s) override {
    if (auto v = view_.lock()) v->jotStylusStrokeEnded(s);
  }
  void jotStylusStrokeCancelled(const std::shared_ptr<JotStroke>& s) override {
    if (auto v = view_.lock()) v->jotStylusStrokeCancelled(s);
  }
  void jotSuggestsToDisableGestures() override {
    if (auto v = view_.lock()) v->jotSuggestsToDisableGestures();
  }
  void jotSuggestsToEnableGestures() override {
    if (auto v = view_.lock()) v->jotSuggestsToEnableGestures();
  }

 private:
  std::weak_ptr<SketchStylusStrokeDelegate> view_;
};

}  // namespace

// ---- family selection ----

void IMStylus::defaultsChanged() {
  auto defaults = NSUserDefaults::standardUserDefaults();
  const uint64_t old = _enabledTypes;
  _useForceTouch = defaults->boolForKey("use_force_touch");
  // A setting that is absent or not a string is read as an empty name, which selects no family.
  const NSAny stored = defaults->stringForKey("stylus");
  const uint64_t now = family_bit(stored.isString() ? stored.string() : std::string());
  _stylusAvailable = now != 0 || device_supports_pencil();
  // Each family in turn: started when newly chosen, stopped when no longer.
  // Switching one off keeps the state until its disconnect callback, except
  // the SonarPen's.
  auto turned = [&](uint64_t bit, void (IMStylus::*start)(), void (IMStylus::*stop)()) {
    // Acts only on a change, so a repeated call with the same setting restarts nothing. Going from
    // "jaja" to "wacom", old holds the Jaja bit and now the Wacom bit: stopJaja runs, then
    // startupWacom. The order is that of the calls below, so going from "wacom" to "jaja" starts
    // the new family before it stops the old.
    if (now == bit && !(old & bit)) (this->*start)();
    if (now != bit && (old & bit)) (this->*stop)();
  };
  turned(IMStylusTypeJaja, &IMStylus::startupJaja, &IMStylus::stopJaja);
  turned(IMStylusTypeJot, &IMStylus::startupJot, &IMStylus::stopJot);
  turned(IMStylusTypeSonarPen, &IMStylus::startSonarPen, &IMStylus::stopSonarPen);
  turned(IMStylusTypeWacom, &IMStylus::startupWacom, &IMStylus::stopWacom);
  turned(IMStylusTypePogo, &IMStylus::startupPogo, &IMStylus::stopPogo);
  // Replaces the whole mask, so a Pencil bit added by activatePencilStylus goes as well and
  // touchesBegan may call that method again.
  _enabledTypes = now;
}

void IMStylus::stopJaja() {
  if (_jaja) _jaja->stop();
  _jaja.reset();
}

// The kit is a shared object that cannot simply be released, so it is disconnected and then
// disabled. The forwarder stays for the next startupJot.
void IMStylus::stopJot() {
  auto jot = JotKit::shared();
  if (jot->isStylusConnected()) jot->disconnectStylus();
  jot->disable();
  _jotEnabled = false;
}

void IMStylus::stopWacom() {
  auto wacom = WacomKit::shared();
  if (wacom->isDiscoveryInProgress()) wacom->stopDeviceDiscovery();
}

void IMStylus::stopPogo() { _pogo.reset(); }

// The early return keeps repeated pencil touches from logging the event again. The bit is added to
// the mask, so the chosen family stays enabled beside the pencil.
void IMStylus::activatePencilStylus() {
  if (_state == IMStylusStatePencil) return;
  setState(IMStylusStatePencil);
  _enabledTypes |= IMStylusTypePencil;
  _stylusAvailable = true;
  setScope("stylus", NSAny("Apple Pencil"));
  setScope("status", NSAny("Connected"));
  IMAnalytics::logEvent("stylus", NSAny::dictionary({{"name", "pencil"}}));
}

// ---- start-ups ----

void IMStylus::startupJot() {
  auto jot = JotKit::shared();
  // Made from the view registered so far; when the view changes, setJotDelegateView puts a new
  // forwarder in its place.
  if (!_jotForwarder) _jotForwarder = std::make_shared<JotStrokeForwarder>(jotDelegateView());
  jot->setUnconnectedPressure(2047);
  jot->setCoalescedJotStrokesEnabled(true);
  // Set before the kit is enabled, so that strokes have a receiver from the start. The state does
  // not become Jot here but in jotConnectionChange, once a stylus connects.
  jot->setJotStrokeDelegate(_jotForwarder);
  jot->enable();
  setScope("stylus", NSAny("Jot"));
  _jotEnabled = true;
  digest();
}

// Registers before the search starts, so that a device found at once is still reported. The state
// changes only in wacomDeviceConnected.
void IMStylus::startupWacom() {
  auto wacom = WacomKit::shared();
  wacom->registerForNotifications(weak_from_this());
  wacom->startDeviceDiscovery();
  setScope("stylus", NSAny("Wacom"));
  digest();
}

void IMStylus::startupPogo() {
  if (!_pogo) _pogo = PogoKit::make(weak_from_this());
  _pogo->setEnablePenInputOverNetworkIfIncompatiblePad(true);
}

// A failed start is only logged. The family still counts as enabled afterwards, so defaultsChanged
// tries again only after the setting has moved to another family and back.
void IMStylus::startupJaja() {
  if (!_jaja) _jaja = JajaKit::make(weak_from_this());
  if (_jaja->isStarted()) return;
  if (const auto error = _jaja->start()) im_log("JaJa start error: %s", error->localizedDescription().c_str());
}

// Takes the state at once, where the other families wait for a connection callback. The touch
// handler made here is what lets sonarPenTouches do its work.
void IMStylus::startSonarPen() {
  setState(IMStylusStateSonarPen);
  IMAnalytics::logEvent("stylus", NSAny::dictionary({{"name", "sonarPen"}}));
  _sonarPen = SonarPenDriver::make(UIApplication::sharedApplication(), weak_from_this());
  _sonarPen->start();
  setScope("stylus", NSAny("SonarPen"));
  setScope("status", NSAny("Initializing"));
  _sonarPenTouchHandler = std::make_shared<SonarPenTouchHandler>();
  digest();
}

// Without the touch handler, sonarPenTouches returns at once, so later touches no longer reach the
// handler or the driver.
void IMStylus::stopSonarPen() {
  if (_sonarPen) _sonarPen->stop();
  _sonarPen.reset();
  _sonarPenTouchHandler.reset();
  setState(IMStylusStateNone);
}

// The base class gets its copy first, because the view is then moved into the forwarder. Outside
// the Jot state the kit is not told; startupJot or jotConnectionChange hands the new forwarder
// over later.
void IMStylus::setJotDelegateView(std::weak_ptr<SketchStylusStrokeDelegate> view) {
  SketchStylus::setJotDelegateView(view);
  _jotForwarder = std::make_shared<JotStrokeForwarder>(std::move(view));
  if (_state == IMStylusStateJot) JotKit::shared()->setJotStrokeDelegate(_jotForwarder);
}

// Does nothing unless Jot or Wacom is the active state, so callers set the state first. Any value
// other than "left" counts as right-handed.
void IMStylus::updateHandedness() {
  const bool left = _uiScope["handedness"].string() == "left";
  if (_state == IMStylusStateJot) JotKit::shared()->setWritingStyle(left ? 4 : 1);
  if (_state == IMStylusStateWacom) WacomKit::shared()->touchManager().setHandedness(left ? 2 : 1);
}

// ---- connection callbacks ----

void IMStylus::jotConnectionChange(int64_t status) {
  auto jot = JotKit::shared();
  // Status 3 shows "Connected"; a number outside the table leaves the last text standing.
  if (status >= 0 && status <= 4) setScope("status", NSAny(kJotStatus[status]));
  if (status == JotConnectionStatusConnected) {
    IMAnalytics::logEvent("stylus", NSAny::dictionary({{"name", "jotTouch"}}));
    // Must come before updateHandedness, which passes the writing style to the kit only in the Jot
    // state.
    setState(IMStylusStateJot);
    const std::string name = jot->stylusModelFriendlyName();
    setScope("stylus", NSAny(name));
    updateHandedness();
    // Handed over again because setJotDelegateView may have replaced the forwarder while the state
    // was not Jot.
    if (_jotForwarder) jot->setJotStrokeDelegate(_jotForwarder);
    toast(ns_format("%@ connected!", name.c_str()));
  } else if (status == JotConnectionStatusDisconnected) {
    // If another input, such as the pencil, has become active meanwhile, its state and name stay
    // and only the toast appears. Otherwise the model name gives way to the family name.
    if (_state == IMStylusStateJot) {
      setState(IMStylusStateNone);
      setScope("stylus", NSAny("Jot"));
    }
    toast("Stylus disconnected");
  }
  digest();
}

void IMStylus::pogoDidDiscoverNewPen(const std::shared_ptr<PogoPen>& pen) {
  onMain([pen](IMStylus& s) {
    // stopPogo may have released the kit before this block runs, hence the check. The captured
    // shared pointer keeps the pen alive until then.
    if (s._pogo) s._pogo->connectPogoPen(pen);
  });
}

// A family's stylus connected: it is the active input, named in the panel.
void IMStylus::stylusConnected(int64_t state, const std::string& name) {
  setState(state);
  setScope("stylus", NSAny(name));
  toast(ns_format("%@ connected!", name.c_str()));
}

// A family's stylus went: no input is active if it was the active one.
void IMStylus::stylusDisconnected(int64_t state, const std::string& name) {
  // With the pencil active, a Wacom device that drops out gives a toast but leaves the pencil as
  // the active input.
  if (_state == state) {
    setState(IMStylusStateNone);
    setScope("stylus", NSAny::null());
  }
  toast(ns_format("%@ disconnected", name.c_str()));
}

void IMStylus::pogoPenDidConnect(const std::shared_ptr<PogoPen>& pen) {
  onMain([pen](IMStylus& s) {
    IMAnalytics::logEvent("stylus", NSAny::dictionary({{"name", "pogo"}}));
    s.stylusConnected(IMStylusStatePogo, pen->peripheralProductName());
  });
}

void IMStylus::pogoPenDidDisconnect(const std::shared_ptr<PogoPen>& pen) {
  onMain([pen](IMStylus& s) { s.stylusDisconnected(IMStylusStatePogo, pen->peripheralProductName()); });
}

// Discovery only selects the device and logs the event; it becomes the active input in
// wacomDeviceConnected.
void IMStylus::wacomDeviceDiscovered(const std::shared_ptr<WacomDevice>& device) {
  onMain([device](IMStylus&) {
    WacomKit::shared()->selectDevice(device);
    IMAnalytics::logEvent("stylus", NSAny::dictionary({{"name", "wacom"}}));
  });
}

void IMStylus::wacomDeviceConnected(const std::shared_ptr<WacomDevice>& device) {
  onMain([device](IMStylus& s) {
    // Comes first because updateHandedness below reaches the touch manager only once the state is
    // Wacom.
    s.stylusConnected(IMStylusStateWacom, device->name());
    WacomKit::shared()->touchManager().setTouchRejectionEnabled(true);
    s.updateHandedness();
  });
}

void IMStylus::wacomDeviceDisconnected(const std::shared_ptr<WacomDevice>& device) {
  onMain([device](IMStylus& s) { s.stylusDisconnected(IMStylusStateWacom, device->name()); });
}

void IMStylus::jajaSignalRestored() {
  onMain([](IMStylus& s) { s.stylusConnected(IMStylusStateJaja, "Hex3 JaJa"); });
}

void IMStylus::jajaSignalLost() {
  onMain([](IMStylus& s) { s.stylusDisconnected(IMStylusStateJaja, "Hex3 JaJa"); });
}

// ---- pressure and buttons from the kits ----

void IMStylus::pogoPressureChanged(const PogoPressure& pressure) {
  // Copies the number out before the hop, since the block must not rely on the callback's
  // reference still being valid.
  onMain([p = pressure.pressure()](IMStylus& s) { s.setPressure(p); });
}

void IMStylus::pogoButtonDown(const PogoButton& button) {
  onMain([i = button.index()](IMStylus& s) { s.handleButtonPress(i); });
}

void IMStylus::wacomStylusEvent(const WacomStylusEvent& event) {
  onMain([event](IMStylus& s) {
    if (event.type == WacomStylusEventPressure) {
      const auto device = WacomKit::shared()->selectedDevice();
      // Scales the reading by the device's own maximum, so a reading equal to that maximum gives
      // 1. Without a device, or with a maximum of 0, the last pressure stays and nothing is
      // divided by zero.
      if (device && device->maximumPressure() > 0) s.setPressure(event.value / device->maximumPressure());
    } else if (event.type == WacomStylusEventButton && (event.button == 1 || event.button == 2)) {
      // The kit counts its buttons from 1 and handleButtonPress from 0, so button 2 becomes index
      // 1.
      s.handleButtonPress(event.button - 1);
    } else if (event.type == WacomStylusEventBattery) {
      s.setScope("battery", NSAny(event.value));
    }
  });
}

void IMStylus::jajaSignalValueChanged(float value) {
  onMain([value](IMStylus& s) { s.setPressure(value); });
}

// Only the press is passed on; acting on the release too would run the action twice, and a toggle
// would undo itself.
void IMStylus::jajaFirstButtonValueChanged(bool pressed) {
  if (pressed) onMain([](IMStylus& s) { s.handleButtonPress(0); });
}

void IMStylus::jajaSecondButtonValueChanged(bool pressed) {
  if (pressed) onMain([](IMStylus& s) { s.handleButtonPress(1); });
}

// Reported as index 0, so in "undo" mode this button undoes and never redoes.
void IMStylus::sonarPenButtonPressed() {
  onMain([](IMStylus& s) { s.handleButtonPress(0); });
}

// Has an effect only while the Pogo kit exists, from startupPogo to stopPogo.
void IMStylus::setLEDColor(const std::shared_ptr<UIColor>& color) {
  if (_pogo) _pogo->setLEDColor(color, 1.0);
}
