#pragma once
// The selection feedback generator: the light haptic tick a control gives
// when its value passes a detent. There is no haptic engine here, so the
// generator counts what it was asked to do; tests read the counts (on one
// generator, or on all of them together).
#include <cstdint>
#include <memory>

class UISelectionFeedbackGenerator {
 public:
  static std::shared_ptr<UISelectionFeedbackGenerator> make() {
    return std::make_shared<UISelectionFeedbackGenerator>();
  }

  // Readies the engine for a tick soon after; counted only.
  void prepare() { ++prepares_; }
  // One tick.
  void selectionChanged();

  uint64_t prepareCount() const { return prepares_; }
  uint64_t selectionChangeCount() const { return changes_; }
  // Ticks of every generator since the program started.
  static uint64_t totalSelectionChanges();

 private:
  uint64_t prepares_ = 0;
  uint64_t changes_ = 0;
};
