#pragma once
// Events an engine state raises to its watchers, synchronously on the main
// thread: (user data, state, event, payload size, payload).
#include <cstdint>

struct sk_state_s;

enum sk_event_t : uint32_t {
  sk_event_client_added = 0,      // 2 bytes: participant id
  sk_event_client_info = 1,       // none
  sk_event_client_removed = 2,    // 2 bytes: participant id
  sk_event_history_changed = 3,   // none
  sk_event_connected = 4,         // none
  sk_event_disconnected = 5,      // none
  sk_event_net_stats = 6,         // 16 bytes
  sk_event_sync_begin = 7,        // none
  sk_event_sync_end = 8,          // none
  sk_event_sync_progress = 9,     // 4 bytes: float fraction
  sk_event_client_stroke = 10,    // 2 bytes: participant id
  sk_event_canvas_dirty = 11,     // 16 bytes: the dirty rectangle
  sk_event_client_color = 12,     // 2 bytes: participant id
  sk_event_layer_changed = 13,    // 2 bytes: layer index
  sk_event_layers_changed = 14,   // none
  sk_event_client_opacity = 15,   // 2 bytes: participant id
  sk_event_client_param = 16,     // 2 bytes: participant id
  sk_event_client_size = 17,      // 2 bytes: participant id
  sk_event_client_tool = 18,      // 2 bytes: participant id
  sk_event_client_texture = 19,   // 2 bytes: participant id
};

using sk_state_callback = void (*)(void* user_data, sk_state_s* state, sk_event_t event, uint32_t size,
                                   const void* payload);
