/*
 * Turns the events of simulated styluses into delegate callbacks, which run as tasks on the kit's
 * thread. Two flags gate them: started_ follows start and stop, and signal_ records whether the
 * jack has a stylus. Tasks test the flags when they run, not when they are posted, so an event
 * still queued at stop stays silent.
 */
#include "platform/stylus/JajaKit.h"

namespace {
std::atomic<bool> audioAvailable{true};
}

void JajaKit::setAudioInputAvailable(bool available) { audioAvailable = available; }

std::shared_ptr<JajaKit> JajaKit::make(std::weak_ptr<JajaDelegate> delegate) {
  std::shared_ptr<JajaKit> kit(new JajaKit(std::move(delegate)));
  SimulatedStylus::listen(StylusFamily::Jaja, kit);
  return kit;
}

std::shared_ptr<NSError> JajaKit::start() {
  if (!audioAvailable)
    return NSError::errorWithDomain("JajaErrorDomain", 1, "The audio input is not available.");
  // A repeated start succeeds without posting a second check for a plugged-in stylus.
  if (started_.exchange(true)) return nullptr;
  // A stylus plugged in before start had its switch-on ignored, so its presence is looked up here.
  const bool plugged = !SimulatedStylus::switchedOn(StylusFamily::Jaja).empty();
  thread_.post([this, plugged] {
    // The exchange lets just one of this task and a concurrent switch-on report the restored
    // signal.
    if (!plugged || !started_ || signal_.exchange(true)) return;
    if (auto d = listening()) d->jajaSignalRestored();
  });
  return nullptr;
}

void JajaKit::stop() {
  started_ = false;
  signal_ = false;
}

std::shared_ptr<JajaDelegate> JajaKit::listening() const { return started_ ? delegate_.lock() : nullptr; }

void JajaKit::stylusSwitchedOn(const std::shared_ptr<SimulatedStylus>&) {
  thread_.post([this] {
    if (!started_ || signal_.exchange(true)) return;
    if (auto d = listening()) d->jajaSignalRestored();
  });
}

void JajaKit::stylusSwitchedOff(const std::shared_ptr<SimulatedStylus>&) {
  thread_.post([this] {
    if (!started_ || !signal_.exchange(false)) return;
    if (auto d = listening()) d->jajaSignalLost();
  });
}

void JajaKit::stylusPressureChanged(const std::shared_ptr<SimulatedStylus>& stylus, float pressure) {
  // Scaled before posting: a pressure of 512 with a maximum of 2048 is delivered as 0.25.
  thread_.post([this, value = pressure / stylus->maximumPressure()] {
    if (!signal_) return;
    value_ = value;
    if (auto d = listening()) d->jajaSignalValueChanged(value);
  });
}

void JajaKit::stylusButtonChanged(const std::shared_ptr<SimulatedStylus>&, int index, bool down) {
  thread_.post([this, index, down] {
    auto d = signal_ ? listening() : nullptr;
    if (!d) return;
    if (index == 0)
      d->jajaFirstButtonValueChanged(down);
    else if (index == 1)
      d->jajaSecondButtonValueChanged(down);
  });
}
