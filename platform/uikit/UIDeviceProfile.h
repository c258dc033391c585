#pragma once
// The device the toolkit pretends to run on: idiom, screen size in points
// (portrait), scale, safe-area insets, memory, processors, the largest
// texture side, model name and system version. It follows the process's
// device profile (platform/foundation/im_device.h) and adds what only the
// toolkit needs (safe area, system version, touch force); setting one here
// sets the process's profile too. The main screen and the device read it.
#include <string>

#include "platform/uikit/UIGeometry.h"

struct UIDeviceProfile {
  std::string modelName = "iPad13,8";  // the hardware model identifier
  std::string model = "iPad";          // the family name
  UIUserInterfaceIdiom idiom = UIUserInterfaceIdiomPad;
  CGSize screenSize{1024, 1366};
  CGFloat scale = 2;
  UIEdgeInsets safeAreaInsets{24, 0, 20, 0};
  int memoryMB = 4096;
  int cpuCount = 6;
  int maxTextureSize = 16384;
  std::string systemVersion = "13.0";
  // Largest force a touch can report (0 on screens without force sensing).
  CGFloat maximumTouchForce = 0;

  // A large tablet (the default), a small tablet and a phone.
  static UIDeviceProfile padPro();
  static UIDeviceProfile padMini();
  static UIDeviceProfile phone();

  static const UIDeviceProfile& current();
  // Installs `profile` (and the matching process profile) and rebuilds the
  // main screen and device from it.
  static void setCurrent(const UIDeviceProfile& profile);
  // Back to the process's device profile, with the toolkit's defaults for
  // its idiom.
  static void reset();
};
