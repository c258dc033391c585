#pragma once
// The Pogo family's kit: a manager, made with its delegate, that finds
// pens in range (the delegate connects them), and reports connection,
// buttons and tip pressure to the delegate on the kit's thread; it also
// lights the connected pen's LED. Backed by the simulated Pogo pens.
//
//   auto pogo = PogoKit::make(delegate);
//   pogo->setEnablePenInputOverNetworkIfIncompatiblePad(true);
//   // delegate: pogoDidDiscoverNewPen(pen) { pogo->connectPogoPen(pen); }
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/stylus/SimulatedStylus.h"
#include "platform/stylus/StylusKitThread.h"

class UIColor;

class PogoPen {
 public:
  explicit PogoPen(std::shared_ptr<SimulatedStylus> stylus) : stylus_(std::move(stylus)) {}
  const std::string& peripheralProductName() const { return stylus_->name(); }
  const std::shared_ptr<SimulatedStylus>& stylus() const { return stylus_; }

 private:
  std::shared_ptr<SimulatedStylus> stylus_;
};

class PogoButton {
 public:
  explicit PogoButton(int index) : index_(index) {}
  int index() const { return index_; }

 private:
  int index_;
};

// What a pressure change reports: the pen's pressure, 0..1.
class PogoPressure {
 public:
  explicit PogoPressure(float pressure) : pressure_(pressure) {}
  float pressure() const { return pressure_; }

 private:
  float pressure_;
};

class PogoDelegate {
 public:
  virtual ~PogoDelegate() = default;
  virtual void pogoDidDiscoverNewPen(const std::shared_ptr<PogoPen>& pen) = 0;
  virtual void pogoPenDidConnect(const std::shared_ptr<PogoPen>& pen) = 0;
  virtual void pogoPenDidDisconnect(const std::shared_ptr<PogoPen>& pen) = 0;
  virtual void pogoButtonDown(const PogoButton& button) = 0;
  virtual void pogoButtonUp(const PogoButton& button) = 0;
  virtual void pogoPressureChanged(const PogoPressure& pressure) = 0;
  virtual void pogoTouchTypeChanged(const std::shared_ptr<PogoPen>& pen) = 0;
};

class PogoKit : public SimulatedStylusListener, public std::enable_shared_from_this<PogoKit> {
 public:
  // Scans at once: every pen in range is reported as discovered.
  static std::shared_ptr<PogoKit> make(std::weak_ptr<PogoDelegate> delegate);

  void setEnablePenInputOverNetworkIfIncompatiblePad(bool on) { overNetwork_ = on; }
  bool penInputOverNetworkIfIncompatiblePad() const { return overNetwork_; }
  void connectPogoPen(const std::shared_ptr<PogoPen>& pen);
  // Lights the connected pen's LED in the colour for `seconds`.
  void setLEDColor(const std::shared_ptr<UIColor>& color, double seconds);
  std::shared_ptr<UIColor> ledColor() const;
  double ledSeconds() const;

  void waitIdle() { thread_.waitIdle(); }

  void stylusSwitchedOn(const std::shared_ptr<SimulatedStylus>& stylus) override;
  void stylusSwitchedOff(const std::shared_ptr<SimulatedStylus>& stylus) override;
  void stylusPressureChanged(const std::shared_ptr<SimulatedStylus>& stylus, float pressure) override;
  void stylusButtonChanged(const std::shared_ptr<SimulatedStylus>& stylus, int index, bool down) override;

 private:
  explicit PogoKit(std::weak_ptr<PogoDelegate> delegate) : delegate_(std::move(delegate)) {}
  bool connected(const std::shared_ptr<SimulatedStylus>& stylus) const;

  std::weak_ptr<PogoDelegate> delegate_;
  std::atomic<bool> overNetwork_{false};
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<PogoPen>> pens_;  // connected
  std::shared_ptr<UIColor> led_;
  double ledSeconds_ = 0;
  StylusKitThread thread_{"pogo"};
};
