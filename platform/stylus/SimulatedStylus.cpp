#include "platform/stylus/SimulatedStylus.h"

#include <algorithm>

namespace {

struct Registry {
  std::mutex mutex;
  std::vector<std::shared_ptr<SimulatedStylus>> on;
  std::vector<std::pair<StylusFamily, std::weak_ptr<SimulatedStylusListener>>> listeners;
};

Registry& registry() {
  static Registry* r = new Registry();  // used by kit threads until the process ends
  return *r;
}

std::vector<std::shared_ptr<SimulatedStylusListener>> listenersOf(StylusFamily family) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  std::erase_if(r.listeners, [](const auto& l) { return l.second.expired(); });
  std::vector<std::shared_ptr<SimulatedStylusListener>> out;
  for (const auto& [f, weak] : r.listeners)
    if (f == family)
      if (auto l = weak.lock()) out.push_back(std::move(l));
  return out;
}

}  // namespace

std::shared_ptr<SimulatedStylus> SimulatedStylus::make(StylusFamily family, std::string name, float maximumPressure) {
  return std::shared_ptr<SimulatedStylus>(new SimulatedStylus(family, std::move(name), std::max(maximumPressure, 1e-6f)));
}

template <class F>
void SimulatedStylus::tell(F&& f) {
  auto self = shared_from_this();
  for (const auto& l : listenersOf(family_)) f(*l, self);
}

void SimulatedStylus::switchOn() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (on_) return;
    on_ = true;
  }
  {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.on.push_back(shared_from_this());
  }
  tell([](SimulatedStylusListener& l, const auto& s) { l.stylusSwitchedOn(s); });
}

void SimulatedStylus::switchOff() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!on_) return;
    on_ = false;
    pressure_ = 0;
  }
  {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    std::erase_if(r.on, [this](const auto& s) { return s.get() == this; });
  }
  tell([](SimulatedStylusListener& l, const auto& s) { l.stylusSwitchedOff(s); });
}

bool SimulatedStylus::isOn() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return on_;
}

void SimulatedStylus::setPressure(float pressure) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    pressure_ = std::clamp(pressure, 0.0f, maximumPressure_);
    pressure = pressure_;
  }
  tell([pressure](SimulatedStylusListener& l, const auto& s) { l.stylusPressureChanged(s, pressure); });
}

float SimulatedStylus::pressure() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pressure_;
}

void SimulatedStylus::setButton(int index, bool down) {
  tell([index, down](SimulatedStylusListener& l, const auto& s) { l.stylusButtonChanged(s, index, down); });
}

void SimulatedStylus::setBattery(float level) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    battery_ = std::clamp(level, 0.0f, 100.0f);
    level = battery_;
  }
  tell([level](SimulatedStylusListener& l, const auto& s) { l.stylusBatteryChanged(s, level); });
}

float SimulatedStylus::battery() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return battery_;
}

std::vector<std::shared_ptr<SimulatedStylus>> SimulatedStylus::switchedOn(StylusFamily family) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  std::vector<std::shared_ptr<SimulatedStylus>> out;
  for (const auto& s : r.on)
    if (s->family() == family) out.push_back(s);
  return out;
}

void SimulatedStylus::listen(StylusFamily family, const std::shared_ptr<SimulatedStylusListener>& listener) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.listeners.emplace_back(family, listener);
}
