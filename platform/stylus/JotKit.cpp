/*
 * Keeps one stylus connected and turns its touches into strokes. Connection changes and button
 * notices run as tasks on the kit's thread, while touches come through the classifier, which asks
 * the kit whether the tip is down and hands stylus touches back to deliverStroke. Both sides meet
 * in stylus_ and the delegate, guarded by mutex_, and in the atomic status.
 */
#include "platform/stylus/JotKit.h"

#include "platform/foundation/ns_notification_center.h"
#include "platform/uikit/UIEvent.h"

namespace {

// A frozen stroke of one sample with the stylus's pressure.
std::shared_ptr<JotStroke> strokeFrom(const UITouch& sample, float pressure) {
  auto stroke = std::make_shared<JotStroke>();
  // Assigns just the touch part of the stroke; the pressure is a separate field of JotStroke and
  // is set next.
  static_cast<UITouch&>(*stroke) = sample;
  stroke->setPressure(pressure);
  return stroke;
}

}  // namespace

// ---- classifier ----

void JotTouchClassifier::classifyEvent(const std::shared_ptr<UIEvent>& event) {
  if (!event) return;
  for (const auto& touch : event->allTouches()) {
    const UITouchPhase phase = touch->phase();
    // The type is settled when the touch begins and kept until it ends, so a finger already down
    // stays a finger when the tip is pressed later.
    if (phase == UITouchPhaseBegan) types_[touch.get()] = tipDown_ && tipDown_() ? kStylus : kFinger;
    auto it = types_.find(touch.get());
    // A touch whose beginning was not seen has no entry: it is passed over and touchType answers
    // kUnknown.
    if (it == types_.end()) continue;
    if (it->second == kStylus && stylusTouch_) stylusTouch_(touch, event);
    // Erased after the stylus callback, so touchType still answers kStylus during the final stroke
    // call. The key is a bare address, which a later touch may reuse.
    if (phase == UITouchPhaseEnded || phase == UITouchPhaseCancelled) types_.erase(it);
  }
}

int JotTouchClassifier::touchType(const UITouch& touch) const {
  auto it = types_.find(&touch);
  return it == types_.end() ? kUnknown : it->second;
}

// ---- kit ----

std::shared_ptr<JotKit> JotKit::shared() {
  // Registration needs a shared pointer to the kit, so it follows construction; the static's
  // initializer runs once even when threads race to the first call.
  static const std::shared_ptr<JotKit> kit = [] {
    std::shared_ptr<JotKit> k(new JotKit());
    SimulatedStylus::listen(StylusFamily::Jot, k);
    return k;
  }();
  return kit;
}

JotKit::JotKit() : classifier_(std::make_shared<JotTouchClassifier>()) {
  classifier_->tipDown_ = [this] {
    auto s = stylus();
    // Both tests matter: disable changes the status but leaves stylus_ set, and a disabled kit
    // must classify new touches as a finger's.
    return isStylusConnected() && s && s->pressure() > 0;
  };
  classifier_->stylusTouch_ = [this](const std::shared_ptr<UITouch>& touch, const std::shared_ptr<UIEvent>& event) {
    deliverStroke(touch, event);
  };
}

void JotKit::setJotStrokeDelegate(std::weak_ptr<JotStrokeDelegate> delegate) {
  std::lock_guard<std::mutex> lock(mutex_);
  delegate_ = std::move(delegate);
}

std::shared_ptr<JotStrokeDelegate> JotKit::jotStrokeDelegate() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return delegate_.lock();
}

std::shared_ptr<SimulatedStylus> JotKit::stylus() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return stylus_;
}

void JotKit::setStatus(JotConnectionStatus status) {
  // Stored before posting, so an observer that asks for connectionStatus sees the new value.
  status_ = status;
  NSNotificationCenter::defaultCenter()->postNotificationName(JotStylusConnectionChangedNotification,
                                                              NSAny::integer(status));
}

void JotKit::enable() {
  if (enabled_.exchange(true)) return;
  thread_.post([this] { scan(); });
}

void JotKit::disable() {
  if (!enabled_.exchange(false)) return;
  discovering_ = false;
  thread_.post([this] {
    // Without a connection or a scan to end, the status stays as it is and nothing is posted.
    if (status_ != JotConnectionStatusOff && status_ != JotConnectionStatusDisconnected) setStatus(JotConnectionStatusOff);
  });
}

void JotKit::startDiscoveryWithImmediateConnect(std::function<void()> discovered, std::function<void()> completion) {
  discovering_ = true;
  thread_.post([this, discovered = std::move(discovered), completion = std::move(completion)] {
    scan();
    // Also called when the stylus was connected earlier and scan returned at once; completion
    // follows whether or not one was found.
    if (stylus() && discovered) discovered();
    if (completion) completion();
  });
}

// On the kit's thread: the first stylus in range is connected.
void JotKit::scan() {
  if (!enabled_ || isStylusConnected()) return;
  setStatus(JotConnectionStatusScanning);
  const auto found = SimulatedStylus::switchedOn(StylusFamily::Jot);
  // With none in range the status stays at scanning, and a later switch-on makes the connection.
  if (!found.empty()) connect(found.front());
}

void JotKit::connect(const std::shared_ptr<SimulatedStylus>& stylus) {
  setStatus(JotConnectionStatusPairing);
  {
    // The stylus is stored before the connected status is posted, so observers can read its name
    // and battery. The lock ends first because those getters take the same mutex, which is not
    // recursive.
    std::lock_guard<std::mutex> lock(mutex_);
    stylus_ = stylus;
  }
  discovering_ = false;
  setStatus(JotConnectionStatusConnected);
}

void JotKit::disconnectStylus() {
  thread_.post([this] {
    if (!isStylusConnected()) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stylus_.reset();
    }
    setStatus(JotConnectionStatusDisconnected);
  });
}

std::string JotKit::stylusModelFriendlyName() const {
  auto s = stylus();
  return s ? s->name() : std::string();
}

unsigned JotKit::batteryLevel() const {
  auto s = stylus();
  return s ? unsigned(s->battery()) : 0;
}

void JotKit::stylusSwitchedOn(const std::shared_ptr<SimulatedStylus>& stylus) {
  thread_.post([this, stylus] {
    // Checked when the task runs: the stylus may have been switched off again, or another
    // connected, since posting.
    if (enabled_ && !isStylusConnected() && stylus->isOn()) connect(stylus);
  });
}

void JotKit::stylusSwitchedOff(const std::shared_ptr<SimulatedStylus>& stylus) {
  thread_.post([this, stylus] {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Switching off a stylus other than the held one changes nothing.
      if (stylus_ != stylus) return;
      stylus_.reset();
    }
    setStatus(JotConnectionStatusDisconnected);
  });
}

void JotKit::stylusButtonChanged(const std::shared_ptr<SimulatedStylus>& stylus, int index, bool down) {
  // Only presses are posted; releases and indexes above 1 are dropped.
  if (!down || index > 1) return;
  thread_.post([this, stylus, index] {
    if (this->stylus() != stylus) return;
    NSNotificationCenter::defaultCenter()->postNotificationName(index == 0 ? JotStylusButton1DownNotification
                                                                           : JotStylusButton2DownNotification);
  });
}

// Main thread (classification runs as events are sent): the stylus touch
// becomes a stroke for the delegate.
void JotKit::deliverStroke(const std::shared_ptr<UITouch>& touch, const std::shared_ptr<UIEvent>& event) {
  auto delegate = jotStrokeDelegate();
  auto s = stylus();
  // Without a delegate or a stylus the touch keeps its classification but produces no stroke.
  if (!delegate || !s) return;
  const float pressure = s->pressure() / s->maximumPressure();
  // One stroke object serves a touch from beginning to end, refreshed in place, so a delegate that
  // keeps the pointer sees later values in it.
  auto& stroke = strokes_[touch.get()];
  if (!stroke) stroke = std::make_shared<JotStroke>();
  static_cast<UITouch&>(*stroke) = *touch;
  stroke->setPressure(pressure);
  std::vector<std::shared_ptr<JotStroke>> coalesced;
  // Each gathered sample gets the stylus's current pressure: at 1024 of a maximum 2048, all of
  // them carry 0.5.
  if (coalesced_)
    for (const auto& sample : event->coalescedTouchesForTouch(touch)) coalesced.push_back(strokeFrom(*sample, pressure));
  stroke->setCoalescedJotStrokes(std::move(coalesced));
  // stroke refers to a slot in the map; this copy keeps the object alive through the delegate call
  // whatever happens to the slot.
  const auto keep = stroke;
  switch (touch->phase()) {
    case UITouchPhaseBegan: delegate->jotStylusStrokeBegan(keep); break;
    case UITouchPhaseMoved: delegate->jotStylusStrokeMoved(keep); break;
    case UITouchPhaseEnded: delegate->jotStylusStrokeEnded(keep); break;
    case UITouchPhaseCancelled: delegate->jotStylusStrokeCancelled(keep); break;
    default: break;
  }
  if (touch->phase() == UITouchPhaseEnded || touch->phase() == UITouchPhaseCancelled) strokes_.erase(touch.get());
}
