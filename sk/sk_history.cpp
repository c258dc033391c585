#include "sk/sk_history.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "sk/sk_device.h"
#include "sk/sk_event.h"
#include "sk/sk_log.h"
#include "sk/sk_points.h"
#include "sk/sk_snapshot.h"
#include "sk/sk_state.h"
#include "sk/sk_time.h"

namespace {

const sk::Message* message_of(const sk_history_entry& e) { return sk::GetMessage(e.bytes.data()); }

sk_history_entry& entry_at(sk_history_s* h, uint32_t index) {
  size_t offset = h->committed.size();
  if (index < offset) return h->committed[index];
  IM_ASSERT(index - offset < h->pending.size());
  return h->pending[index - offset];
}

const sk_history_entry& entry_at(const sk_history_s* h, uint32_t index) {
  return entry_at(const_cast<sk_history_s*>(h), index);
}

// Keeps the indexes in step when an entry enters or leaves the history.
void remember(sk_history_s* h, const sk_history_entry& e) {
  const sk::Message* msg = message_of(e);
  if (!msg->undoId()) return;
  h->undo_ids.insert(msg->undoId());
  if (e.state == sk_undo_state_undone) h->undone_counts[msg->clientId()]++;
}

void forget(sk_history_s* h, const sk_history_entry& e) {
  const sk::Message* msg = message_of(e);
  if (!msg->undoId()) return;
  h->undo_ids.erase(msg->undoId());
  if (e.state == sk_undo_state_undone) h->undone_counts[msg->clientId()]--;
}

void set_state(sk_history_s* h, sk_history_entry& e, uint32_t state) {
  h->state_changes++;
  forget(h, e);
  e.state = state;
  remember(h, e);
}

}  // namespace

const sk_history_entry& sk_history_s::at(uint32_t index) const { return entry_at(this, index); }

bool sk__history_may_hold(const uint8_t* message) {
  const int type = sk::GetMessage(message)->data_type();
  return type != sk::MessageData_welcome && type != sk::MessageData_history && type != sk::MessageData_serverAck;
}

bool sk__history_is_undoable(const sk::Message* msg) {
  int type = msg->data_type();
  return msg->undoId() != 0 && type > sk::MessageData_NONE && type <= sk::MessageData_MAX && sk__msg_is_undoable(type);
}

sk_history_s::~sk_history_s() {
  for (sk_snapshot_s* snap : snapshots) release(snap);
}

sk_history_room sk__history_room(uint32_t commands) {
  sk_history_room room;
  room.commands = commands;
  const uint32_t n = std::min(commands, sk_history_room_max);
  room.committed.reserve(n);
  room.undo_ids.reserve(n);
  return room;
}

void sk__history_reserve(sk_history_s* h, uint32_t commands, sk_history_room* room) {
  IM_ASSERT(h->committed.empty() && h->undo_ids.size() == 0);
  if (room && room->commands == commands) {
    std::swap(h->committed, room->committed);
    std::swap(h->undo_ids, room->undo_ids);
    room->commands = 0;
    if (commands) return;
  }
  const uint32_t n = std::min(commands, sk_history_room_max);
  h->committed.reserve(n);
  h->undo_ids.reserve(n);
}

sk_history_s* sk_history_create(sk_state_s* state) {
  static std::atomic<uint64_t> serials{0};
  auto* h = new sk_history_s();
  h->serial = ++serials;
  h->state = state;
  return h;
}

sk_history_s* sk_history_reference(sk_history_s* h) {
  IM_ASSERT(h);
  add_ref(h);
  return h;
}

sk_history_s* sk_history_clone(const sk_history_s* h, sk_state_s* state) {
  IM_ASSERT(h);
  auto* copy = sk_history_create(state);
  copy->committed = h->committed;
  copy->pending = h->pending;
  copy->sequence = h->sequence;
  copy->undo_ids = h->undo_ids;
  copy->undone_counts = h->undone_counts;
  return copy;
}

uint32_t sk_history_get_count(const sk_history_s* h) {
  IM_ASSERT(h);
  return static_cast<uint32_t>(h->committed.size() + h->pending.size());
}

uint32_t sk_history_get_count_committed(const sk_history_s* h) {
  IM_ASSERT(h);
  return static_cast<uint32_t>(h->committed.size());
}

void sk_history_get_item(const sk_history_s* h, uint32_t index, uint32_t* length, const uint8_t** bytes,
                         uint32_t* state) {
  IM_ASSERT(h);
  const sk_history_entry& e = entry_at(h, index);
  if (length) *length = static_cast<uint32_t>(e.bytes.size());
  if (bytes) *bytes = e.bytes.data();
  if (state) *state = e.state;
}

bool sk_history_has_undo_id(const sk_history_s* h, uint64_t undo_id) {
  return undo_id != 0 && h->undo_ids.count(undo_id) != 0;
}

int64_t sk_history_find_undo_id(const sk_history_s* h, uint64_t undo_id) {
  if (!sk_history_has_undo_id(h, undo_id)) return -1;
  for (uint32_t i = sk_history_get_count(h); i-- > 0;)
    if (message_of(entry_at(h, i))->undoId() == undo_id) return i;
  return -1;
}

// ---- description and dump ---------------------------------------------------

namespace {

const char* state_text(uint32_t state) {
  switch (state) {
    case sk_undo_state_undone: return "*undone*";
    case sk_undo_state_redone: return "*redone*";
    case sk_undo_state_lost: return "*lost*";
    default: return "";
  }
}

std::string short_type_name(int type) {
  std::string name = sk__msg_type_name(type);
  for (const char* prefix : {"client", "canvas"})
    if (name.rfind(prefix, 0) == 0) name.erase(0, std::strlen(prefix));
  return name.substr(0, 63);
}

}  // namespace

void sk_history_get_description(const sk_history_s* h, uint32_t index, size_t size, char* buffer) {
  IM_ASSERT(h && index < sk_history_get_count(h));
  const sk_history_entry& e = entry_at(h, index);
  const sk::Message* msg = message_of(e);
  char line[512];
  int n = std::snprintf(line, sizeof line, "%d [c%d %gs %llx] %s (%d bytes) %s", static_cast<int>(index),
                        msg->clientId(), msg->time(), static_cast<unsigned long long>(msg->undoId()),
                        short_type_name(msg->data_type()).c_str(), static_cast<int>(e.bytes.size()),
                        state_text(e.state));
  std::string text(line, static_cast<size_t>(std::max(0, std::min<int>(n, sizeof line - 1))));
  if (auto stroke = msg->data_as_clientStroke()) text += stroke->cancel() ? "cancel" : "begin";
  if (auto info = msg->data_as_clientInfo())
    if (info->name()) text += info->name()->str();
  if (size == 0) return;
  size_t len = std::min(text.size(), size - 1);
  std::memcpy(buffer, text.data(), len);
  buffer[len] = '\0';
}

void sk_history_dump(const sk_history_s* h) {
  IM_ASSERT(h);
  char line[128];
  sk_log(0, "\n\n*** Committed commands ***\n");
  uint32_t c = sk_history_get_count_committed(h);
  for (uint32_t i = 0; i < c; ++i) {
    sk_history_get_description(h, i, sizeof line, line);
    sk_log(0, "  %d: %s\n", static_cast<int>(i), line);
  }
  sk_log(0, "\n*** Pending commands ***\n");
  for (uint32_t i = c; i < sk_history_get_count(h); ++i) {
    sk_history_get_description(h, i, sizeof line, line);
    sk_log(0, "  %d: %s\n", static_cast<int>(i), line);
  }
}

// ---- push, coalescing and merging -------------------------------------------

namespace {

int32_t layer_of(const sk::Message* m) {
  switch (m->data_type()) {
    case sk::MessageData_canvasLayerFill: return m->data_as_canvasLayerFill()->layerId();
    case sk::MessageData_canvasLayerSetAlpha: return m->data_as_canvasLayerSetAlpha()->layerId();
    case sk::MessageData_canvasLayerSetBlend: return m->data_as_canvasLayerSetBlend()->layerId();
    case sk::MessageData_canvasLayerSetName: return m->data_as_canvasLayerSetName()->layerId();
    case sk::MessageData_canvasLayerSetVisible: return m->data_as_canvasLayerSetVisible()->layerId();
    default: return 0;
  }
}

uint32_t param_of(const sk::Message* m) {
  if (auto p = m->data_as_clientSetParam()) return p->param();
  if (auto t = m->data_as_clientSetTexture()) return t->param();
  return 0;
}

// Whether the newer command makes the older (same type) one pointless.
bool supersedes(const sk::Message* older, const sk::Message* newer) {
  if (!older->data() || !newer->data()) return false;
  switch (newer->data_type()) {
    case sk::MessageData_canvasLayerFill:
    case sk::MessageData_canvasLayerSetAlpha:
    case sk::MessageData_canvasLayerSetBlend:
    case sk::MessageData_canvasLayerSetName:
    case sk::MessageData_canvasLayerSetVisible:
      return layer_of(older) == layer_of(newer);
    case sk::MessageData_clientSetColor:
    case sk::MessageData_clientSetLayer:
    case sk::MessageData_clientSetMirror:
    case sk::MessageData_clientSetOpacity:
    case sk::MessageData_clientSetSize:
    case sk::MessageData_clientSetTool:
      return true;
    case sk::MessageData_clientSetParam:
    case sk::MessageData_clientSetTexture:
      return param_of(older) == param_of(newer);
    default:
      return false;
  }
}

void coalesce(sk_history_s* h, const sk::Message* incoming) {
  if (h->pending.empty()) return;
  const sk_history_entry& last = h->pending.back();
  if (last.state != sk_undo_state_none || last.sequence != h->sequence) return;
  const sk::Message* older = message_of(last);
  if (older->data_type() != incoming->data_type() || !supersedes(older, incoming)) return;
  forget(h, last);
  h->pending.pop_back();
}

void check_unique(const sk_history_s* h, const sk::Message* new_msg) {
  if (!sk_history_has_undo_id(h, new_msg->undoId())) return;
  int64_t at = sk_history_find_undo_id(h, new_msg->undoId());
  const sk::Message* old_msg = message_of(entry_at(h, static_cast<uint32_t>(at)));
  IM_ASSERT(!old_msg->undoId() || old_msg->undoId() != new_msg->undoId());
}

}  // namespace

void sk__history_push(sk_history_s* h, uint32_t length, const uint8_t* bytes, int origin) {
  IM_ASSERT(h);
  IM_ASSERT(origin != sk_origin_history);
  sk_history_entry entry;
  entry.bytes.assign(bytes, bytes + length);
  const sk::Message* new_msg = message_of(entry);
  check_unique(h, new_msg);
  if (origin == sk_origin_remote) {
    remember(h, entry);
    h->committed.push_back(std::move(entry));
  } else {
    IM_ASSERT(h->state->local_id != (sk_client_id_t)-1);
    coalesce(h, new_msg);
    sk__history_merge_stroke_moves(h, new_msg->data_type());
    entry.sequence = h->sequence;
    remember(h, entry);
    h->pending.push_back(std::move(entry));
  }
  sk_state_dispatch_event(h->state, sk_event_history_changed, 0, nullptr);
}

void sk__history_append_committed(sk_history_s* h, uint32_t length, const uint8_t* bytes, uint32_t state) {
  sk_history_entry e;
  e.bytes.assign(bytes, bytes + length);
  e.state = state;
  sk__history_adopt_committed(h, std::move(e));
}

void sk__history_adopt_committed(sk_history_s* h, sk_history_entry&& e) {
  h->committed.push_back(std::move(e));
  remember(h, h->committed.back());
}

void sk__history_adopt_committed(sk_history_s* h, std::vector<sk_history_entry>& entries) {
  // The undo ids as `remember` takes them, gathered for one insertion.
  std::vector<uint64_t> ids;
  ids.reserve(entries.size());
  for (const sk_history_entry& e : entries) {
    const sk::Message* msg = message_of(e);
    if (!msg->undoId()) continue;
    ids.push_back(msg->undoId());
    if (e.state == sk_undo_state_undone) h->undone_counts[msg->clientId()]++;
  }
  h->undo_ids.insert_all(ids.data(), ids.size());
  h->committed.append(std::move(entries));  // a block as it is: no entry moves
}

namespace {

// First pending index of the trailing run of moves of the last entry's sender.
size_t move_run_start(const sk_history_s* h, uint16_t seq) {
  const auto& commands = h->pending;
  sk_client_id_t client = message_of(commands.back())->clientId();
  size_t start = commands.size() - 1;
  while (start > 0) {
    const sk_history_entry& e = commands[start - 1];
    const sk::Message* m = message_of(e);
    if (e.sequence != seq || m->data_type() != sk::MessageData_clientStrokeMove || m->clientId() != client) break;
    --start;
  }
  return start;
}

}  // namespace

void sk__history_merge_stroke_moves(sk_history_s* h, int incoming_type) {
  auto& commands = h->pending;
  uint16_t seq = h->sequence;
  if (commands.size() < 2 || incoming_type == sk::MessageData_clientStrokeMove) return;
  if (commands.back().sequence != seq || message_of(commands.back())->data_type() != sk::MessageData_clientStrokeMove)
    return;
  size_t start = move_run_start(h, seq);
  int run = static_cast<int>(commands.size() - start);
  if (run < 2) return;
  IM_ASSERT(commands[start].sequence == seq);
  std::vector<sk_points_blob> runs;
  size_t total = 0;
  sk_client_id_t client = message_of(commands[start])->clientId();
  for (size_t i = start; i < commands.size(); ++i) {
    const sk::Message* msg = message_of(commands[i]);
    IM_ASSERT(msg->data_type() == sk::MessageData_clientStrokeMove);
    auto blob = msg->data_as_clientStrokeMove()->points();
    total += commands[i].bytes.size();
    if (!blob) return;
    runs.push_back({blob->data(), blob->size()});
  }
  // The packed integers are merged as they stand, so the merged move unpacks
  // to exactly the points the moves unpacked to on every device.
  std::vector<uint8_t> blob;
  uint32_t removed = 0;
  if (!sk__points_merge(h->state->decompressor, runs, &blob, &removed)) return;  // keep the run
  if (removed) sk_log(1, "Filtered out %d predicted points\n", static_cast<int>(removed));
  flatbuffers::FlatBufferBuilder fbb(blob.size() + 64);
  sk__msg_finish(fbb, client, sk::MessageData_clientStrokeMove, sk::CreateclientStrokeMoveDirect(fbb, &blob).Union(),
                 0, 0);
  sk_log(1, "Merged %d move commands from %d to %d bytes\n", run, static_cast<int>(total),
         static_cast<int>(fbb.GetSize()));
  for (size_t i = start; i < commands.size(); ++i) forget(h, commands[i]);
  commands.erase(commands.begin() + static_cast<long>(start), commands.end());
  sk_history_entry merged;
  merged.bytes.assign(fbb.GetBufferPointer(), fbb.GetBufferPointer() + fbb.GetSize());
  merged.sequence = seq;
  commands.push_back(std::move(merged));
}

void sk__history_move_pendings(sk_history_s* h, uint16_t seq) {
  IM_ASSERT(!h->pending.empty());
  IM_ASSERT(h->pending.front().sequence == seq);
  while (!h->pending.empty() && h->pending.front().sequence == seq) {
    h->committed.push_back(std::move(h->pending.front()));
    h->pending.pop_front();
  }
}

// ---- undo states ------------------------------------------------------------

namespace {

bool stroke_part(const sk::Message* msg) {
  return msg->data_type() == sk::MessageData_clientStroke || msg->data_type() == sk::MessageData_clientStrokeMove;
}

// Gives a stroke's moves and begin the state of its end; returns the begin.
int64_t mark_stroke(sk_history_s* h, uint32_t end, sk_client_id_t client, uint32_t state) {
  for (uint32_t i = end; i-- > 0;) {
    sk_history_entry& e = entry_at(h, i);
    const sk::Message* msg = message_of(e);
    if (msg->clientId() != client) continue;
    if (msg->data_type() == sk::MessageData_clientStrokeMove) set_state(h, e, state);
    if (msg->data_type() == sk::MessageData_clientStroke) {
      set_state(h, e, state);
      return i;
    }
  }
  return end;
}

}  // namespace

void sk__history_mark_undos_lost(sk_history_s* h, sk_client_id_t client) {
  auto it = h->undone_counts.find(client);
  if (it == h->undone_counts.end() || it->second == 0) return;  // nothing undone to walk to
  for (uint32_t i = sk_history_get_count(h); i-- > 0;) {
    const sk_history_entry& e = entry_at(h, i);
    const sk::Message* msg = message_of(e);
    if (!msg->undoId() || msg->clientId() != client) continue;
    if (e.state != sk_undo_state_undone) break;
    sk_history_set_undo_state(h, i, sk_undo_state_lost);
  }
}

int64_t sk_history_set_undo_state(sk_history_s* h, uint32_t index, uint32_t state) {
  sk_history_entry& e = entry_at(h, index);
  const sk::Message* msg = message_of(e);
  if (e.state == sk_undo_state_lost || (!msg->undoId() && !stroke_part(msg))) {
    IM_ASSERT(index < h->committed.size());  // a pending entry is always usable
    return -1;
  }
  set_state(h, e, state);
  if (msg->data_type() == sk::MessageData_canvasStroke) return mark_stroke(h, index, msg->clientId(), state);
  return index;
}

bool sk_history_get_undo_point(const sk_history_s* h, sk_client_id_t client, uint64_t* undo_id) {
  for (uint32_t i = sk_history_get_count(h); i-- > 0;) {
    const sk_history_entry& e = entry_at(h, i);
    const sk::Message* msg = message_of(e);
    if (!sk__history_is_undoable(msg) || msg->clientId() != client) continue;
    if (e.state == sk_undo_state_none || e.state == sk_undo_state_redone) {
      *undo_id = msg->undoId();
      return true;
    }
  }
  return false;
}

bool sk_history_get_redo_point(const sk_history_s* h, sk_client_id_t client, uint64_t* undo_id) {
  int64_t candidate = -1;
  for (uint32_t i = sk_history_get_count(h); i-- > 0;) {
    const sk_history_entry& e = entry_at(h, i);
    const sk::Message* msg = message_of(e);
    if (!sk__history_is_undoable(msg) || msg->clientId() != client) continue;
    // The newest must be undone; further back lost entries are passed over.
    if (e.state == sk_undo_state_lost && candidate >= 0) continue;
    if (e.state != sk_undo_state_undone) break;
    candidate = i;
  }
  if (candidate < 0) return false;
  *undo_id = message_of(entry_at(h, static_cast<uint32_t>(candidate)))->undoId();
  return true;
}

// ---- rollback and replay ----------------------------------------------------

namespace {

// Restores the newest snapshot at or below the index, or resets the state;
// returns where the replay starts.
uint32_t roll_back(sk_history_s* h, uint32_t index) {
  auto& snaps = h->snapshots;
  while (!snaps.empty() && snaps.back()->history_index > index) {
    release(snaps.back());
    snaps.pop_back();
  }
  sk_state_s* s = h->state;
  if (!snaps.empty()) {
    sk_snapshot_s* snap = snaps.back();
    sk_log(1, "Restoring snapshot from %d history length\n", static_cast<int>(snap->history_index));
    sk_snapshot_restore(snap, s);
    return snap->history_index;
  }
  add_ref(h);
  sk_state_reset(s);
  release(s->history);
  s->history = h;  // the reference taken above
  return 0;
}

}  // namespace

void sk_history_replay_from_index(sk_history_s* h, uint32_t index) {
  IM_ASSERT(h && h->state);
  double started = sk_time();
  sk_state_s* s = h->state;
  s->replaying = true;
  add_ref(h);
  uint32_t start = roll_back(h, index);
  if (s->ran_ahead >= static_cast<int64_t>(start)) s->ran_ahead = -1;  // replayed in the session order
  sk_log(1, "Replaying %d commands from history\n", static_cast<int>(sk_history_get_count(h) - start));
  sk_device_run run(s->device);
  for (uint32_t i = start; i < sk_history_get_count(h); ++i) {
    const sk_history_entry& e = entry_at(h, i);
    if (e.state == sk_undo_state_undone || e.state == sk_undo_state_lost) continue;
    int type = message_of(e)->data_type();
    if (type == sk::MessageData_canvasRedo || type == sk::MessageData_canvasUndo) continue;
    // Commands run from the history add nothing to it, so the entry stays put.
    sk_state_command_run(s, static_cast<uint32_t>(e.bytes.size()), e.bytes.data(), sk_origin_history);
  }
  s->replaying = false;
  release(h);
  sk_log(1, "Rollback and replay took %fms\n", (sk_time() - started) * 1000.0);
}

namespace {

bool has_undoable(const sk_history_s* h, uint32_t from, uint32_t to) {
  for (uint32_t i = from; i < to; ++i)
    if (sk__history_is_undoable(message_of(h->committed[i]))) return true;
  return false;
}

}  // namespace

void sk__history_snap(sk_history_s* h) {
  if (!h->pending.empty()) return;
  auto& snaps = h->snapshots;
  uint32_t count = sk_history_get_count_committed(h);
  if (!snaps.empty() && snaps.back()->history_index == count) return;
  if (!snaps.empty() && count - snaps.front()->history_index > 1024) {
    sk_log(1, "Freeing oldest snapshot %d commands behind\n", static_cast<int>(count - snaps.front()->history_index));
    release(snaps.front());
    snaps.erase(snaps.begin());
  }
  uint32_t newest = snaps.empty() ? 0 : snaps.back()->history_index;
  if (count - newest < 100 || !has_undoable(h, newest, count)) return;
  double now = sk_time();
  if (!snaps.empty() && now - snaps.back()->time < 1.0) return;
  sk_log(1, "Capturing new snapshot at time %f, hist commit count %d\n", now, static_cast<int>(count));
  snaps.push_back(sk_snapshot_create(h->state, sk_snapshot_flag_for_rollback));
  // Every tile drawn over since a snapshot keeps its old image for it: past
  // a budget the oldest snapshots go (a rollback further back then replays
  // from the start), so a long session on a busy canvas holds bounded memory.
  for (uint64_t held; snaps.size() > 1 && (held = sk_snapshot_pinned_bytes(h->state, snaps)) > sk_snapshot_budget_bytes;) {
    sk_log(1, "Freeing oldest snapshot: snapshots hold %d MiB\n", static_cast<int>(held >> 20));
    release(snaps.front());
    snaps.erase(snaps.begin());
  }
}
