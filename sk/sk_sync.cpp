// Joining a session. The host announces the new participant, then sends it
// a welcome and its whole committed history in chunks of at most 255
// commands, always closed by a chunk marked last (an empty one for an empty
// history), over as many frames as the size limit needs. The joining device
// checks every chunk and every command in it before it runs any.
#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "sk/sk_canvas.h"
#include "sk/sk_client.h"
#include "sk/sk_device.h"
#include "sk/sk_frame.h"
#include "sk/sk_history.h"
#include "sk/sk_log.h"
#include "sk/sk_net.h"
#include "sk/sk_state.h"
#include "sk/sk_time.h"

namespace {

constexpr uint32_t chunk_commands = 255;
// Room in a frame for a chunk's commands beside its own tables and headers.
constexpr size_t chunk_bytes = sk_frame_max - 4096;
// A history frame closes after the chunk that brings it past this size: the
// joining device takes in one frame while the next is compressed and sent.
// Frames end at the same commands for as long as the history only grows,
// so their packets can be kept for the next joining device.
constexpr size_t history_frame_bytes = 128 * 1024;

void add_chunk(sk_state_s* s, sk_frame_writer& w, const std::vector<uint8_t>& bytes,
               const std::vector<uint8_t>& states, bool last) {
  s->builder.Clear();
  auto table = sk::Createhistory(s->builder, s->builder.CreateVector(bytes), s->builder.CreateVector(states), last);
  sk__msg_finish(s->builder, 0, sk::MessageData_history, table.Union(), 0, 0);
  w.add(s->builder.GetSize(), s->builder.GetBufferPointer(), 0);
}

bool sync_refuse(sk_state_s* s, const char* why) {
  sk_log(1, "Refusing the join: %s\n", why);
  s->last_run_dropped = true;
  return false;
}

// Whether a command may stand in a history (a join message may not).
bool history_command(sk_state_s* s, const sk_history_bytes& bytes) {
  if (!sk__history_may_hold(bytes.data())) return sync_refuse(s, "a join message inside the history");
  return true;
}

// The commands of a chunk, checked: lengths inside `bytes`, each a verified
// message of a type a history holds. Each command is copied once, into the
// entry it becomes (aligned for reading in place).
bool split_chunk(sk_state_s* s, const sk::history* chunk, std::vector<sk_history_entry>& out) {
  const uint8_t* p = chunk->bytes() ? chunk->bytes()->data() : nullptr;
  size_t n = chunk->bytes() ? chunk->bytes()->size() : 0;
  size_t at = 0;
  while (at < n) {
    if (n - at < 4) return sync_refuse(s, "a command length runs past the chunk");
    uint32_t len;
    memcpy(&len, p + at, 4);
    at += 4;
    if (n - at < len) return sync_refuse(s, "a command runs past the chunk");
    sk_history_bytes& bytes = out.emplace_back().bytes;
    bytes.assign(p + at, p + at + len);
    at += len;
    if (!sk__msg_verify(bytes.data(), len)) return sync_refuse(s, "a command fails verification");
    if (!history_command(s, bytes)) return false;
  }
  return true;
}

// One state byte per command, each a known state.
bool chunk_states(sk_state_s* s, const sk::history* chunk, std::vector<sk_history_entry>& out) {
  size_t k = chunk->states() ? chunk->states()->size() : 0;
  if (out.size() != k) return sync_refuse(s, "state bytes and commands differ in number");
  for (size_t j = 0; j < k; ++j) {
    uint8_t state = chunk->states()->Get(static_cast<flatbuffers::uoffset_t>(j));
    if (state > sk_undo_state_lost) return sync_refuse(s, "an unknown state byte");
    out[j].state = state;
  }
  return true;
}

// About the bytes of a history frame of commands from .. n-1, so that it is
// not built by doubling and copying: every command with its length, and per
// chunk its record header, tables and state bytes; at most a frame's worth
// and a chunk.
size_t frame_estimate(const sk_history_s* h, uint32_t from, uint32_t n) {
  size_t total = 256;
  for (uint32_t i = from; i < n && total < 2 * history_frame_bytes; ++i) total += 5 + h->committed[i].bytes.size();
  total += ((n - from) / chunk_commands + 1) * 128;
  return std::min<size_t>(total, 2 * history_frame_bytes);
}

// Whether a chunk of `count` commands and `size` bytes of them closes before
// a next command of `length` bytes.
bool chunk_closes_before(size_t count, size_t size, uint32_t length) {
  return count == chunk_commands || (count && size + 4 + length > chunk_bytes);
}

// The end of the chunk that starts at command `from` of a history of `n`.
uint32_t chunk_end(const sk_history_s* h, uint32_t from, uint32_t n) {
  size_t count = 0, size = 0;
  for (uint32_t i = from; i < n; ++i) {
    const size_t length = h->committed[i].bytes.size();
    if (chunk_closes_before(count, size, static_cast<uint32_t>(length))) return i;
    count++;
    size += 4 + length;
  }
  return n;
}

// A final frame up to this size is not kept for a later join, which would
// not send it again; a larger one is, in case the host's history stands.
constexpr size_t final_frame_not_kept = 32 * 1024;

// The frames of a join on their way to the net thread. They go in as few
// jobs as the join allows: each job wakes the net thread, which on a busy
// system may take the host's own thread from it while the join is still
// being made. So the welcome waits here for the frames sent again, for the
// first frame made afresh (whose compression should start at once) or for
// the end of the join.
struct join_queue {
  sk_state_s* s;
  sk_client_id_t id;
  std::vector<sk_net_queued_frame> frames;

  void add(std::vector<uint8_t> frame, uint32_t join) {
    frames.push_back({std::make_shared<const std::vector<uint8_t>>(std::move(frame)), join});
  }
  void add(std::shared_ptr<const std::vector<uint8_t>> frame, uint32_t join) { frames.push_back({std::move(frame), join}); }
  // A frame of an earlier join, sent again under the host's frame number.
  void add_again(std::shared_ptr<const std::vector<uint8_t>> frame, uint32_t join) {
    const int number = static_cast<uint16_t>(s->frame);
    const bool same = sk__frame_number(*frame) == number;
    frames.push_back({std::move(frame), join, nullptr, same ? -1 : number});
  }
  void send() { sk__net_msg_queue_server_frames(s->net, std::exchange(frames, {}), id); }
  // The final frames go with the frames before them, a small one (the
  // final chunk alone: about 8 KB and 0.1 ms of zstd at a standing history)
  // compressed here and now: the frames before it are on their way already,
  // and the net thread sends it as soon as they have gone. On a worker it
  // waited for the worker's turn and then for the net thread's, each up to
  // milliseconds on a busy machine, while the joining device had applied
  // everything else. A larger one is compressed on a worker by the net
  // thread and kept.
  void add_final(std::vector<std::vector<uint8_t>> last, uint32_t join) {
    for (auto& f : last) {
      const bool kept = f.size() > final_frame_not_kept;
      add(std::move(f), kept ? join : 0);
      if (!kept && !s->net->loopback) frames.back().compressing = sk__net_compress_now(s->net, frames.back().frame);
    }
  }
};

// The frames the last join was sent that this one is sent again (see
// sk_net_join_frames); the others are dropped. They keep the frame number
// they were made with (see join_queue::add_again).
sk_net_join_frames& join_frames_for(sk_state_s* s, uint32_t n) {
  sk_net_join_frames& kept = s->net->join_frames;
  const sk_history_s* h = s->history;
  // The debug lines name every command sent: the history is built afresh.
  if (kept.history != h->serial || kept.state_changes != h->state_changes || kept.end > n ||
      sk_net_log_records()) {
    kept = sk_net_join_frames{};
    kept.history = h->serial;
    kept.state_changes = h->state_changes;
  }
  return kept;
}

// Whether the last join's tail frame goes again: the history's final chunk
// still starts where it did then.
bool tail_reused(const sk_history_s* h, const sk_net_join_frames& kept, uint32_t n) {
  return kept.tail && kept.tail_end < n && chunk_end(h, kept.tail_end, n) == n;
}

}  // namespace

void sk__state_net_join(sk_state_s* s, sk_client_id_t id) {
  if (!s->net) return;
  // The host's own commands are placed first: the states the history sends
  // are then those of its committed order, which pending undos and new
  // commands would otherwise have changed ahead of it.
  if (!s->history->pending.empty()) sk__state_net_flush_pending(s);
  s->builder.Clear();
  auto add = sk::CreateclientAdd(s->builder);
  sk__msg_finish(s->builder, id, sk::MessageData_clientAdd, add.Union(), 0, 0);
  std::vector<uint8_t> msg(s->builder.GetBufferPointer(), s->builder.GetBufferPointer() + s->builder.GetSize());
  sk_state_command_run(s, static_cast<uint32_t>(msg.size()), msg.data(), sk_origin_local);
  if (!sk__state_find_client(s, id)) return;

  sk_history_s* h = s->history;
  uint32_t n = sk_history_get_count_committed(h);
  std::vector<uint8_t> bytes, states;
  // The welcome goes alone: the frames of the history after it hold nothing
  // of this join, so the next one can be sent the same packets.
  sk_frame_writer hello(static_cast<uint16_t>(s->frame));
  s->builder.Clear();
  auto welcome = sk::Createwelcome(s->builder, id, static_cast<int32_t>(s->canvas->width),
                                   static_cast<int32_t>(s->canvas->height), n);
  sk__msg_finish(s->builder, 0, sk::MessageData_welcome, welcome.Union(), sk_time(), 0);
  hello.add(s->builder.GetSize(), s->builder.GetBufferPointer(), 0);
  join_queue queue{s, id, {}};
  for (auto& f : hello.finish()) queue.add(std::move(f), 0);

  // The frames of the last join that hold the same records go again; the
  // history continues after them, as it did then.
  const uint32_t join = ++s->net->joins;
  sk_net_join_frames& kept = join_frames_for(s, n);
  for (const auto& f : kept.frames) queue.add_again(f, join);
  uint32_t from = kept.end;
  if (tail_reused(h, kept, n)) {
    queue.add_again(kept.tail, join);
    from = kept.tail_end;
  } else {
    kept.tail = nullptr;
  }
  // Their packets are made already: they go out while the rest is built.
  if (queue.frames.size() > 1) queue.send();

  sk_frame_writer w(static_cast<uint16_t>(s->frame));
  const size_t reserve = frame_estimate(h, from, n);
  w.current.reserve(reserve);
  bool keeping = from == kept.end;
  // Each frame goes out as soon as it is closed: the net thread has it
  // compressed while the next is made. `end`: the commands sent so far.
  // `keep`: the frame closed by its size, so the next join, whose history
  // only grew, closes it at the same command. `tail_end`: the frame is the
  // one before the final chunk, which starts there.
  auto send_frames = [&](bool keep, uint32_t end, uint32_t tail_end) {
    w.cut();
    const bool tail = tail_end && keeping && w.frames.size() == 1;
    for (auto& f : w.frames) {
      auto frame = std::make_shared<const std::vector<uint8_t>>(std::move(f));
      keeping = keeping && keep && kept.bytes + frame->size() <= s->net->kept_limit;
      if (keeping) {
        kept.bytes += frame->size();
        kept.frames.push_back(frame);
      }
      if (tail && kept.bytes + frame->size() <= s->net->kept_limit) {
        kept.tail = frame;
        kept.tail_end = tail_end;
      }
      queue.add(std::move(frame), join);
    }
    queue.send();
    if (keeping) kept.end = end;
    w.frames.clear();
    w.current.reserve(reserve);
  };
  auto close_chunk = [&](bool last, uint32_t end) {
    // The final chunk, the one that changes from join to join (it holds the
    // newest commands and the mark), goes in a frame of its own: the frames
    // before it are the same bytes at the next join and their packets are
    // kept; only this small one is compressed afresh.
    if (last && w.records) send_frames(false, end, static_cast<uint32_t>(end - states.size()));
    add_chunk(s, w, bytes, states, last);
    bytes.clear();
    states.clear();
    if (!last && w.current.size() >= history_frame_bytes) send_frames(true, end, 0);
  };

  bytes.reserve(std::min<uint32_t>(n, 256) * 100);
  states.reserve(std::min<uint32_t>(n, 256));
  for (uint32_t i = from; i < n; ++i) {
    uint32_t length = 0, state = 0;
    const uint8_t* item = nullptr;
    sk_history_get_item(h, i, &length, &item, &state);
    if (chunk_closes_before(states.size(), bytes.size(), length)) close_chunk(false, i);
    if (sk_net_log_records())
      sk_log(0, "SRV->CLI history %d size:%d offset:%d\n", static_cast<int>(i), static_cast<int>(length),
             static_cast<int>(bytes.size()));
    states.push_back(static_cast<uint8_t>(state));
    uint8_t le[4] = {static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8),
                     static_cast<uint8_t>(length >> 16), static_cast<uint8_t>(length >> 24)};
    bytes.insert(bytes.end(), le, le + 4);
    bytes.insert(bytes.end(), item, item + length);
  }
  close_chunk(true, n);  // an empty one for an empty history
  queue.add_final(w.finish(), join);
  queue.send();
}

bool sk__state_welcome(sk_state_s* s, const sk::Message* msg) {
  const sk::welcome* w = msg->data_as_welcome();
  if (!w) return sync_refuse(s, "a welcome without its table");
  if (s->local_id != static_cast<sk_client_id_t>(-1)) return sync_refuse(s, "a welcome to a device not joining");
  if (w->width() < 1 || w->width() > 16384 || w->height() < 1 || w->height() > 16384)
    return sync_refuse(s, "a canvas size outside 1..16384");
  if (w->clientId() == 0 || w->clientId() == static_cast<sk_client_id_t>(-1))
    return sync_refuse(s, "a participant id the host keeps");
  s->server_time = msg->time();
  s->local_time_origin = sk_time();
  s->local_id = w->clientId();
  uint32_t width = static_cast<uint32_t>(w->width()), height = static_cast<uint32_t>(w->height());
  if (width != s->canvas->width || height != s->canvas->height) {
    release(s->canvas);
    s->canvas = sk__canvas_create(s, width, height);
    if (s->device) s->device->canvas = s->canvas;
    s->canvas->add_layer(0, 0);  // the host's first layer, made with its state
  }
  sk__state_clear_clients(s);
  sk__state_add_client(s, sk_client_create(s, 0));
  release(s->history);
  s->history = sk_history_create(s);
  // Room for the announced history, up to a bound: the count is the host's
  // word. The net thread made it as the welcome came in (sk_net_frame::room).
  sk__history_reserve(s->history, w->commandCount(), s->net ? s->net->welcome_room.get() : nullptr);
  if (s->net) s->net->welcome_room = nullptr;
  s->sync_received = 0;
  s->sync_history_total = w->commandCount();
  s->syncing = true;
  sk_state_dispatch_event(s, sk_event_sync_begin, 0, nullptr);
  return true;
}

bool sk__state_history_chunk(sk_state_s* s, const sk::Message* msg) {
  const sk::history* chunk = msg->data_as_history();
  if (!chunk) return sync_refuse(s, "a history chunk without its table");
  if (!s->syncing) return sync_refuse(s, "a history chunk outside a join");
  std::vector<sk_history_entry> commands;
  if (s->sync_chunk) {
    // Split, checked and given their states on the net thread: every check
    // below up to the states passed there.
    commands = std::move(*s->sync_chunk);
    s->sync_chunk = nullptr;
  } else {
    commands = sk_history_committed::spare_list(std::min<size_t>(chunk->states() ? chunk->states()->size() : 0, chunk_commands));
    if (!split_chunk(s, chunk, commands) || !chunk_states(s, chunk, commands)) return false;
  }
  uint32_t k = static_cast<uint32_t>(commands.size());
  if (!chunk->last() && s->sync_history_total == 0) return sync_refuse(s, "progress of an empty history");
  if (k > s->sync_history_total - s->sync_received) return sync_refuse(s, "more commands than the welcome announced");
  if (chunk->last() && s->sync_received + k != s->sync_history_total)
    return sync_refuse(s, "the last chunk ends short of the announced history");
  sk_device_run run(s->device);
  // Running a command from the history reads nothing of it: the chunk's
  // entries join it after they have run, all at once.
  for (const sk_history_entry& e : commands)
    if (e.state != sk_undo_state_undone && e.state != sk_undo_state_lost)
      sk_state_command_run(s, static_cast<uint32_t>(e.bytes.size()), e.bytes.data(), sk_origin_history);
  sk__history_adopt_committed(s->history, commands);
  s->sync_received += k;
  if (chunk->last()) {
    s->syncing = false;
    if (s->net) s->net->synced.store(true, std::memory_order_relaxed);
    sk_log(1, "Client all synced up with history!\n");
    sk_state_dispatch_event(s, sk_event_sync_end, 0, nullptr);
  } else {
    float progress = static_cast<float>(s->sync_received) / static_cast<float>(s->sync_history_total);
    sk_state_dispatch_event(s, sk_event_sync_progress, sizeof progress, &progress);
  }
  return true;
}
