#include "app/IMStylus.h"

#include <string>

#include "platform/foundation/ns_user_defaults.h"
#include "util/device.h"

namespace {

std::shared_ptr<IMStylus>& instance() {
  static std::shared_ptr<IMStylus> stylus;
  return stylus;
}

// The enabled-type bit of a stored family name; 0 for none.
uint64_t family_bit(const std::string& name) {
  static const struct {
    const char* name;
    uint64_t bit;
  } kFamilies[] = {{"jaja", 4}, {"pogo", 8}, {"jot", 16}, {"sonarpen", 64}, {"wacom", 32}};
  for (const auto& f : kFamilies)
    if (name == f.name) return f.bit;
  return 0;
}

}  // namespace

std::shared_ptr<IMStylus> IMStylus::shared() {
  std::shared_ptr<IMStylus>& s = instance();
  if (!s) s.reset(new IMStylus());
  return s;
}

std::shared_ptr<IMStylus> IMStylus::sharedNoCreate() { return instance(); }

void IMStylus::connectBrushes() { pen_stylus_set(shared()); }

void IMStylus::setState(int64_t state) {
  if (state == _state) return;
  _state = state;
}

void IMStylus::defaultsChanged() {
  auto defaults = NSUserDefaults::standardUserDefaults();
  _useForceTouch = defaults->boolForKey("use_force_touch");
  const NSAny stored = defaults->stringForKey("stylus");
  const uint64_t family = family_bit(stored.isString() ? stored.string() : std::string());
  _stylusAvailable = family != 0 || device_supports_pencil();
  _enabledTypes = family;
}

void IMStylus::activatePencilStylus() {
  if (_state == IMStylusStatePencil) return;
  setState(IMStylusStatePencil);
  _enabledTypes |= 2;
  _stylusAvailable = true;
}
