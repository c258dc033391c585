/*
 * Keeps the size and opacity shared by the tools, announces their changes, and tracks which
 * settings object is current. Stylus notifications reach the handlers registered by
 * initNotifications, but only the current object reacts. The handlers queue a step on the main
 * queue, where the new value is computed, limited and passed to the setter, which posts the
 * change.
 */
#include "brushes/settings/BrushSettingsBase.h"

#include <algorithm>

#include "platform/dispatch/dispatch.h"
#include "platform/foundation/ns_notification_center.h"

namespace {

// A function-local static is built on first use, so it does not depend on the initialization order
// of other source files.
std::shared_ptr<BrushSettingsBase>& currentSettings() {
  static std::shared_ptr<BrushSettingsBase> current;
  return current;
}

}  // namespace

BrushSettingsBase::BrushSettingsBase() = default;

// The stylus observers are registered for this object as owner and go with it.
BrushSettingsBase::~BrushSettingsBase() = default;

std::shared_ptr<BrushSettingsBase> BrushSettingsBase::sharedInstance() { return currentSettings(); }

void BrushSettingsBase::setSharedInstance(std::shared_ptr<BrushSettingsBase> settings) {
  currentSettings() = std::move(settings);
}

void BrushSettingsBase::initNotifications() {
  auto center = NSNotificationCenter::defaultCenter();
  // The object must already be owned by a shared_ptr: shared_from_this below throws otherwise, so
  // this cannot be called from a constructor.
  std::weak_ptr<BrushSettingsBase> weak = weak_from_this();
  auto observe = [&](const char* name, void (BrushSettingsBase::*handler)()) {
    center->addObserver(shared_from_this(), name, NSAny(), [weak, handler](const NSNotification&) {
      // Only the current object answers: a panel may keep an older one alive.
      if (auto self = weak.lock(); self && self == sharedInstance()) (self.get()->*handler)();
    });
  };
  observe(IMStylusOpacityDecrease, &BrushSettingsBase::onStylusOpacityDecrease);
  observe(IMStylusOpacityIncrease, &BrushSettingsBase::onStylusOpacityIncrease);
  observe(IMStylusSizeDecrease, &BrushSettingsBase::onStylusSizeDecrease);
  observe(IMStylusSizeIncrease, &BrushSettingsBase::onStylusSizeIncrease);
}

void BrushSettingsBase::setOpacity(float opacity) {
  // An equal value posts nothing, which also stops an observer that writes the same value back
  // from looping.
  if (opacity == opacity_) return;
  opacity_ = opacity;
  NSNotificationCenter::defaultCenter()->postNotificationName(IMBrushOpacityChangedNotification, NSAny(opacity));
}

void BrushSettingsBase::setSize(float size) {
  if (size == size_) return;
  size_ = size;
  NSNotificationCenter::defaultCenter()->postNotificationName(IMBrushSizeChangedNotification, NSAny(size));
}

float BrushSettingsBase::sizeIncrementForSize(float, int) {
  // The step follows the current size, so up and down need not mirror each other: 34 goes up by 5
  // to 39, but 39 goes down by 10 to 29.
  if (size_ < 15) return 1;
  if (size_ < 35) return 5;
  return 10;
}

void BrushSettingsBase::stepOpacity(float delta) {
  std::weak_ptr<BrushSettingsBase> weak = weak_from_this();
  dispatch_async(dispatch_get_main_queue(), [weak, delta] {
    auto self = weak.lock();
    if (!self) return;
    float o = self->opacity() + delta;
    // Only the bound in the direction of travel is applied: 0.95 + 0.1 ends at 1, and 0.05 - 0.1
    // at 0.
    self->setOpacity(delta < 0 ? std::max(o, 0.0f) : std::min(o, 1.0f));
  });
}

void BrushSettingsBase::stepSize(int direction) {
  std::weak_ptr<BrushSettingsBase> weak = weak_from_this();
  dispatch_async(dispatch_get_main_queue(), [weak, direction] {
    auto self = weak.lock();
    if (!self) return;
    // Read when the block runs, so several queued steps build on one another. The call is virtual,
    // and a tool may supply its own increment.
    float step = self->sizeIncrementForSize(self->size(), direction);
    float next = self->size() + (direction < 0 ? -step : step);
    self->setSize(direction < 0 ? std::max(next, self->sizeMin()) : std::min(next, self->sizeMax()));
  });
}

void BrushSettingsBase::onStylusOpacityDecrease() { stepOpacity(-0.1f); }
void BrushSettingsBase::onStylusOpacityIncrease() { stepOpacity(0.1f); }
void BrushSettingsBase::onStylusSizeDecrease() { stepSize(-1); }
void BrushSettingsBase::onStylusSizeIncrease() { stepSize(1); }
