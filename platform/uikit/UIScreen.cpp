#include "platform/uikit/UIScreen.h"

#include <algorithm>
#include <map>

#include "platform/foundation/im_device.h"
#include "platform/foundation/ns_notification_center.h"

namespace {
struct Screens {
  std::shared_ptr<UIScreen> main;
  uint64_t mainGeneration = 0;  // of the device profile the main screen was built from
  std::vector<std::shared_ptr<UIScreen>> external;
  std::map<int, UIScreen::Observer> observers;
  int nextToken = 1;
};
Screens& screenState() {
  static Screens s;
  return s;
}
}  // namespace

UIScreen::UIScreen(CGSize pointSize, CGFloat scale)
    : bounds_(CGRectMake(0, 0, pointSize.width, pointSize.height)), scale_(scale) {
  current_ = std::make_shared<UIScreenMode>(CGSizeMake(pointSize.width * scale, pointSize.height * scale));
  modes_.push_back(current_);
}

std::shared_ptr<UIScreen> UIScreen::mainScreen() {
  auto& s = screenState();
  const uint64_t generation = im_device_profile_generation();
  if (!s.main || s.mainGeneration != generation) {
    const ImDeviceProfile p = im_device_profile();
    s.main = std::make_shared<UIScreen>(CGSizeMake(p.screenWidth, p.screenHeight), p.screenScale);
    s.main->isMain_ = true;
    s.main->safeArea_ = UIEdgeInsetsMake(p.safeArea.top, p.safeArea.left, p.safeArea.bottom, p.safeArea.right);
    s.mainGeneration = generation;
  }
  return s.main;
}

std::vector<std::shared_ptr<UIScreen>> UIScreen::screens() {
  std::vector<std::shared_ptr<UIScreen>> out{mainScreen()};
  auto& ext = screenState().external;
  out.insert(out.end(), ext.begin(), ext.end());
  return out;
}

CGRect UIScreen::nativeBounds() const {
  return CGRectMake(0, 0, bounds_.size.width * scale_, bounds_.size.height * scale_);
}

CGRect UIScreen::applicationFrame() const {
  if (!isMain_) return bounds_;
  return CGRectMake(0, 20, bounds_.size.width, bounds_.size.height - 20);
}

void UIScreen::setCurrentMode(const std::shared_ptr<UIScreenMode>& mode) {
  if (!mode || mode == current_) return;
  if (std::find(modes_.begin(), modes_.end(), mode) == modes_.end()) modes_.push_back(mode);
  current_ = mode;
  bounds_.size = CGSizeMake(mode->size().width / scale_, mode->size().height / scale_);
  post(UIScreenModeDidChangeNotification, shared_from_this());
}

void UIScreen::connectScreen(const std::shared_ptr<UIScreen>& screen) {
  auto& ext = screenState().external;
  if (!screen || std::find(ext.begin(), ext.end(), screen) != ext.end()) return;
  ext.push_back(screen);
  post(UIScreenDidConnectNotification, screen);
}

void UIScreen::disconnectScreen(const std::shared_ptr<UIScreen>& screen) {
  auto& ext = screenState().external;
  auto it = std::find(ext.begin(), ext.end(), screen);
  if (it == ext.end()) return;
  ext.erase(it);
  post(UIScreenDidDisconnectNotification, screen);
}

void UIScreen::resetMainScreen() { screenState().main.reset(); }

int UIScreen::addObserver(Observer observer) {
  auto& s = screenState();
  s.observers[s.nextToken] = std::move(observer);
  return s.nextToken++;
}

void UIScreen::removeObserver(int token) { screenState().observers.erase(token); }

void UIScreen::post(const char* name, const std::shared_ptr<UIScreen>& screen) {
  auto observers = screenState().observers;
  for (auto& [token, fn] : observers) fn(name, screen);
  NSNotificationCenter::defaultCenter()->postNotificationName(name, NSAny::object(screen));
}
