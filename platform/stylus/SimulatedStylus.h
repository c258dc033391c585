#pragma once
// The styluses the kits find here: no radio or audio jack reaches real
// hardware, so each family's kit listens to simulated styluses of its
// family. A stylus is switched on (in range, or plugged in) and off, has a
// tip pressure in its own units, buttons and a battery; each change is told
// to the listening kits of its family, which deliver their callbacks on
// their own threads. Any thread may act on a stylus.
//
//   auto pen = SimulatedStylus::make(StylusFamily::Pogo, "Pogo Connect");
//   pen->switchOn();          // a discovering kit finds and connects it
//   pen->setButton(0, true);
//   pen->switchOff();         // the kit reports it disconnected
#include <memory>
#include <mutex>
#include <string>
#include <vector>

enum class StylusFamily { Jot, Pogo, Wacom, Jaja, SonarPen };

class SimulatedStylus;

// What a kit hears of the styluses of its family, on the thread that acted
// on the stylus (kits move every callback onto their own thread).
class SimulatedStylusListener {
 public:
  virtual ~SimulatedStylusListener() = default;
  virtual void stylusSwitchedOn(const std::shared_ptr<SimulatedStylus>&) {}
  virtual void stylusSwitchedOff(const std::shared_ptr<SimulatedStylus>&) {}
  virtual void stylusPressureChanged(const std::shared_ptr<SimulatedStylus>&, float) {}
  virtual void stylusButtonChanged(const std::shared_ptr<SimulatedStylus>&, int, bool) {}
  virtual void stylusBatteryChanged(const std::shared_ptr<SimulatedStylus>&, float) {}
};

class SimulatedStylus : public std::enable_shared_from_this<SimulatedStylus> {
 public:
  static std::shared_ptr<SimulatedStylus> make(StylusFamily family, std::string name, float maximumPressure = 1);

  StylusFamily family() const { return family_; }
  const std::string& name() const { return name_; }
  float maximumPressure() const { return maximumPressure_; }

  void switchOn();
  void switchOff();
  bool isOn() const;
  // Tip pressure in the stylus's units, 0..maximumPressure (clamped).
  void setPressure(float pressure);
  float pressure() const;
  // Button `index` (0 first) goes down or up.
  void setButton(int index, bool down);
  // Battery level, percent.
  void setBattery(float level);
  float battery() const;

  // The styluses of the family that are switched on, oldest first.
  static std::vector<std::shared_ptr<SimulatedStylus>> switchedOn(StylusFamily family);
  // The listener hears every later change of the family's styluses until
  // it is destroyed.
  static void listen(StylusFamily family, const std::shared_ptr<SimulatedStylusListener>& listener);

 private:
  SimulatedStylus(StylusFamily family, std::string name, float maximumPressure)
      : family_(family), name_(std::move(name)), maximumPressure_(maximumPressure) {}
  template <class F>
  void tell(F&& f);

  const StylusFamily family_;
  const std::string name_;
  const float maximumPressure_;
  mutable std::mutex mutex_;
  bool on_ = false;
  float pressure_ = 0, battery_ = 100;
};
