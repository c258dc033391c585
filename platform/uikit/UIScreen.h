#pragma once
// Screens: the main screen (built from the process's device profile,
// platform/foundation/im_device.h, and rebuilt when it changes) and
// external displays that tests connect and disconnect. Connecting,
// disconnecting and changing a mode post the screen notifications on the
// default notification centre with the screen as the object (and tell the
// observers added here).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/UIGeometry.h"

class UIScreenMode {
 public:
  UIScreenMode(CGSize size, CGFloat pixelAspectRatio = 1) : size_(size), ratio_(pixelAspectRatio) {}
  // Pixels.
  CGSize size() const { return size_; }
  CGFloat pixelAspectRatio() const { return ratio_; }

 private:
  CGSize size_;
  CGFloat ratio_;
};

inline constexpr const char* UIScreenDidConnectNotification = "UIScreenDidConnectNotification";
inline constexpr const char* UIScreenDidDisconnectNotification = "UIScreenDidDisconnectNotification";
inline constexpr const char* UIScreenModeDidChangeNotification = "UIScreenModeDidChangeNotification";

class UIScreen : public std::enable_shared_from_this<UIScreen> {
 public:
  // A screen of `pointSize` at `scale` with one mode of the pixel size.
  UIScreen(CGSize pointSize, CGFloat scale);
  static std::shared_ptr<UIScreen> mainScreen();
  // The main screen first, then connected external screens.
  static std::vector<std::shared_ptr<UIScreen>> screens();

  CGRect bounds() const { return bounds_; }
  CGRect nativeBounds() const;
  CGFloat scale() const { return scale_; }
  CGFloat nativeScale() const { return scale_; }
  // The bounds less the status bar strip (20 points) on the main screen.
  CGRect applicationFrame() const;
  const std::vector<std::shared_ptr<UIScreenMode>>& availableModes() const { return modes_; }
  std::shared_ptr<UIScreenMode> currentMode() const { return current_; }
  // Switches modes: the bounds become the mode's size over the scale.
  void setCurrentMode(const std::shared_ptr<UIScreenMode>& mode);
  std::shared_ptr<UIScreenMode> preferredMode() const { return modes_.empty() ? nullptr : modes_.front(); }
  // The screen this one mirrors (the main screen for a mirroring display).
  std::shared_ptr<UIScreen> mirroredScreen() const { return mirrored_.lock(); }
  void setMirroredScreen(const std::shared_ptr<UIScreen>& s) { mirrored_ = s; }
  CGFloat brightness() const { return brightness_; }
  void setBrightness(CGFloat b) { brightness_ = b; }
  UIEdgeInsets safeAreaInsets() const { return safeArea_; }
  void setSafeAreaInsets(UIEdgeInsets i) { safeArea_ = i; }
  void addMode(const std::shared_ptr<UIScreenMode>& mode) { modes_.push_back(mode); }

  // --- Test hooks for external displays ---
  static void connectScreen(const std::shared_ptr<UIScreen>& screen);
  static void disconnectScreen(const std::shared_ptr<UIScreen>& screen);
  // Rebuilds the main screen from the current device profile.
  static void resetMainScreen();
  // Receives every screen notification (name, screen).
  using Observer = std::function<void(const std::string& name, const std::shared_ptr<UIScreen>& screen)>;
  static int addObserver(Observer observer);
  static void removeObserver(int token);

 private:
  static void post(const char* name, const std::shared_ptr<UIScreen>& screen);

  CGRect bounds_;
  CGFloat scale_;
  bool isMain_ = false;
  std::vector<std::shared_ptr<UIScreenMode>> modes_;
  std::shared_ptr<UIScreenMode> current_;
  std::weak_ptr<UIScreen> mirrored_;
  CGFloat brightness_ = 0.5;
  UIEdgeInsets safeArea_ = UIEdgeInsetsZero;
};
