// The engine state's side of the network, on the main thread: the flush of
// local commands, the host's handling of client frames (checked, relayed,
// acknowledged) and the client's handling of host frames. A peer that breaks
// the protocol is logged and cut off; nothing of its bad frame is relayed.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

#include "sk/sk_client.h"
#include "sk/sk_device.h"
#include "sk/sk_frame.h"
#include "sk/sk_history.h"
#include "sk/sk_log.h"
#include "sk/sk_net.h"
#include "sk/sk_state.h"
#include "sk/sk_thread.h"

namespace {

// Types the host takes from a client: everything but the join, the
// acknowledgements and the participant list, which only the host makes.
bool client_may_send(int type) {
  return type == sk::MessageData_chat || (type >= sk::MessageData_canvasLayerAdd && type <= sk::MessageData_canvasUndo) ||
         (type >= sk::MessageData_clientInfo && type <= sk::MessageData_clientStrokeMove);
}

using record = sk_net_records::record;

// The records of a frame, each verified; false (logged) when the frame or
// any record is malformed.
bool read_records(const std::vector<uint8_t>& frame, sk_net_records& out, const char* who) {
  out.list.clear();
  if (!sk__frame_check(frame.data(), frame.size())) {
    sk_log(1, "Malformed frame of %d bytes from %s\n", static_cast<int>(frame.size()), who);
    return false;
  }
  out.copy(frame);
  for (const record& r : out.list)
    if (!sk__msg_verify(r.bytes(), r.length)) {
      sk_log(1, "A record of %d bytes from %s fails verification\n", static_cast<int>(r.length), who);
      return false;
    }
  return true;
}

// Why the host refuses a client's record, or null.
const char* refuse(const record& r, sk_client_id_t from) {
  const sk::Message* m = r.msg();
  if (m->clientId() != from) return "a command in another participant's name";
  if (!client_may_send(m->data_type())) return "a type only the host may send";
  return nullptr;
}

// Hands a history chunk of the frame being run the entries the net thread
// made of its commands, record by record; none outside the frame.
struct prepared_chunks {
  sk_state_s* s;
  sk_net_frame& f;
  prepared_chunks(sk_state_s* state, sk_net_frame& frame) : s(state), f(frame) {}
  ~prepared_chunks() { s->sync_chunk = nullptr; }
  void at(size_t record) {
    s->sync_chunk = f.history_verified && record < f.history.size() ? &f.history[record] : nullptr;
  }
  prepared_chunks(const prepared_chunks&) = delete;
  prepared_chunks& operator=(const prepared_chunks&) = delete;
};

// Tells the joining device's net thread that the main thread has run a
// batch of frames (see sk_net_intake::caught_up), once it has.
struct ran_frames {
  sk_net_s* net;
  size_t n;
  ran_frames(sk_net_s* link, size_t frames) : net(link), n(frames) {}
  ~ran_frames() { net->intake.ran(n); }
  ran_frames(const ran_frames&) = delete;
  ran_frames& operator=(const ran_frames&) = delete;
};

// The bytes of the records of the pending entries of the current frame
// number, headers included.
size_t current_records_bytes(const sk_history_s* h) {
  size_t bytes = 0;
  for (const auto& e : h->pending)
    if (e.sequence == h->sequence) bytes += 4 + e.bytes.size();
  return bytes;
}

void queue_frames(sk_state_s* s, sk_frame_writer& w, sk_client_id_t id) {
  for (auto& f : w.finish()) sk__net_msg_queue_server_frame(s->net, std::move(f), id);
}

}  // namespace

void sk__state_net_flush_pending(sk_state_s* s) {
  sk_history_s* h = s->history;
  if (!s->net || h->pending.empty() || h->pending.back().sequence != h->sequence) return;
  sk__history_merge_stroke_moves(h, 0);
  if (s->local_id != 0) {
    IM_ASSERT(s->local_id != static_cast<sk_client_id_t>(-1));
    // One frame per local frame number: the host acknowledges it whole.
    // Entries past the size limit wait for the next flush.
    std::vector<uint8_t> frame = s->net->frame_pool->take();
    frame.reserve(std::min<size_t>(current_records_bytes(h) + 2, sk_frame_max));
    bool full = false;
    for (auto& e : h->pending) {
      if (e.sequence != h->sequence) continue;
      if (full || frame.size() + 4 + e.bytes.size() + 2 > sk_frame_max) {
        full = true;
        e.sequence = static_cast<uint16_t>(h->sequence + 1);
        continue;
      }
      add_msg(frame, static_cast<uint32_t>(e.bytes.size()), e.bytes.data(), static_cast<uint8_t>(e.state));
    }
    sk__frame_add_number(frame, h->sequence);
    sk__net_msg_queue_client_frame(s->net, std::move(frame));
  } else {
    std::vector<sk_frame_writer> writers(s->clients.size(), sk_frame_writer(h->sequence));
    const size_t bytes = s->clients.size() > 1 ? current_records_bytes(h) : 0;
    for (size_t i = 1; i < s->clients.size(); ++i) {
      writers[i].current = s->net->frame_pool->take();
      writers[i].reserve(bytes);
    }
    for (const auto& e : h->pending) {
      if (e.sequence != h->sequence) continue;
      for (size_t i = 1; i < s->clients.size(); ++i)
        writers[i].add(static_cast<uint32_t>(e.bytes.size()), e.bytes.data(), static_cast<uint8_t>(e.state));
    }
    for (size_t i = 1; i < s->clients.size(); ++i) queue_frames(s, writers[i], s->clients[i]->id);
    sk__history_move_pendings(h, h->sequence);
    IM_ASSERT(h->pending.empty());
  }
  h->sequence++;
}

void sk__state_net_flush_if_full(sk_state_s* s) {
  if (!s->net || s->net->failed || s->local_id == static_cast<sk_client_id_t>(-1)) return;
  const auto& pending = s->history->pending;
  if (pending.size() < sk_net_flush_commands) return;
  // The entries of the current frame number are the last ones.
  size_t current = 0;
  for (auto it = pending.rbegin(); it != pending.rend() && it->sequence == s->history->sequence; ++it)
    if (++current == sk_net_flush_commands) return sk__state_net_flush_pending(s);
}

void sk__state_net_server_frame(sk_state_s* s, std::vector<sk_net_frame>& frames) {
  IM_ASSERT(!frames.empty());
  sk_device_run run(s->device);  // the whole batch's GPU work in few command buffers
  sk_history_s* h = s->history;
  std::map<sk_client_id_t, sk_frame_writer> out;
  for (size_t i = 1; i < s->clients.size(); ++i) {
    sk_frame_writer& w = out.emplace(s->clients[i]->id, sk_frame_writer(static_cast<uint16_t>(s->frame))).first->second;
    w.current = s->net->frame_pool->take();
  }
  if (!h->pending.empty()) {
    sk__history_merge_stroke_moves(h, 0);
    for (const auto& e : h->pending)
      for (auto& [id, w] : out) w.add(static_cast<uint32_t>(e.bytes.size()), e.bytes.data(), static_cast<uint8_t>(e.state));
    while (!h->pending.empty()) sk__history_move_pendings(h, h->pending.front().sequence);
    h->sequence++;
  }
  int64_t replay = -1;
  sk_net_records records;
  for (const sk_net_frame& f : frames) {
    if (!out.count(f.from)) continue;  // a participant already gone
    char who[32];
    snprintf(who, sizeof who, "client %d", f.from);
    const char* why = nullptr;
    if (!read_records(f.bytes, records, who)) why = "malformed frame";
    for (size_t i = 0; !why && i < records.list.size(); ++i) why = refuse(records.list[i], f.from);
    if (!why && !records.list.empty()) {
      s->builder.Clear();
      auto ack = sk::CreateserverAck(s->builder, sk__frame_number(f.bytes), sk__state_get_time(s),
                                     sk_history_get_count_committed(h));
      sk__msg_finish(s->builder, 0, sk::MessageData_serverAck, ack.Union(), 0, 0);
      out.at(f.from).add(s->builder.GetSize(), s->builder.GetBufferPointer(), 0);
    }
    for (size_t i = 0; !why && i < records.list.size(); ++i) {
      const record& r = records.list[i];
      int64_t at = sk__state_command_run_verified(s, r.length, r.bytes());
      if (s->last_run_dropped) {
        why = "a command the host drops";
        break;
      }
      if (at >= 0) replay = replay < 0 ? at : std::min(replay, at);
      for (auto& [id, w] : out)
        if (id != f.from) w.add(r.length, r.bytes(), r.state);
    }
    if (why) {
      sk_log(1, "Cutting off client %d: %s\n", f.from, why);
      sk__net_drop_client(s->net, f.from);
      out.erase(f.from);
    }
  }
  for (auto& [id, w] : out)
    if (sk__state_find_client(s, id)) queue_frames(s, w, id);
  IM_ASSERT(h->pending.empty());
  s->frame++;
  s->frame_counter = 0;
  if (replay >= 0) sk_history_replay_from_index(h, static_cast<uint32_t>(replay));
}

void sk__state_net_client_frame(sk_state_s* s, std::vector<sk_net_frame>& frames) {
  ran_frames counted(s->net, frames.size());
  sk_device_run run(s->device);  // the whole batch's GPU work in few command buffers
  uint32_t c0 = sk_history_get_count_committed(s->history);
  int64_t replay = -1;
  bool applied = false;
  sk_net_records read;
  // A welcome replaces the history: it is looked up afresh throughout.
  for (sk_net_frame& f : frames) {
    if (s->net->failed) return;
    if (f.prepare) sk__net_frame_prepare(f);
    s->net->welcome_room = f.room;
    prepared_chunks prepared(s, f);
    const char* why = nullptr;
    // The net thread copied and checked the records.
    const bool copied = (f.history_verified || f.records_verified) && !f.records.list.empty();
    const sk_net_records& records = copied ? f.records : read;
    if (!copied && !read_records(f.bytes, read, "the host")) why = "malformed frame";
    if (!why) {
      s->frame = sk__frame_number(f.bytes);
      s->frame_counter = 0;
    }
    for (size_t i = 0; !why && i < records.list.size(); ++i) {
      const record& r = records.list[i];
      if (auto ack = r.msg()->data_as_serverAck()) {
        // The host's commands of this batch go before the acknowledged ones:
        // replay from c0, or from further back where one of them (an undo
        // or redo) asked for it.
        if (applied) replay = replay < 0 ? c0 : std::min<int64_t>(replay, c0);
        if (s->ran_ahead >= 0) {
          replay = replay < 0 ? s->ran_ahead : std::min(replay, s->ran_ahead);
          s->ran_ahead = -1;
        }
        if (ack->idx() != sk_history_get_count_committed(s->history)) {
          sk_log(1, "Acknowledgement at %u, but %u commands here\n", ack->idx(), sk_history_get_count_committed(s->history));
          why = "the host's history differs";
          break;
        }
        if (s->history->pending.empty() || s->history->pending.front().sequence != ack->seq()) {
          sk_log(1, "Acknowledgement of frame %u, which is not the next one pending here\n", unsigned(ack->seq()));
          why = "an acknowledgement of nothing pending";
          break;
        }
        sk__history_move_pendings(s->history, ack->seq());
        continue;
      }
      applied = true;
      bool ahead = !s->history->pending.empty();
      uint32_t index = sk_history_get_count_committed(s->history);
      prepared.at(i);
      int64_t at = sk__state_command_run_verified(s, r.length, r.bytes());
      if (ahead && !s->last_run_dropped && s->ran_ahead < 0) s->ran_ahead = index;
      int type = r.msg()->data_type();
      if (s->last_run_dropped && (type == sk::MessageData_welcome || type == sk::MessageData_history))
        why = "a bad welcome or history chunk";
      if (at >= 0) replay = replay < 0 ? at : std::min(replay, at);
    }
    if (why) {
      sk_log(1, "Leaving the session: %s\n", why);
      sk__net_drop_host(s->net);
      break;
    }
  }
  if (replay >= 0)
    sk_history_replay_from_index(s->history, static_cast<uint32_t>(std::min<int64_t>(
                                                 std::min<int64_t>(replay, c0), sk_history_get_count_committed(s->history))));
}

void sk__state_net_take_frames_in_hand(sk_state_s* s) {
  if (!s->net) return;
  const auto deadline = sk_net_intake::clock::now() + s->net->join_wait;
  auto joining = [s] { return s->syncing || s->local_id == static_cast<sk_client_id_t>(-1); };
  while (s->net && !s->net->failed && joining() && s->net->intake.wait_for_handed(deadline)) sk_thread_run_flush();
}
