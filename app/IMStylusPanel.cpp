// The stylus panel ("PanelStylus.json" over the adapter's scope): which
// controls it shows in each state, the user defaults its changes write,
// the SonarPen read-out it polls while shown; and the stylus buttons.
#include "app/IMStylus.h"
#include "brushes/settings/BrushSettingsBase.h"
#include "canvas/SketchView.h"
#include "panels/IMDeck.h"
#include "panels/IMDeckController.h"
#include "platform/dispatch/dispatch.h"
#include "platform/foundation/ns_user_defaults.h"

namespace {

// Presents the stylus panel, keeps its values fresh and turns stylus buttons into app
// notifications. The scope is the shared ground: presentViewController fills it from the current
// state before the deck is built on it, and the deck's change block reads edits back from it.
// While _deck is set, updateUiPressure and scheduleUiPressure call each other in turn; dismissal
// clears _deck and so ends the loop. Button presses need no open panel, as their mode is read from
// the scope.
bool maskBit(uint64_t mask, int64_t state) { return state >= 0 && state < 64 && ((mask >> state) & 1); }

const char* sonarPenStatus(int driverState) {
  // The position is the driver's state number, so 2 gives "Running"; a number outside the table
  // gives an empty text.
  static const char* const kNames[] = {"Initializing", "Calibrating", "Running", "Calibrating Max"};
  return driverState >= 0 && driverState < 4 ? kNames[driverState] : "";
}

}  // namespace

std::shared_ptr<IMDeckController> IMStylus::presentViewController() {
  auto jot = JotKit::shared();
  if (_state == IMStylusStateJot)
    setScope("battery", NSAny::unsignedInteger(jot->batteryLevel()));
  else if ((_enabledTypes & IMStylusTypeJot) && !jot->isStylusConnected())
    jot->startDiscoveryWithImmediateConnect([] {}, [] {});
  // Bit n of a mask stands for state number n: 0x4D is binary 1001101, so states 0, 2, 3 and 6
  // pass. ignoreTouches() uses the same mask, and the two must change together.
  setScope("canIgnoreTouches", NSAny(maskBit(0x4D, _state)));
  setScope("showBattery", NSAny(maskBit(0x34, _state)));
  setScope("showButtons", NSAny(_state != IMStylusStateNone && _state != IMStylusStatePencil));
  setScope("showPressure", NSAny(maskBit(0x72, _state)));
  setScope("showHandedness", NSAny(_state == IMStylusStateJot || _state == IMStylusStateWacom));
  setScope("twoButtons", NSAny(maskBit(0x26, _state)));
  setScope("ignoreTouches", NSAny(_ignoreTouches));

  auto controller = IMDeckController::initWithLayout("PanelStylus.json", _uiScope, 0);
  _deck = controller;
  auto deck = controller->deck();
  deck->setTouchBlock([](int, const UITouchSet&, const std::shared_ptr<UIEvent>&) {});
  // The adapter holds the controller in _deck, so blocks that held either one strongly would form
  // a cycle and keep both alive.
  std::weak_ptr<IMStylus> weakSelf = weak_from_this();
  std::weak_ptr<IMDeckController> weakDeck = controller;
  controller->setDismissed([weakSelf] {
    if (auto self = weakSelf.lock()) self->_deck.reset();
  });
  deck->setChangeBlock([weakSelf, weakDeck](const std::string& key) {
    auto self = weakSelf.lock();
    auto page = weakDeck.lock();
    if (!self || !page) return;
    auto defaults = NSUserDefaults::standardUserDefaults();
    const NSAny value = self->_uiScope[key];
    if (key == "buttonMode") {
      defaults->setObject(value, "stylus-button-mode");
    } else if (key == "handedness") {
      defaults->setObject(value, "stylus-hand");
      self->updateHandedness();
    } else if (key == "sensitivity") {
      defaults->setObject(value, "stylus-sensitivity-2");
    } else if (key == "ignoreTouches") {
      // Set before it is read back, because the stored value is the answer of ignoreTouches(),
      // which depends on the state too.
      self->setIgnoreTouches(value.boolValue());
      defaults->setBool(self->ignoreTouches(), "stylus-ignore-touches");
    }
  });
  // Runs after _deck is set, since updateUiPressure schedules its next round only when it finds a
  // deck.
  if (_state == IMStylusStateJot || _state == IMStylusStateSonarPen) updateUiPressure();
  return controller;
}

void IMStylus::updateUiPressure() {
  if (_state == IMStylusStateSonarPen && _sonarPen) {
    setPressure(float(_sonarPen->pressure()));
    setScope("status", NSAny(sonarPenStatus(_sonarPen->state())));
  }
  digest();
  if (_deck) scheduleUiPressure();
}

void IMStylus::scheduleUiPressure() {
  // A fifth of a second, so about five refreshes each second. The deck is checked again when the
  // block runs, as the panel may have closed in between.
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, NSEC_PER_SEC / 5), dispatch_get_main_queue(),
                 [weak = weak_from_this()] {
                   auto self = weak.lock();
                   if (self && self->_deck) self->updateUiPressure();
                 });
}

void IMStylus::handleButtonPress(int index) {
  // Without this check, an index such as 2 would count as the second button in the choices below.
  if (index != 0 && index != 1) return;
  const std::string mode = _uiScope["buttonMode"].string();
  auto center = NSNotificationCenter::defaultCenter();
  if (mode == "undo") {
    center->postNotificationName(index == 0 ? IMAppActionUndoNotification : IMAppActionRedoNotification);
  } else if (mode == "size") {
    center->postNotificationName(index == 0 ? IMStylusSizeIncrease : IMStylusSizeDecrease);
  } else if (mode == "alpha") {
    center->postNotificationName(index == 0 ? IMStylusOpacityIncrease : IMStylusOpacityDecrease);
  } else if (mode == "toggle_touch") {
    // Either button flips the flag, and the scope is updated before digest so that an open panel
    // shows the new value.
    _ignoreTouches = !_ignoreTouches;
    setScope("ignoreTouches", NSAny(_ignoreTouches));
    digest();
    center->postNotificationName(IMAppDesktopNotification,
                                 NSAny::dictionary({{"message", _ignoreTouches ? "Ignore touches" : "Allow touches"}}));
  }
}
