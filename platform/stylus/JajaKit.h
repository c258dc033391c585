#pragma once
// The JaJa family's kit: a connection, made with its delegate, that
// listens to the audio jack once started. A plugged-in stylus restores the
// signal; its tip pressure is the signal value; unplugging loses the
// signal. Every callback comes on the kit's thread. Backed by the
// simulated JaJa styluses; starting fails while the simulated audio input
// is unavailable.
//
//   auto jaja = JajaKit::make(delegate);
//   if (!jaja->isStarted()) if (auto error = jaja->start()) log(error->localizedDescription());
#include <atomic>
#include <memory>
#include <mutex>

#include "platform/foundation/ns_error.h"
#include "platform/stylus/SimulatedStylus.h"
#include "platform/stylus/StylusKitThread.h"

class JajaDelegate {
 public:
  virtual ~JajaDelegate() = default;
  virtual void jajaSignalValueChanged(float value) = 0;
  virtual void jajaFirstButtonValueChanged(bool pressed) = 0;
  virtual void jajaSecondButtonValueChanged(bool pressed) = 0;
  virtual void jajaSignalLost() = 0;
  virtual void jajaSignalRestored() = 0;
  virtual void jajaControlError(const NSError& error) = 0;
};

class JajaKit : public SimulatedStylusListener, public std::enable_shared_from_this<JajaKit> {
 public:
  static std::shared_ptr<JajaKit> make(std::weak_ptr<JajaDelegate> delegate);
  // Whether the audio input can be opened (the simulation's switch).
  static void setAudioInputAvailable(bool available);

  // Null on success; the error when the audio input cannot be opened.
  std::shared_ptr<NSError> start();
  void stop();
  bool isStarted() const { return started_; }
  bool signalAvailable() const { return signal_; }
  float signalValue() const { return value_; }

  void waitIdle() { thread_.waitIdle(); }

  void stylusSwitchedOn(const std::shared_ptr<SimulatedStylus>& stylus) override;
  void stylusSwitchedOff(const std::shared_ptr<SimulatedStylus>& stylus) override;
  void stylusPressureChanged(const std::shared_ptr<SimulatedStylus>& stylus, float pressure) override;
  void stylusButtonChanged(const std::shared_ptr<SimulatedStylus>& stylus, int index, bool down) override;

 private:
  explicit JajaKit(std::weak_ptr<JajaDelegate> delegate) : delegate_(std::move(delegate)) {}
  std::shared_ptr<JajaDelegate> listening() const;

  std::weak_ptr<JajaDelegate> delegate_;
  std::atomic<bool> started_{false}, signal_{false};
  std::atomic<float> value_{0};
  StylusKitThread thread_{"jaja"};
};
