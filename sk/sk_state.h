#pragma once
// The engine state of one live canvas: canvas, drawing device, participants,
// command history and event watchers. Every command, made here, received
// from the network or replayed from the history, passes through
// sk_state_command_run, which records it in the history and hands it to the
// part of the engine that acts on it. Main thread only.
//
//   sk_state_s* s = sk_state_create(1536, 2048);
//   sk_state_watch(s, on_event, self);
//   ... sk_state_update(s) once per display tick ...
//   sk_state_destroy(s);
#include <zstd.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "sk/sk_event.h"
#include "sk/sk_msg.h"
#include "sk/sk_object.h"
#include "sk/sk_point.h"
#include "sk/sk_value.h"

struct sk_canvas_s;
struct sk_client_s;
struct sk_device_s;
struct sk_history_entry;
struct sk_history_s;
struct sk_net_s;
struct sk_pool_s;
struct sk_render_s;

struct sk_state_s : sk_object {
  sk_state_s();
  ~sk_state_s() override;

  sk_canvas_s* canvas = nullptr;
  std::vector<sk_client_s*> clients;  // index 0 is created with the state (id 0)
  std::unordered_map<sk_client_id_t, sk_client_s*> client_index;  // by id, kept with `clients`
  double server_time = 0;             // session clock base; 0 until a welcome
  double local_time_origin = 0;       // wall clock at creation or welcome
  std::vector<sk_rect_t> update_rects;
  std::vector<uint32_t> update_colors;
  sk_device_s* device = nullptr;
  sk_history_s* history = nullptr;
  sk_net_s* net = nullptr;
  uint32_t frame_counter = 0;  // low part of undo ids
  bool replaying = false;
  uint32_t frame = 0;          // server frame number, high part of undo ids
  uint32_t sync_received = 0;
  uint32_t sync_history_total = 0;
  bool syncing = false;           // between a welcome and the last history chunk
  // While a history chunk from the net thread runs: its commands, made into
  // entries with their states and checked there (see sk_net_frame); null
  // otherwise.
  std::vector<sk_history_entry>* sync_chunk = nullptr;
  bool last_run_dropped = false;  // the last sk_state_command_run refused its command
  // On a client: the history index of the first command from the host that
  // ran while local commands were pending, so over their effects although the
  // session places it before them; -1 when none. The acknowledgement that
  // places them replays from there (in whatever batch of frames it arrives).
  int64_t ran_ahead = -1;
  uint32_t tile_version = 0;
  sk_pool_s* pool = nullptr;  // recycled tiles and buffers (owned)
  std::vector<std::pair<void*, sk_state_callback>> watchers;
  sk_client_id_t local_id = 0;
  std::string user_name, user_avatar;
  uint64_t user_id = 0;
  flatbuffers::FlatBufferBuilder builder{1024};
  ZSTD_CCtx* compressor = nullptr;
  ZSTD_DCtx* decompressor = nullptr;
  // The points of the stroke move the dispatcher checked last, decoded once
  // for the check and the run.
  const sk::Message* checked_move = nullptr;
  std::vector<sk_point_t> checked_points;
};

sk_state_s* sk_state_create(uint32_t width, uint32_t height);
void sk_state_destroy(sk_state_s* s);  // null does nothing
void sk_state_reference(sk_state_s* s);
// Gives back a reference taken with sk_state_reference without touching the
// networking, which only the last holder stops (null does nothing).
void sk_state_release(sk_state_s* s);

sk_canvas_s* sk_state_get_canvas(sk_state_s* s);
sk_device_s* sk_state_get_device(sk_state_s* s);
sk_history_s* sk_state_get_history(sk_state_s* s);
sk_client_s* sk_state_get_client(sk_state_s* s);  // the local participant
uint32_t sk_state_get_client_count(sk_state_s* s);
sk_client_s* sk_state_get_client_at_index(sk_state_s* s, uint32_t index);
void sk_state_set_user_info(sk_state_s* s, uint64_t user_id, const char* name, const char* avatar);
// Undo or redo the local participant's last command; false (after a log
// line) when there is nothing to do.
bool sk_state_undo(sk_state_s* s);
bool sk_state_redo(sk_state_s* s);
void sk_state_watch(sk_state_s* s, sk_state_callback callback, void* user_data);
void sk_state_unwatch(sk_state_s* s, sk_state_callback callback, void* user_data);
// Once per display tick: runs the main-thread queue, commits offline work,
// marks what changed for the composite (made whole by the first update)
// and tells the watchers.
void sk_state_update(sk_state_s* s);
// Composites what the updates changed since the composite was last drawn,
// in a command buffer of its own; nothing when it is up to date. The
// composite is read only after it (sk_state_render and the thumbnail make
// it themselves).
void sk_state_composite(sk_state_s* s);
// Draws the composite into the caller's pass (a wrapped screen encoder):
// each cell over a checkerboard, at canvas pixel (column * 256, row * 256).
// What is stale is composited first, in a command buffer committed before
// the caller's. Needs a drawing device and a composite (an update made it).
void sk_state_render(sk_state_s* s, sk_render_s* r);

// Internal.
void sk_state_reset(sk_state_s* s);
sk_client_s* sk_state_get_client_by_id(sk_state_s* s, sk_client_id_t id);
sk_client_s* sk__state_find_client(sk_state_s* s, sk_client_id_t id);  // or null; constant time
// The participant list and its index change only through these.
void sk__state_add_client(sk_state_s* s, sk_client_s* c);     // takes the reference
void sk__state_remove_client(sk_state_s* s, sk_client_s* c);  // releases it
void sk__state_clear_clients(sk_state_s* s);                  // releases every one
sk_client_s* sk__state_local_client(sk_state_s* s);
double sk__state_get_time(sk_state_s* s);
void sk__state_run(sk_state_s* s, sk::MessageData type, flatbuffers::Offset<void> table);
// Runs one command (origin: sk_origin_local, _remote or _history); returns
// the history index to replay from, or -1. Remote bytes are verified first,
// and a command that breaks the rules of the replicated state (unknown
// participant or undo id, duplicate undo id, a participant command out of
// order or out of range) is dropped with a log line, alike on every device.
// Bytes of origin history are not verified again: they are the history's own
// entries, or commands of a history chunk that the join handling verified.
int64_t sk_state_command_run(sk_state_s* s, uint32_t length, const uint8_t* bytes, int origin);
// The same for remote bytes the caller has verified (every record of a
// received frame is verified as the frame is read): not verified again.
int64_t sk__state_command_run_verified(sk_state_s* s, uint32_t length, const uint8_t* bytes);
// The joining device's handling of the host's welcome and history chunks;
// false (logged) when the host broke the join.
bool sk__state_welcome(sk_state_s* s, const sk::Message* msg);
bool sk__state_history_chunk(sk_state_s* s, const sk::Message* msg);
int64_t sk__state_undo_redo(sk_state_s* s, uint64_t undo_id, int mode);
void sk_state_dispatch_event(sk_state_s* s, sk_event_t event, uint32_t size, const void* payload);
