#pragma once
// The Jot family's kit: a shared manager that connects one Bluetooth
// stylus, reports its connection status and buttons as notifications (on
// the kit's thread), identifies which touches are the stylus's, and turns
// those touches into stroke objects for a stroke delegate (on the main
// thread, where touches arrive). Backed by the simulated Jot styluses.
//
//   auto jot = JotKit::shared();
//   jot->setUnconnectedPressure(2047);
//   jot->setJotStrokeDelegate(view);
//   jot->enable();
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/stylus/SimulatedStylus.h"
#include "platform/stylus/StylusKitThread.h"
#include "platform/uikit/UITouch.h"

class UIEvent;

// Its object is the new connection status (an integer number).
inline constexpr const char* JotStylusConnectionChangedNotification = "JotStylusConnectionChangedNotification";
inline constexpr const char* JotStylusButton1DownNotification = "JotStylusButton1DownNotification";
inline constexpr const char* JotStylusButton2DownNotification = "JotStylusButton2DownNotification";

enum JotConnectionStatus {
  JotConnectionStatusOff = 0,
  JotConnectionStatusScanning = 1,
  JotConnectionStatusPairing = 2,
  JotConnectionStatusConnected = 3,
  JotConnectionStatusDisconnected = 4,
};

// A stylus touch as the kit reports it: the touch's values with the
// stylus's own pressure, and the samples gathered since the last one.
class JotStroke : public UITouch {
 public:
  float pressure() const { return pressure_; }
  void setPressure(float p) { pressure_ = p; }
  const std::vector<std::shared_ptr<JotStroke>>& coalescedJotStrokes() const { return coalesced_; }
  void setCoalescedJotStrokes(std::vector<std::shared_ptr<JotStroke>> s) { coalesced_ = std::move(s); }

 private:
  float pressure_ = 0;
  std::vector<std::shared_ptr<JotStroke>> coalesced_;
};

class JotStrokeDelegate {
 public:
  virtual ~JotStrokeDelegate() = default;
  virtual void jotStylusStrokeBegan(const std::shared_ptr<JotStroke>& stroke) = 0;
  virtual void jotStylusStrokeMoved(const std::shared_ptr<JotStroke>& stroke) = 0;
  virtual void jotStylusStrokeEnded(const std::shared_ptr<JotStroke>& stroke) = 0;
  virtual void jotStylusStrokeCancelled(const std::shared_ptr<JotStroke>& stroke) = 0;
  virtual void jotSuggestsToDisableGestures() = 0;
  virtual void jotSuggestsToEnableGestures() = 0;
};

// Classifies each event's touches as the stylus's (3) or a finger's (1):
// a touch that begins while the connected stylus's tip is pressed is the
// stylus's.
class JotTouchClassifier {
 public:
  enum { kUnknown = 0, kFinger = 1, kStylus = 3 };
  void classifyEvent(const std::shared_ptr<UIEvent>& event);
  int touchType(const UITouch& touch) const;

 private:
  friend class JotKit;
  std::function<bool()> tipDown_;
  std::function<void(const std::shared_ptr<UITouch>&, const std::shared_ptr<UIEvent>&)> stylusTouch_;
  std::unordered_map<const UITouch*, int> types_;
};

class JotKit : public SimulatedStylusListener, public std::enable_shared_from_this<JotKit> {
 public:
  static std::shared_ptr<JotKit> shared();

  // --- start and stop ---
  void setUnconnectedPressure(int pressure) { unconnectedPressure_ = pressure; }
  int unconnectedPressure() const { return unconnectedPressure_; }
  void setCoalescedJotStrokesEnabled(bool on) { coalesced_ = on; }
  bool coalescedJotStrokesEnabled() const { return coalesced_; }
  void setJotStrokeDelegate(std::weak_ptr<JotStrokeDelegate> delegate);
  std::shared_ptr<JotStrokeDelegate> jotStrokeDelegate() const;
  // Enabling scans for a stylus and connects the first one found.
  void enable();
  void disable();
  bool isEnabled() const { return enabled_; }
  void disconnectStylus();

  // --- queries and settings ---
  JotConnectionStatus connectionStatus() const { return status_; }
  std::string stylusModelFriendlyName() const;
  unsigned batteryLevel() const;
  bool isStylusConnected() const { return status_ == JotConnectionStatusConnected; }
  void startDiscoveryWithImmediateConnect(std::function<void()> discovered, std::function<void()> completion);
  // 4 left hand, 1 right hand.
  void setWritingStyle(int style) { writingStyle_ = style; }
  int writingStyle() const { return writingStyle_; }
  // 3 when the touch is the stylus's.
  int touchType(const UITouch& touch) const { return classifier_->touchType(touch); }
  const std::shared_ptr<JotTouchClassifier>& touchClassifier() const { return classifier_; }

  // Every callback posted so far has been delivered.
  void waitIdle() { thread_.waitIdle(); }

  void stylusSwitchedOn(const std::shared_ptr<SimulatedStylus>& stylus) override;
  void stylusSwitchedOff(const std::shared_ptr<SimulatedStylus>& stylus) override;
  void stylusButtonChanged(const std::shared_ptr<SimulatedStylus>& stylus, int index, bool down) override;

 private:
  JotKit();
  void scan();
  void connect(const std::shared_ptr<SimulatedStylus>& stylus);
  void setStatus(JotConnectionStatus status);
  std::shared_ptr<SimulatedStylus> stylus() const;
  void deliverStroke(const std::shared_ptr<UITouch>& touch, const std::shared_ptr<UIEvent>& event);

  std::atomic<int> unconnectedPressure_{0}, writingStyle_{1};
  std::atomic<bool> coalesced_{false}, enabled_{false}, discovering_{false};
  std::atomic<JotConnectionStatus> status_{JotConnectionStatusOff};
  mutable std::mutex mutex_;
  std::shared_ptr<SimulatedStylus> stylus_;
  std::weak_ptr<JotStrokeDelegate> delegate_;
  std::shared_ptr<JotTouchClassifier> classifier_;
  std::unordered_map<const UITouch*, std::shared_ptr<JotStroke>> strokes_;
  StylusKitThread thread_{"jot"};
};
