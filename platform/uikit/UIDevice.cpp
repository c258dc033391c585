#include "platform/uikit/UIDevice.h"

#include <cstdlib>

#include "platform/foundation/ns_notification_center.h"
#include "platform/uikit/UIDeviceProfile.h"

namespace {
std::shared_ptr<UIDevice>& deviceSlot() {
  static std::shared_ptr<UIDevice> device;
  return device;
}
}  // namespace

std::shared_ptr<UIDevice> UIDevice::currentDevice() {
  auto& slot = deviceSlot();
  if (!slot) {
    const auto& p = UIDeviceProfile::current();
    slot = std::make_shared<UIDevice>();
    slot->idiom_ = p.idiom;
    slot->systemVersion_ = p.systemVersion;
    slot->model_ = p.model;
    slot->name_ = p.modelName;
  }
  return slot;
}

void UIDevice::resetCurrentDevice() { deviceSlot().reset(); }

double UIDevice::systemVersionValue() const { return std::strtod(systemVersion_.c_str(), nullptr); }

void UIDevice::setOrientation(UIDeviceOrientation o) {
  if (o == orientation_) return;
  orientation_ = o;
  if (generating_ == 0) return;
  if (observer_) observer_(o);
  NSNotificationCenter::defaultCenter()->postNotificationName(UIDeviceOrientationDidChangeNotification,
                                                              NSAny::object(shared_from_this()));
}
