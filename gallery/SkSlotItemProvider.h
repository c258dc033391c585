#pragma once
// An item provider over one save slot: it offers the slot's document (and
// its uuid) to every process, is named after the slot's title and previews
// as the slot's thumbnail. It exists only with a slot.
#include <memory>

#include "platform/uikit/NSItemProvider.h"

class Slot;

class SkSlotItemProvider : public NSItemProvider {
 public:
  explicit SkSlotItemProvider(std::shared_ptr<Slot> slot);
  static std::shared_ptr<SkSlotItemProvider> make(std::shared_ptr<Slot> slot) {
    return std::make_shared<SkSlotItemProvider>(std::move(slot));
  }
  const std::shared_ptr<Slot>& slot() const { return slot_; }

 private:
  std::shared_ptr<Slot> slot_;
};
