#pragma once
// The device: idiom, model, system version and orientation, read from the
// process's device profile (platform/foundation/im_device.h); a new device
// object replaces this one when the profile changes.
#include <functional>
#include <memory>
#include <string>

#include "platform/uikit/UIGeometry.h"

inline constexpr const char* UIDeviceOrientationDidChangeNotification = "UIDeviceOrientationDidChangeNotification";

class UIDevice : public std::enable_shared_from_this<UIDevice> {
 public:
  static std::shared_ptr<UIDevice> currentDevice();
  static void resetCurrentDevice();

  UIUserInterfaceIdiom userInterfaceIdiom() const { return idiom_; }
  const std::string& systemVersion() const { return systemVersion_; }
  // The system the device profile stands for: "iOS".
  std::string systemName() const { return "iOS"; }
  // The system version read as a number ("12.4" → 12.4).
  double systemVersionValue() const;
  const std::string& model() const { return model_; }
  const std::string& name() const { return name_; }
  UIDeviceOrientation orientation() const { return orientation_; }
  // Test hook: turns the device, and the interface with it where the key
  // window's top controller supports the orientation (UIViewController::
  // attemptRotationToDeviceOrientation); while notifications are generated the
  // observer and the notification centre hear of it.
  void setOrientation(UIDeviceOrientation o);
  void beginGeneratingDeviceOrientationNotifications() { ++generating_; }
  void endGeneratingDeviceOrientationNotifications() {
    if (generating_ > 0) --generating_;
  }
  bool isGeneratingDeviceOrientationNotifications() const { return generating_ > 0; }
  using Observer = std::function<void(UIDeviceOrientation)>;
  void setOrientationObserver(Observer o) { observer_ = std::move(o); }

 private:
  UIUserInterfaceIdiom idiom_ = UIUserInterfaceIdiomPad;
  std::string systemVersion_, model_, name_;
  UIDeviceOrientation orientation_ = UIDeviceOrientationPortrait;
  int generating_ = 0;
  Observer observer_;
};
