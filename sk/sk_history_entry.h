#pragma once
// One command of a history with its undo state (see sk_history.h).
#include <cstdint>

#include "sk/sk_history_bytes.h"

enum sk_undo_state : uint32_t {
  sk_undo_state_none = 0,
  sk_undo_state_undone = 1,
  sk_undo_state_redone = 2,
  sk_undo_state_lost = 3,
};

struct sk_history_entry {
  // Leaves the inline bytes unwritten, even for a value-initialised entry
  // (`emplace_back()`): zeroing 128 bytes before the bytes are assigned cost
  // a joining device's net thread more than copying them.
  sk_history_entry() {}
  sk_history_bytes bytes;  // one finished sk::Message
  uint16_t sequence = 0;       // local frame number; 0 for remote entries
  uint32_t state = sk_undo_state_none;
};
