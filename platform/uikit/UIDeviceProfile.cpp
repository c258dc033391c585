#include "platform/uikit/UIDeviceProfile.h"

#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIScreen.h"

namespace {
UIDeviceProfile& storage() {
  static UIDeviceProfile profile = UIDeviceProfile::padPro();
  return profile;
}
}  // namespace

UIDeviceProfile UIDeviceProfile::padPro() { return UIDeviceProfile{}; }

UIDeviceProfile UIDeviceProfile::padMini() {
  UIDeviceProfile p;
  p.modelName = "Pad mini";
  p.screenSize = {768, 1024};
  p.safeAreaInsets = {20, 0, 0, 0};
  p.memoryMB = 2048;
  p.cpuCount = 2;
  p.maxTextureSize = 8192;
  p.systemVersion = "12.4";
  return p;
}

UIDeviceProfile UIDeviceProfile::phone() {
  UIDeviceProfile p;
  p.modelName = "Phone";
  p.model = "iPhone";
  p.idiom = UIUserInterfaceIdiomPhone;
  p.screenSize = {375, 812};
  p.scale = 3;
  p.safeAreaInsets = {44, 0, 34, 0};
  p.memoryMB = 3072;
  p.cpuCount = 6;
  p.maxTextureSize = 16384;
  p.maximumTouchForce = 6.666666666666667;
  return p;
}

const UIDeviceProfile& UIDeviceProfile::current() { return storage(); }

void UIDeviceProfile::setCurrent(const UIDeviceProfile& profile) {
  storage() = profile;
  UIScreen::resetMainScreen();
  UIDevice::resetCurrentDevice();
}
