/*
 * Reports pens to the delegate, which chooses the ones to connect, and then passes on the pressure
 * and buttons of connected pens. Events become tasks on the kit's thread, so they are handled in
 * turn. The connected pens and the LED state are shared with callers under mutex_.
 */
#include "platform/stylus/PogoKit.h"

#include <algorithm>

std::shared_ptr<PogoKit> PogoKit::make(std::weak_ptr<PogoDelegate> delegate) {
  std::shared_ptr<PogoKit> kit(new PogoKit(std::move(delegate)));
  SimulatedStylus::listen(StylusFamily::Pogo, kit);
  // Pens switched on before the kit began listening go through the same discovery path as later
  // ones.
  for (const auto& s : SimulatedStylus::switchedOn(StylusFamily::Pogo)) kit->stylusSwitchedOn(s);
  return kit;
}

bool PogoKit::connected(const std::shared_ptr<SimulatedStylus>& stylus) const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Compares the stylus, not the pen, because each discovery wraps it in a new PogoPen. Takes
  // mutex_, so the caller must not hold it.
  return std::any_of(pens_.begin(), pens_.end(), [&](const auto& p) { return p->stylus() == stylus; });
}

void PogoKit::connectPogoPen(const std::shared_ptr<PogoPen>& pen) {
  thread_.post([this, pen] {
    // The pen may have gone off since its discovery, and a second request for a connected stylus
    // adds no entry and makes no callback.
    if (!pen || !pen->stylus()->isOn() || connected(pen->stylus())) return;
    {
      // Released before the delegate is called, since a delegate that sets the LED from the
      // callback locks the same mutex.
      std::lock_guard<std::mutex> lock(mutex_);
      pens_.push_back(pen);
    }
    if (auto d = delegate_.lock()) d->pogoPenDidConnect(pen);
  });
}

void PogoKit::setLEDColor(const std::shared_ptr<UIColor>& color, double seconds) {
  std::lock_guard<std::mutex> lock(mutex_);
  // With no pen connected the request is dropped and the previous colour and duration remain.
  if (pens_.empty()) return;
  led_ = color;
  ledSeconds_ = seconds;
}

std::shared_ptr<UIColor> PogoKit::ledColor() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return led_;
}

double PogoKit::ledSeconds() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return ledSeconds_;
}

void PogoKit::stylusSwitchedOn(const std::shared_ptr<SimulatedStylus>& stylus) {
  thread_.post([this, stylus] {
    if (auto d = delegate_.lock()) d->pogoDidDiscoverNewPen(std::make_shared<PogoPen>(stylus));
  });
}

void PogoKit::stylusSwitchedOff(const std::shared_ptr<SimulatedStylus>& stylus) {
  thread_.post([this, stylus] {
    std::shared_ptr<PogoPen> gone;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto it = std::find_if(pens_.begin(), pens_.end(), [&](const auto& p) { return p->stylus() == stylus; });
      // A pen that was discovered but never connected leaves without a callback.
      if (it == pens_.end()) return;
      // Holds the pen past its removal from the list, so the delegate still receives it.
      gone = *it;
      pens_.erase(it);
    }
    if (auto d = delegate_.lock()) d->pogoPenDidDisconnect(gone);
  });
}

void PogoKit::stylusPressureChanged(const std::shared_ptr<SimulatedStylus>& stylus, float pressure) {
  thread_.post([this, stylus, pressure] {
    if (!connected(stylus)) return;
    if (auto d = delegate_.lock()) d->pogoPressureChanged(PogoPressure(pressure / stylus->maximumPressure()));
  });
}

void PogoKit::stylusButtonChanged(const std::shared_ptr<SimulatedStylus>& stylus, int index, bool down) {
  thread_.post([this, stylus, index, down] {
    if (!connected(stylus)) return;
    auto d = delegate_.lock();
    if (!d) return;
    if (down)
      d->pogoButtonDown(PogoButton(index));
    else
      d->pogoButtonUp(PogoButton(index));
  });
}
