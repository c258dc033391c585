// The adapter's core: creation and the panel scope, the state, the
// pressure and its curve, and the hop that brings kit callbacks to the
// main thread.
#include "app/IMStylus.h"

#include <cmath>
#include <string>

#include "panels/IMDeck.h"
#include "panels/IMDeckController.h"
#include "platform/base/im_thread.h"
#include "platform/dispatch/dispatch.h"
#include "platform/foundation/im_device.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UIImage.h"
#include "canvas/SketchView.h"
#include "util/device.h"

namespace {

// Never destroyed: kits and notifications may reach it until the process ends.
std::shared_ptr<IMStylus>& instance() {
  static auto* stylus = new std::shared_ptr<IMStylus>();
  return *stylus;
}

// A stored string default, or `fallback` when it is unset or not a string.
NSAny storedString(const char* key, const char* fallback) {
  const NSAny v = NSUserDefaults::standardUserDefaults()->objectForKey(key);
  return v.isString() ? v : NSAny(fallback);
}

// Whether this device takes the second pencil generation, looked up again
// only when the device profile changes (a device missing from the table is
// otherwise searched for at every sample).
bool secondPencilGeneration() {
  static uint64_t generation = ~0ull;
  static bool second = false;
  const uint64_t now = im_device_profile_generation();
  if (now != generation) {
    generation = now;
    second = device_supports_pencil2();
  }
  return second;
}

}  // namespace

std::shared_ptr<IMStylus> IMStylus::shared() {
  std::shared_ptr<IMStylus>& s = instance();
  if (!s) {
    s.reset(new IMStylus());
    s->init();
  }
  return s;
}

std::shared_ptr<IMStylus> IMStylus::sharedNoCreate() { return instance(); }

void IMStylus::connectBrushes() {
  pen_stylus_set(shared());
  sketch_stylus_set(shared());
}

IMStylus::~IMStylus() {
  for (const auto& token : _observers) NSNotificationCenter::defaultCenter()->removeObserver(token);
}

void IMStylus::init() {
  auto defaults = NSUserDefaults::standardUserDefaults();
  const NSAny sensitivity = defaults->objectForKey("stylus-sensitivity-2");
  _ignoreTouches = defaults->boolForKey("stylus-ignore-touches");
  _uiScope = NSAny::dictionary({
      {"battery", NSAny(100.0f)},
      {"buttonMode", storedString("stylus-button-mode", "undo")},
      {"handedness", storedString("stylus-hand", "right")},
      {"palmReject", NSAny(false)},
      {"pressure", NSAny(0.0f)},
      {"sensitivity", NSAny(sensitivity.isNumber() ? sensitivity.floatValue() : 100.0f)},
      {"status", NSAny("Not Connected")},
      {"stylus", NSAny::null()},
      {"ignoreTouches", NSAny(ignoreTouches())},
  });
  // The Jot kit posts on its own thread: each observer moves to the main
  // one, the connection status taken as it was posted.
  std::weak_ptr<IMStylus> weak = weak_from_this();
  auto center = NSNotificationCenter::defaultCenter();
  _observers.push_back(center->addObserverForName(
      JotStylusConnectionChangedNotification, NSAny(), [weak](const NSNotification& note) {
        const int64_t status = note.object().isNumber() ? note.object().integerValue() : -1;
        if (auto self = weak.lock())
          self->onMain([status](IMStylus& s) {
            s.jotConnectionChange(status >= 0 ? status : int64_t(JotKit::shared()->connectionStatus()));
          });
      }));
  auto observeButton = [&](const char* name, int index) {
    _observers.push_back(center->addObserverForName(name, NSAny(), [weak, index](const NSNotification&) {
      if (auto self = weak.lock()) self->onMain([index](IMStylus& s) { s.handleButtonPress(index); });
    }));
  };
  observeButton(JotStylusButton1DownNotification, 0);
  observeButton(JotStylusButton2DownNotification, 1);
}

void IMStylus::onMain(std::function<void(IMStylus&)> work) {
  if (im_is_main_thread()) {
    work(*this);
    return;
  }
  dispatch_async(dispatch_get_main_queue(), [weak = weak_from_this(), work = std::move(work)] {
    if (auto self = weak.lock()) work(*self);
  });
}

void IMStylus::toast(const std::string& message) {
  NSNotificationCenter::defaultCenter()->postNotificationName(IMAppDesktopNotification, NSAny(message));
}

void IMStylus::setState(int64_t state) {
  if (state == _state) return;
  _state = state;
  if (auto button = _barButton.lock())
    button->setImage(UIImage::imageNamed(state ? "icons_menu_stylus_c.png" : "icons_menu_stylus.png"));
  setScope("status", NSAny(state ? "Connected" : "Not Connected"));
  digest();
  NSNotificationCenter::defaultCenter()->postNotificationName(state ? IMPressureEnabledNotification
                                                                    : IMPressureDisabledNotification);
}

void IMStylus::digest() {
  if (_deck && _deck->isViewLoaded()) _deck->deck()->digest();
}

float IMStylus::sensitivity() const { return _uiScope["sensitivity"].floatValue(); }

float IMStylus::applyPressureSensitivityCurveToForce(float force) {
  const float s = sensitivity() / 100.0f;
  const float e = s < 1 ? 4 - 3 * s : 1 / (1 + 3 * (s - 1));
  return std::pow(force, e);
}

void IMStylus::setPressure(float pressure) {
  _rawPressure = pressure;
  if (secondPencilGeneration()) pressure *= 1.5f;
  const float curved = applyPressureSensitivityCurveToForce(pressure);
  if (curved == _pressure) return;
  _pressure = curved;
  setScope("pressure", NSAny(curved));
  digest();
}
