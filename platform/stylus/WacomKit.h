#pragma once
// The Wacom family's kit: a shared manager that discovers devices in range
// (the registered delegate selects one, which connects it), reports the
// selected device's connection and its stylus events (pressure in device
// units, buttons 1 and 2, battery) on the kit's thread, and a touch manager
// that tracks which platform touch is the stylus's while its tip is
// pressed. Backed by the simulated Wacom styluses.
//
//   auto wacom = WacomKit::shared();
//   wacom->registerForNotifications(delegate);
//   wacom->startDeviceDiscovery();
//   // delegate: wacomDeviceDiscovered(d) { wacom->selectDevice(d); }
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/stylus/SimulatedStylus.h"
#include "platform/stylus/StylusKitThread.h"
#include "platform/uikit/UITouch.h"

class UIEvent;

class WacomDevice {
 public:
  explicit WacomDevice(std::shared_ptr<SimulatedStylus> stylus) : stylus_(std::move(stylus)) {}
  const std::string& name() const { return stylus_->name(); }
  float maximumPressure() const { return stylus_->maximumPressure(); }
  const std::shared_ptr<SimulatedStylus>& stylus() const { return stylus_; }

 private:
  std::shared_ptr<SimulatedStylus> stylus_;
};

enum WacomStylusEventType { WacomStylusEventPressure = 0, WacomStylusEventButton = 2, WacomStylusEventBattery = 3 };

struct WacomStylusEvent {
  WacomStylusEventType type = WacomStylusEventPressure;
  float value = 0;  // pressure in device units, or battery percent
  int button = 0;   // 1 or 2
};

class WacomDelegate {
 public:
  virtual ~WacomDelegate() = default;
  virtual void wacomDeviceDiscovered(const std::shared_ptr<WacomDevice>& device) = 0;
  virtual void wacomDeviceConnected(const std::shared_ptr<WacomDevice>& device) = 0;
  virtual void wacomDeviceDisconnected(const std::shared_ptr<WacomDevice>& device) = 0;
  virtual void wacomStylusEvent(const WacomStylusEvent& event) = 0;
  virtual void wacomDiscoveryPoweredOff() = 0;
};

// The stylus's touch as the touch manager follows it: the platform touch
// it rides on, where it is in that touch's view, and its samples since the
// last move.
class WacomTrackedTouch : public UITouch {
 public:
  std::shared_ptr<UITouch> associatedTouch() const { return associated_.lock(); }
  CGPoint currentLocation() const { return location_; }
  const std::vector<std::shared_ptr<WacomTrackedTouch>>& coalescedTrackedTouches() const { return coalesced_; }
  // Reads the associated touch's latest values again.
  void refresh();

 private:
  friend class WacomTouchManager;
  void follow(const UITouch& sample, const std::shared_ptr<UITouch>& associated);

  std::weak_ptr<UITouch> associated_;
  CGPoint location_{0, 0};
  std::vector<std::shared_ptr<WacomTrackedTouch>> coalesced_;
};

// Main thread, as the touches arrive.
class WacomTouchManager {
 public:
  void addTouches(const UITouchSet& touches, const std::shared_ptr<UIView>& view, const std::shared_ptr<UIEvent>& event);
  void moveTouches(const UITouchSet& touches, const std::shared_ptr<UIView>& view, const std::shared_ptr<UIEvent>& event);
  void removeTouches(const UITouchSet& touches, const std::shared_ptr<UIView>& view, const std::shared_ptr<UIEvent>& event);
  void setTouchRejectionEnabled(bool on) { rejection_ = on; }
  bool touchRejectionEnabled() const { return rejection_; }
  // 2 left hand, 1 right hand.
  void setHandedness(int handedness) { handedness_ = handedness; }
  int handedness() const { return handedness_; }
  // The stylus's touch while its tip is on the glass, else null.
  const std::shared_ptr<WacomTrackedTouch>& trackedStylusTouch() const { return tracked_; }

 private:
  friend class WacomKit;
  std::function<bool()> tipDown_;
  std::atomic<bool> rejection_{false};
  std::atomic<int> handedness_{1};
  std::shared_ptr<WacomTrackedTouch> tracked_;
};

class WacomKit : public SimulatedStylusListener, public std::enable_shared_from_this<WacomKit> {
 public:
  static std::shared_ptr<WacomKit> shared();

  void registerForNotifications(std::weak_ptr<WacomDelegate> delegate);
  void startDeviceDiscovery();
  void stopDeviceDiscovery() { discovering_ = false; }
  bool isDiscoveryInProgress() const { return discovering_; }
  // Connects the device (reported to the delegate).
  void selectDevice(const std::shared_ptr<WacomDevice>& device);
  std::shared_ptr<WacomDevice> selectedDevice() const;
  WacomTouchManager& touchManager() { return touches_; }

  void waitIdle() { thread_.waitIdle(); }

  void stylusSwitchedOn(const std::shared_ptr<SimulatedStylus>& stylus) override;
  void stylusSwitchedOff(const std::shared_ptr<SimulatedStylus>& stylus) override;
  void stylusPressureChanged(const std::shared_ptr<SimulatedStylus>& stylus, float pressure) override;
  void stylusButtonChanged(const std::shared_ptr<SimulatedStylus>& stylus, int index, bool down) override;
  void stylusBatteryChanged(const std::shared_ptr<SimulatedStylus>& stylus, float level) override;

 private:
  WacomKit();
  std::shared_ptr<WacomDelegate> delegate() const;
  bool isSelected(const std::shared_ptr<SimulatedStylus>& stylus) const;
  void event(const std::shared_ptr<SimulatedStylus>& stylus, const WacomStylusEvent& e);

  std::atomic<bool> discovering_{false};
  mutable std::mutex mutex_;
  std::weak_ptr<WacomDelegate> delegate_;
  std::shared_ptr<WacomDevice> selected_;
  WacomTouchManager touches_;
  StylusKitThread thread_{"wacom"};
};
