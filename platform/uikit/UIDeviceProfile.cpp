#include "platform/uikit/UIDeviceProfile.h"

#include <optional>

#include "platform/foundation/im_device.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIScreen.h"

namespace {
struct ProfileState {
  std::optional<UIDeviceProfile> chosen;
  UIDeviceProfile derived;
};
ProfileState& state() {
  static ProfileState s;
  return s;
}

// The toolkit's profile for a process profile: the idiom's defaults with
// the process's model, screen, memory and processors.
UIDeviceProfile fromProcess(const ImDeviceProfile& d) {
  UIDeviceProfile p = d.idiom == ImDeviceIdiom::Phone ? UIDeviceProfile::phone() : UIDeviceProfile::padPro();
  p.modelName = d.model;
  p.model = d.model.rfind("iPhone", 0) == 0 ? "iPhone" : d.model.rfind("iPod", 0) == 0 ? "iPod touch" : p.model;
  p.idiom = static_cast<UIUserInterfaceIdiom>(static_cast<int>(d.idiom));
  p.screenSize = {d.screenWidth, d.screenHeight};
  p.scale = d.screenScale;
  if (d.physicalMemory) p.memoryMB = static_cast<int>(d.physicalMemory >> 20);
  if (d.processorCount) p.cpuCount = d.processorCount;
  return p;
}

ImDeviceProfile toProcess(const UIDeviceProfile& p) {
  ImDeviceProfile d = im_device_profile();
  d.idiom = static_cast<ImDeviceIdiom>(static_cast<int>(p.idiom));
  d.model = p.modelName;
  d.screenWidth = p.screenSize.width;
  d.screenHeight = p.screenSize.height;
  d.screenScale = p.scale;
  d.physicalMemory = static_cast<uint64_t>(p.memoryMB) << 20;
  d.processorCount = p.cpuCount;
  return d;
}
}  // namespace

UIDeviceProfile UIDeviceProfile::padPro() { return UIDeviceProfile{}; }

UIDeviceProfile UIDeviceProfile::padMini() {
  UIDeviceProfile p;
  p.modelName = "iPad4,4";
  p.screenSize = {768, 1024};
  p.safeAreaInsets = {20, 0, 0, 0};
  p.memoryMB = 1024;
  p.cpuCount = 2;
  p.maxTextureSize = 8192;
  p.systemVersion = "12.4";
  return p;
}

UIDeviceProfile UIDeviceProfile::phone() {
  UIDeviceProfile p;
  p.modelName = "iPhone12,1";
  p.model = "iPhone";
  p.idiom = UIUserInterfaceIdiomPhone;
  p.screenSize = {414, 896};
  p.scale = 2;
  p.safeAreaInsets = {44, 0, 34, 0};
  p.memoryMB = 4096;
  p.cpuCount = 6;
  p.maxTextureSize = 16384;
  p.maximumTouchForce = 6.666666666666667;
  return p;
}

const UIDeviceProfile& UIDeviceProfile::current() {
  auto& s = state();
  if (s.chosen) return *s.chosen;
  s.derived = fromProcess(im_device_profile());
  return s.derived;
}

void UIDeviceProfile::setCurrent(const UIDeviceProfile& profile) {
  state().chosen = profile;
  im_device_set_profile(toProcess(profile));
  UIScreen::resetMainScreen();
  UIDevice::resetCurrentDevice();
}

void UIDeviceProfile::reset() {
  state().chosen.reset();
  im_device_reset_profile();
  UIScreen::resetMainScreen();
  UIDevice::resetCurrentDevice();
}
