#include "sk/sk_state.h"

#include <algorithm>

#include "sk/sk_canvas.h"
#include "sk/sk_client.h"
#include "sk/sk_device.h"
#include "sk/sk_history.h"
#include "sk/sk_log.h"
#include "sk/sk_net.h"
#include "sk/sk_pool.h"
#include "sk/sk_thread.h"
#include "sk/sk_time.h"

sk_state_s::sk_state_s() = default;

sk_state_s::~sk_state_s() {
  release_if_set(device);
  release_if_set(canvas);
  for (sk_client_s* c : clients) release(c);
  release_if_set(history);
  release_if_set(pool);
  ZSTD_freeCCtx(compressor);
  ZSTD_freeDCtx(decompressor);
}

sk_state_s* sk_state_create(uint32_t w, uint32_t h) {
  IM_ASSERT(w && h);
  auto* s = new sk_state_s();
  s->canvas = sk__canvas_create(s, w, h);
  s->device = sk__device_create(s);
  sk__state_add_client(s, sk_client_create(s, 0));
  s->canvas->add_layer(0, 0);
  s->history = sk_history_create(s);
  s->pool = sk_pool_create(s);
  s->local_time_origin = sk_time();
  s->compressor = ZSTD_createCCtx();
  s->decompressor = ZSTD_createDCtx();
  return s;
}

void sk_state_destroy(sk_state_s* s) {
  if (!s) return;
  if (s->net) sk_state_net_stop(s);
  IM_ASSERT(!s->net);
  release(s);
}

void sk_state_reference(sk_state_s* s) {
  IM_ASSERT(s);
  add_ref(s);
}

void sk_state_release(sk_state_s* s) {
  if (!s) return;
  if (s->ref_count == 1) {
    sk_state_destroy(s);
  } else {
    release(s);
  }
}

sk_canvas_s* sk_state_get_canvas(sk_state_s* s) {
  IM_ASSERT(s);
  return s->canvas;
}

sk_device_s* sk_state_get_device(sk_state_s* s) {
  IM_ASSERT(s && s->device);
  return s->device;
}

sk_history_s* sk_state_get_history(sk_state_s* s) {
  IM_ASSERT(s);
  return s->history;
}

sk_client_s* sk_state_get_client(sk_state_s* s) {
  IM_ASSERT(s);
  return sk__state_local_client(s);
}

uint32_t sk_state_get_client_count(sk_state_s* s) {
  IM_ASSERT(s);
  return static_cast<uint32_t>(s->clients.size());
}

sk_client_s* sk_state_get_client_at_index(sk_state_s* s, uint32_t index) {
  IM_ASSERT(s);
  IM_ASSERT(index < s->clients.size());
  return s->clients[index];
}

sk_client_s* sk__state_find_client(sk_state_s* s, sk_client_id_t id) {
  auto it = s->client_index.find(id);
  return it == s->client_index.end() ? nullptr : it->second;
}

void sk__state_add_client(sk_state_s* s, sk_client_s* c) {
  IM_ASSERT(s && c && !s->client_index.count(c->id));
  s->clients.push_back(c);
  s->client_index[c->id] = c;
}

void sk__state_remove_client(sk_state_s* s, sk_client_s* c) {
  auto it = std::find(s->clients.begin(), s->clients.end(), c);
  IM_ASSERT(it != s->clients.end());
  s->clients.erase(it);
  s->client_index.erase(c->id);
  release(c);
}

void sk__state_clear_clients(sk_state_s* s) {
  for (sk_client_s* c : s->clients) release(c);
  s->clients.clear();
  s->client_index.clear();
}

sk_client_s* sk_state_get_client_by_id(sk_state_s* s, sk_client_id_t id) {
  sk_client_s* c = sk__state_find_client(s, id);
  if (!c) IM_ASSERT(0);
  return c;
}

sk_client_s* sk__state_local_client(sk_state_s* s) { return sk_state_get_client_by_id(s, s->local_id); }

double sk__state_get_time(sk_state_s* s) { return s->server_time + (sk_time() - s->local_time_origin); }

void sk_state_set_user_info(sk_state_s* s, uint64_t user_id, const char* name, const char* avatar) {
  IM_ASSERT(s);
  IM_ASSERT(!s->clients.empty());
  s->user_id = user_id;
  s->user_name = name ? name : "";
  s->user_avatar = avatar ? avatar : "";
  s->builder.Clear();
  auto info = sk::CreateclientInfoDirect(s->builder, s->user_avatar.c_str(), s->user_name.c_str(), user_id);
  sk__state_run(s, sk::MessageData_clientInfo, info.Union());
}

// ---- local commands, undo and redo ------------------------------------------

namespace {
// The next undo id of this device. Zero means "no undo id", so the host's
// first command of frame 0 must not get it; ids already in the history are
// passed over, since the server frame number can take a value again. Past
// 65,536 commands in one frame (a host drawing while nobody else sends) the
// counter runs on into the next frame numbers' ids, which this device skips
// when their own frame comes; peers only ever compare ids.
uint64_t next_undo_id(sk_state_s* s) {
  for (;;) {
    const uint32_t n = s->frame_counter++;
    uint64_t id = sk__msg_make_undo_id(s->frame + (n >> 16), s->local_id, static_cast<uint16_t>(n));
    if (id != 0 && !sk_history_has_undo_id(s->history, id)) return id;
    IM_ASSERT(s->frame_counter != 0);  // four billion ids in use
  }
}
}  // namespace

void sk__state_run(sk_state_s* s, sk::MessageData type, flatbuffers::Offset<void> table) {
  double time = 0;
  uint64_t undo_id = 0;
  if (sk__msg_is_undoable(type)) {
    time = sk__state_get_time(s);
    undo_id = next_undo_id(s);
  }
  sk__msg_finish(s->builder, s->local_id, type, table, time, undo_id);
  // A copy: running the command may build others in the shared builder.
  std::vector<uint8_t> bytes(s->builder.GetBufferPointer(), s->builder.GetBufferPointer() + s->builder.GetSize());
  int64_t r = sk_state_command_run(s, static_cast<uint32_t>(bytes.size()), bytes.data(), sk_origin_local);
  if (r != -1) sk_history_replay_from_index(s->history, static_cast<uint32_t>(r));
}

namespace {
void run_undo_redo(sk_state_s* s, sk::MessageData type, uint64_t undo_id) {
  IM_ASSERT(undo_id != 0);
  s->builder.Clear();
  flatbuffers::Offset<void> table = type == sk::MessageData_canvasUndo
                                        ? sk::CreatecanvasUndo(s->builder, s->local_id, undo_id).Union()
                                        : sk::CreatecanvasRedo(s->builder, s->local_id, undo_id).Union();
  sk__state_run(s, type, table);
}
}  // namespace

bool sk_state_undo(sk_state_s* s) {
  IM_ASSERT(s);
  sk__history_merge_stroke_moves(s->history, 0);
  uint64_t undo_id = 0;
  if (!sk_history_get_undo_point(s->history, s->local_id, &undo_id)) {
    sk_log(1, "Nothing to undo\n");
    return false;
  }
  run_undo_redo(s, sk::MessageData_canvasUndo, undo_id);
  return true;
}

bool sk_state_redo(sk_state_s* s) {
  IM_ASSERT(s);
  uint64_t undo_id = 0;
  if (!sk_history_get_redo_point(s->history, s->local_id, &undo_id)) {
    sk_log(1, "Nothing to redo\n");
    return false;
  }
  run_undo_redo(s, sk::MessageData_canvasRedo, undo_id);
  return true;
}

// ---- watchers ---------------------------------------------------------------

void sk_state_watch(sk_state_s* s, sk_state_callback callback, void* user_data) {
  IM_ASSERT(s);
  auto pair = std::make_pair(user_data, callback);
  if (std::find(s->watchers.begin(), s->watchers.end(), pair) != s->watchers.end()) IM_ASSERT(0);
  s->watchers.push_back(pair);
}

void sk_state_unwatch(sk_state_s* s, sk_state_callback callback, void* user_data) {
  IM_ASSERT(s);
  auto it = std::find(s->watchers.begin(), s->watchers.end(), std::make_pair(user_data, callback));
  if (it != s->watchers.end()) s->watchers.erase(it);
}

void sk_state_dispatch_event(sk_state_s* s, sk_event_t event, uint32_t size, const void* payload) {
  IM_ASSERT(s);
  IM_ASSERT(sk_thread_is_main());
  // A copy, so a watcher that (wrongly) changes the list cannot break the walk.
  std::vector<std::pair<void*, sk_state_callback>> watchers = s->watchers;
  for (const auto& [user_data, callback] : watchers) callback(user_data, s, event, size, payload);
}

// ---- reset and update -------------------------------------------------------

void sk_state_reset(sk_state_s* s) {
  IM_ASSERT(s);
  sk__state_clear_clients(s);
  release(s->history);
  s->history = sk_history_create(s);
  s->canvas->release_layers();
  sk__state_add_client(s, sk_client_create(s, 0));
  s->canvas->add_layer(0, 0);
  sk_canvas_add_dirty_all(s->canvas);
}

namespace {
void commit_offline(sk_state_s* s) {
  sk_history_s* h = s->history;
  if (s->clients.size() != 1 || s->local_id != 0 || h->pending.size() <= 100) return;
  sk__history_merge_stroke_moves(h, 0);
  sk__history_move_pendings(h, h->pending.front().sequence);
  s->frame++;
  s->frame_counter = 0;
}
}  // namespace

void sk_state_update(sk_state_s* s) {
  IM_ASSERT(s && s->canvas && s->device);
  s->update_rects.clear();
  s->update_colors.clear();
  sk_thread_run_flush();
  sk__state_net_take_frames_in_hand(s);
  sk__state_net_flush_if_full(s);
  commit_offline(s);
  // A joining device draws the history once it is all in: its frames arrive
  // one after another, and a picture of each would only cost the join. Nor
  // does it draw the empty canvas it holds until the host's welcome, which
  // replaces it: that picture held up the start of the join.
  bool joining = s->syncing || s->local_id == static_cast<sk_client_id_t>(-1);
  if (joining && s->net && !s->net->failed) return;
  sk_canvas_s* canvas = s->canvas;
  if (!sk_rect_is_empty(canvas->dirty) || !canvas->has_composite()) {
    s->device->begin_updates();
    for (sk_client_s* c : s->clients)
      if (c->stroke) sk__client_stroke_update(c, false);
    // Once every cell has its composite, what changed is composited when
    // the composite is next read (a frame drawn, a thumbnail), once for all
    // the updates before it.
    if (canvas->composite_drawn())
      canvas->mark_stale();
    else
      canvas->update_composite();
    s->device->end_updates();
    sk_rect_t dirty = canvas->dirty;
    if (!sk_rect_is_empty(dirty)) sk_state_dispatch_event(s, sk_event_canvas_dirty, sizeof dirty, &dirty);
    canvas->dirty = sk_rect_zero();
  }
  sk__history_snap(s->history);
}

void sk_state_composite(sk_state_s* s) {
  IM_ASSERT(s && s->canvas && s->device);
  if (!s->canvas->has_stale()) return;
  s->device->begin_updates();
  s->canvas->update_composite();
  s->device->end_updates();
}
