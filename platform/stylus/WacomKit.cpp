#include "platform/stylus/WacomKit.h"

#include <algorithm>

#include "platform/uikit/UIEvent.h"

// ---- tracked touch ----

void WacomTrackedTouch::follow(const UITouch& sample, const std::shared_ptr<UITouch>& associated) {
  static_cast<UITouch&>(*this) = sample;
  associated_ = associated;
  location_ = sample.preciseLocationInView(associated->view());
}

void WacomTrackedTouch::refresh() {
  if (auto touch = associated_.lock()) follow(*touch, touch);
}

// ---- touch manager ----

void WacomTouchManager::addTouches(const UITouchSet& touches, const std::shared_ptr<UIView>&,
                                   const std::shared_ptr<UIEvent>&) {
  if (tracked_ || touches.empty() || !tipDown_ || !tipDown_()) return;
  tracked_ = std::make_shared<WacomTrackedTouch>();
  tracked_->follow(*touches.front(), touches.front());
}

void WacomTouchManager::moveTouches(const UITouchSet& touches, const std::shared_ptr<UIView>&,
                                    const std::shared_ptr<UIEvent>& event) {
  if (!tracked_) return;
  const auto associated = tracked_->associatedTouch();
  if (!associated || std::none_of(touches.begin(), touches.end(), [&](const auto& t) { return t == associated; }))
    return;
  tracked_->refresh();
  tracked_->coalesced_.clear();
  const UITouchSet samples = event ? event->coalescedTouchesForTouch(associated) : UITouchSet{associated};
  for (const auto& sample : samples) {
    auto frozen = std::make_shared<WacomTrackedTouch>();
    frozen->follow(*sample, associated);
    tracked_->coalesced_.push_back(std::move(frozen));
  }
}

void WacomTouchManager::removeTouches(const UITouchSet& touches, const std::shared_ptr<UIView>&,
                                      const std::shared_ptr<UIEvent>&) {
  if (!tracked_) return;
  const auto associated = tracked_->associatedTouch();
  if (!associated || std::any_of(touches.begin(), touches.end(), [&](const auto& t) { return t == associated; }))
    tracked_.reset();
}

// ---- kit ----

std::shared_ptr<WacomKit> WacomKit::shared() {
  static const std::shared_ptr<WacomKit> kit = [] {
    std::shared_ptr<WacomKit> k(new WacomKit());
    SimulatedStylus::listen(StylusFamily::Wacom, k);
    return k;
  }();
  return kit;
}

WacomKit::WacomKit() {
  touches_.tipDown_ = [this] {
    auto device = selectedDevice();
    return device && device->stylus()->pressure() > 0;
  };
}

void WacomKit::registerForNotifications(std::weak_ptr<WacomDelegate> delegate) {
  std::lock_guard<std::mutex> lock(mutex_);
  delegate_ = std::move(delegate);
}

std::shared_ptr<WacomDelegate> WacomKit::delegate() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return delegate_.lock();
}

std::shared_ptr<WacomDevice> WacomKit::selectedDevice() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return selected_;
}

bool WacomKit::isSelected(const std::shared_ptr<SimulatedStylus>& stylus) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return selected_ && selected_->stylus() == stylus;
}

void WacomKit::startDeviceDiscovery() {
  discovering_ = true;
  for (const auto& s : SimulatedStylus::switchedOn(StylusFamily::Wacom)) stylusSwitchedOn(s);
}

void WacomKit::selectDevice(const std::shared_ptr<WacomDevice>& device) {
  thread_.post([this, device] {
    if (!device || !device->stylus()->isOn() || isSelected(device->stylus())) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      selected_ = device;
    }
    if (auto d = delegate()) d->wacomDeviceConnected(device);
  });
}

void WacomKit::stylusSwitchedOn(const std::shared_ptr<SimulatedStylus>& stylus) {
  thread_.post([this, stylus] {
    if (!discovering_ || isSelected(stylus)) return;
    if (auto d = delegate()) d->wacomDeviceDiscovered(std::make_shared<WacomDevice>(stylus));
  });
}

void WacomKit::stylusSwitchedOff(const std::shared_ptr<SimulatedStylus>& stylus) {
  thread_.post([this, stylus] {
    std::shared_ptr<WacomDevice> gone;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!selected_ || selected_->stylus() != stylus) return;
      gone = std::move(selected_);
    }
    if (auto d = delegate()) d->wacomDeviceDisconnected(gone);
  });
}

void WacomKit::event(const std::shared_ptr<SimulatedStylus>& stylus, const WacomStylusEvent& e) {
  thread_.post([this, stylus, e] {
    if (!isSelected(stylus)) return;
    if (auto d = delegate()) d->wacomStylusEvent(e);
  });
}

void WacomKit::stylusPressureChanged(const std::shared_ptr<SimulatedStylus>& stylus, float pressure) {
  event(stylus, {WacomStylusEventPressure, pressure, 0});
}

void WacomKit::stylusButtonChanged(const std::shared_ptr<SimulatedStylus>& stylus, int index, bool down) {
  if (down) event(stylus, {WacomStylusEventButton, 1, index + 1});
}

void WacomKit::stylusBatteryChanged(const std::shared_ptr<SimulatedStylus>& stylus, float level) {
  event(stylus, {WacomStylusEventBattery, level, 0});
}
