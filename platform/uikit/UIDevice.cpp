#include "platform/uikit/UIDevice.h"

#include <cstdlib>

#include "platform/foundation/im_device.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/uikit/UIViewController.h"

namespace {
struct DeviceSlot {
  std::shared_ptr<UIDevice> device;
  uint64_t generation = 0;  // of the device profile it was built from
};
DeviceSlot& deviceSlot() {
  static DeviceSlot slot;
  return slot;
}
}  // namespace

std::shared_ptr<UIDevice> UIDevice::currentDevice() {
  auto& slot = deviceSlot();
  const uint64_t generation = im_device_profile_generation();
  if (!slot.device || slot.generation != generation) {
    const ImDeviceProfile p = im_device_profile();
    slot.device = std::make_shared<UIDevice>();
    slot.device->idiom_ = static_cast<UIUserInterfaceIdiom>(static_cast<int>(p.idiom));
    slot.device->systemVersion_ = p.systemVersion;
    slot.device->model_ = p.family;
    slot.device->name_ = p.model;
    slot.generation = generation;
  }
  return slot.device;
}

void UIDevice::resetCurrentDevice() { deviceSlot().device.reset(); }

double UIDevice::systemVersionValue() const { return std::strtod(systemVersion_.c_str(), nullptr); }

void UIDevice::setOrientation(UIDeviceOrientation o) {
  if (o == orientation_) return;
  orientation_ = o;
  UIViewController::attemptRotationToDeviceOrientation();
  if (generating_ == 0) return;
  if (observer_) observer_(o);
  NSNotificationCenter::defaultCenter()->postNotificationName(UIDeviceOrientationDidChangeNotification,
                                                              NSAny::object(shared_from_this()));
}
