// The net thread and the ENet side of the link (see sk_net.h). The thread
// sleeps on the ENet socket and a wake-up counter, at most 50 ms; it sends
// what the main thread queued, services ENet without blocking and hands
// received frames, joins, departures and, every 50 ms, a flush request to
// the main thread.
#include "sk/sk_net.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include "platform/dispatch/dispatch.h"
#include "sk/sk_client.h"
#include "sk/sk_event.h"
#include "sk/sk_frame.h"
#include "sk/sk_history.h"
#include "sk/sk_log.h"
#include "sk/sk_net_shapes.h"
#include "sk/sk_net_unpack.h"
#include "sk/sk_state.h"
#include "sk/sk_thread.h"
#include "sk/sk_time.h"

namespace {

// The frame's length as the packet's header gives it, but no more than a
// small multiple of the packet (the decoder's first step): room made for a
// frame before it is decoded, so that a header that lies costs no more than
// a step of output.
constexpr size_t records_reserve_ratio = 32;

size_t first_step_bytes(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const size_t n = data[1] | (data[2] << 8) | (data[3] << 16);
  return std::min(n, records_reserve_ratio * size);
}

// Room for a frame's records before the first of them is decoded (see
// first_step_bytes).
size_t records_reserve(const uint8_t* data, size_t size);

// Hands received frames to the main thread, in one job.
void hand_over(sk_net_s* net, std::vector<sk_net_frame>& received);

struct peer_record {
  sk_client_id_t id;
};

std::string address_text(const ENetAddress& a) {
  char text[64] = "";
  in_addr in{};
  in.s_addr = a.host;
  inet_ntop(AF_INET, &in, text, sizeof text);
  return text;
}

// -1 until decided: then the environment's answer, unless set.
std::atomic<int> g_log_records{-1};

// The link's zstd contexts, made on the net thread (at its start, while the
// connection is being set up) rather than by the thread that starts the link.
void make_contexts(sk_net_s* net) {
  if (!net->compressor) net->compressor = ZSTD_createCCtx();
  if (!net->decompressor) net->decompressor = ZSTD_createDCtx();
}

// A copy of the frame under another frame number (its last two bytes).
std::vector<uint8_t> renumbered(const std::vector<uint8_t>& frame, int number) {
  std::vector<uint8_t> copy;
  copy.reserve(frame.size());
  copy.assign(frame.begin(), frame.end() - 2);
  sk__frame_add_number(copy, static_cast<uint16_t>(number));
  return copy;
}

void log_records(const std::vector<uint8_t>& frame) {
  if (!sk_net_log_records()) return;
  sk__msg_stream_read(frame.data(), frame.size(), [](uint32_t length, const uint8_t* p, uint8_t state) {
    if (!sk__msg_verify(p, length)) return true;
    std::vector<uint64_t> copy((length + 7) / 8);  // read from aligned storage
    memcpy(copy.data(), p, length);
    const sk::Message* m = sk::GetMessage(reinterpret_cast<const uint8_t*>(copy.data()));
    if (auto ack = m->data_as_serverAck())
      sk_log(0, "    %s seq(%d) idx(%d) %d bytes state %d\n", sk__msg_type_name(m->data_type()), ack->seq(),
             static_cast<int>(ack->idx()), static_cast<int>(length), state);
    else
      sk_log(0, "    %s %d bytes state %d\n", sk__msg_type_name(m->data_type()), static_cast<int>(length), state);
    return true;
  });
}

ENetPeer* find_peer(sk_net_s* net, sk_client_id_t id) {
  ENetHost* host = net->server_host;
  for (size_t i = 0; i < host->peerCount; ++i) {
    ENetPeer* p = &host->peers[i];
    auto* rec = static_cast<peer_record*>(p->data);
    if (rec && rec->id == id) return p;
  }
  return nullptr;
}

// Main thread: a participant's link is gone; every device removes it.
void remove_participant(sk_net_s* net, sk_client_id_t id) {
  sk_state_s* s = net->state;
  s->builder.Clear();
  auto table = sk::CreateclientRemove(s->builder);
  sk__msg_finish(s->builder, id, sk::MessageData_clientRemove, table.Union(), 0, 0);
  std::vector<uint8_t> bytes(s->builder.GetBufferPointer(), s->builder.GetBufferPointer() + s->builder.GetSize());
  sk_state_command_run(s, static_cast<uint32_t>(bytes.size()), bytes.data(), sk_origin_local);
}

// Net thread: the participant of `peer` has gone; the main thread removes it
// everywhere.
void server_forget_peer(sk_net_s* net, ENetPeer* peer, const char* how) {
  auto* rec = static_cast<peer_record*>(peer->data);
  if (!rec) return;
  peer->data = nullptr;
  sk_log(1, "%s client %d %s\n", address_text(peer->address).c_str(), rec->id, how);
  sk_log(1, "%d total clients now connected\n", static_cast<int>(net->server_host->connectedPeers));
  sk_client_id_t id = rec->id;
  delete rec;
  sk_thread_run([net, id] { remove_participant(net, id); });
}

void client_lost_host(sk_net_s* net) {
  sk_thread_run([net] { sk_state_dispatch_event(net->state, sk_event_disconnected, 0, nullptr); });
}

// Places of the workers' line dropped (see sk_net_unpacker): at the first, a
// packet that could not be decoded, the link is cut as for one decoded on
// the net thread, after the frames before it; the net thread cuts the peer
// off at its next turn (cut_after_failure).
void unpack_dropped(sk_net_s* net, size_t dropped, bool failure) {
  if (failure) {
    sk_log(1, "Dropping the link: a packet that cannot be decoded\n");
    client_lost_host(net);
    sk__net_wake(net);
  }
  net->intake.dropped(dropped);
}

// Net thread: cuts the host off once a packet a worker decoded failed.
void cut_after_failure(sk_net_s* net, bool& cut) {
  if (cut || !net->client_peer || !net->unpacker->failed()) return;
  enet_peer_disconnect_now(net->client_peer, 0);
  cut = true;
}

void log_sent(const sk_net_send& send, ENetPacket* packet) {
  const std::vector<uint8_t>& frame = *send.frame;
  const int number = send.number >= 0 ? send.number : sk__frame_number(frame);
  sk_log(0, "[%s] %s frame %d, %d bytes compressed to %d\n", send.name.c_str(), send.kind, number,
         static_cast<int>(frame.size()), static_cast<int>(packet->dataLength));
  log_records(frame);
}

ENetPeer* peer_of(sk_net_s* net, sk_client_id_t to) {
  if (net->server_host) return find_peer(net, to);
  return net->client_peer;
}

// Sends the frames at the front of the queue whose packets are made; a frame
// still being compressed holds back every one queued after it.
void send_ready(sk_net_s* net) {
  while (!net->sends.empty()) {
    sk_net_send& send = net->sends.front();
    bool failed = false;
    ENetPacket* packet = sk__net_history_packet_take(net, send.packet, send.join, failed);
    if (!packet && !failed) return;
    if (packet) {
      log_sent(send, packet);
      ENetPeer* peer = peer_of(net, send.to);
      if (!peer || enet_peer_send(peer, 0, packet) < 0) enet_packet_destroy(packet);
    }
    net->sends.pop_front();
  }
}

// Queues a frame to go out after those queued before it: a history frame of
// a join (`join` not 0) is compressed on a worker unless its packet is kept
// (under frame number `number` when not -1), any other frame here and now,
// unless a worker is making its packet already (`compressing`).
void send_frame(sk_net_s* net, sk_client_id_t to, const std::shared_ptr<const std::vector<uint8_t>>& bytes,
                uint32_t join, const char* kind, const std::string& name,
                std::shared_ptr<sk_net_compressed> compressing = nullptr, int number = -1) {
  IM_ASSERT(number < 0 || join);
  sk_net_send send;
  send.to = to;
  send.frame = bytes;
  send.join = join;
  send.number = number;
  send.kind = kind;
  send.name = name;
  if (compressing)
    send.packet.compressing = std::move(compressing);
  else if (join)
    send.packet = sk__net_history_packet_start(net, bytes, join, number);
  else
    send.packet.packet = sk__net_packet_encode(net, *bytes);
  if (!send.packet.packet && !send.packet.compressing) return;
  net->sends.push_back(std::move(send));
  send_ready(net);
}

// The commands of the chunk as entries appended to `out`; false when one
// runs past the chunk or fails verification, or when `out` would pass
// `limit` entries.
bool chunk_commands_prepared(const sk::history* chunk, std::vector<sk_history_entry>& out, size_t limit,
                             sk_net_shapes& shapes) {
  if (!chunk->bytes()) return true;
  const uint8_t* p = chunk->bytes()->data();
  const size_t n = chunk->bytes()->size();
  for (size_t at = 0; at < n;) {
    uint32_t length;
    if (n - at < 4 || out.size() == limit) return false;
    std::memcpy(&length, p + at, 4);
    at += 4;
    if (n - at < length) return false;
    sk_history_bytes& bytes = out.emplace_back().bytes;  // aligned: verified in place
    bytes.assign(p + at, p + at + length);
    if (!shapes.verify(bytes.data(), length)) return false;
    at += length;
  }
  return true;
}

// The chunk's state bytes into its entries: one per command, each a known
// state.
bool chunk_states_prepared(const sk::history* chunk, std::vector<sk_history_entry>& list) {
  const size_t k = chunk->states() ? chunk->states()->size() : 0;
  if (k != list.size()) return false;
  for (size_t j = 0; j < k; ++j) {
    const uint8_t state = chunk->states()->Get(static_cast<flatbuffers::uoffset_t>(j));
    if (state > sk_undo_state_lost) return false;
    list[j].state = state;
  }
  return true;
}

}  // namespace

namespace {

size_t record_words(uint32_t length) { return (length + 7) / 8 + 1; }

// The entries of the history chunks among aligned records (see
// sk__net_history_prepare).
bool prepare_records(const sk_net_records& records, std::vector<std::vector<sk_history_entry>>& entries) {
  entries.clear();
  bool chunks = false;
  size_t left = sk_net_prepared_commands;
  sk_net_shapes shapes;
  for (size_t i = 0; i < records.list.size(); ++i) {
    const sk::history* chunk = records.list[i].msg()->data_as_history();
    if (!chunk) continue;  // no list of its own (a frame of relayed commands makes none)
    chunks = true;
    entries.resize(i + 1);
    std::vector<sk_history_entry>& list = entries.back();
    list = sk_history_committed::spare_list(chunk->states() ? std::min<size_t>(chunk->states()->size(), left) : 0);
    bool prepared = chunk_commands_prepared(chunk, list, left, shapes) && chunk_states_prepared(chunk, list);
    left -= list.size();
    if (!prepared) {
      entries.clear();
      return false;
    }
  }
  if (!chunks) entries.clear();
  return chunks;
}

}  // namespace

void sk_net_records::copy(const std::vector<uint8_t>& frame) {
  size_t words = 0;
  sk__msg_stream_read(frame.data(), frame.size(), [&](uint32_t length, const uint8_t*, uint8_t) {
    words += record_words(length);
    return true;
  });
  reset(words);
  sk__msg_stream_read(frame.data(), frame.size(), [&](uint32_t length, const uint8_t* p, uint8_t state) {
    add(length, p, state);
    return true;
  });
}

namespace {

// Records' storage kept for the next frames received (see
// sk_net_records::spare). Never destroyed: frames may go while the process
// exits.
struct spare_records {
  static constexpr size_t kept = sk_net_received_kept;
  static constexpr size_t kept_words = sk_net_received_kept_bytes / 8;
  std::mutex mutex;
  std::vector<sk_net_records> blocks;
};

spare_records& spare_records_store() {
  static spare_records* s = new spare_records();
  return *s;
}

}  // namespace

sk_net_records sk_net_records::spare(size_t words) {
  spare_records& s = spare_records_store();
  std::lock_guard<std::mutex> lock(s.mutex);
  for (size_t i = s.blocks.size(); i-- > 0;)
    if (s.blocks[i].capacity >= words) {
      sk_net_records r = std::move(s.blocks[i]);
      s.blocks[i] = std::move(s.blocks.back());
      s.blocks.pop_back();
      return r;
    }
  return {};
}

void sk_net_records::keep(sk_net_records&& records) {
  if (!records.storage || records.storage.use_count() > 1 || records.capacity > spare_records::kept_words) return;
  records.list.clear();
  records.used = 0;
  spare_records& s = spare_records_store();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.blocks.size() < spare_records::kept) s.blocks.push_back(std::move(records));
}

sk_net_frame_pool& sk__net_received_frames() {
  static sk_net_frame_pool* pool = new sk_net_frame_pool(sk_net_received_kept, sk_net_received_kept_bytes);
  return *pool;
}

void sk_net_records::reset(size_t words) {
  list.clear();
  used = 0;
  if (words > capacity || storage.use_count() > 1) {
    capacity = std::max<size_t>(words, 1);
    storage.reset(new uint64_t[capacity]);
  }
}

void sk_net_records::grow(size_t words) {
  const size_t grown = std::max(words, 2 * capacity);
  std::shared_ptr<uint64_t[]> block(new uint64_t[grown]);
  if (used) std::memcpy(block.get(), storage.get(), used * 8);
  for (record& r : list) r.words = block.get() + (r.words - storage.get());
  storage = std::move(block);
  capacity = grown;
}

const sk_net_records::record& sk_net_records::add(uint32_t length, const uint8_t* payload, uint8_t state) {
  const size_t n = record_words(length);
  if (used + n > capacity || storage.use_count() > 1) grow(used + n);
  uint64_t* at = storage.get() + used;
  at[n - 1] = 0;
  if (n >= 2) at[n - 2] = 0;
  std::memcpy(at, payload, length);
  used += n;
  return list.emplace_back(record{at, length, state});
}

bool sk__net_history_prepare(const std::vector<uint8_t>& frame, std::vector<std::vector<sk_history_entry>>& entries) {
  entries.clear();
  if (!sk__frame_check(frame.data(), frame.size())) return false;
  sk_net_records records;
  records.copy(frame);
  return prepare_records(records, entries);
}

void sk__net_frame_prepare(sk_net_frame& f) {
  if (f.records.list.empty()) f.records.copy(f.bytes);
  f.history_verified = prepare_records(f.records, f.history);
  if (!f.history_verified && !f.records_verified) f.records = sk_net_records{};
}

bool sk__net_history_commands_verified(const std::vector<uint8_t>& frame) {
  std::vector<std::vector<sk_history_entry>> entries;
  return sk__net_history_prepare(frame, entries);
}

namespace {

// Every second of traffic, the link's counts to the main thread.
void report_stats(sk_net_s* net) {
  double now = sk_time();
  if (now - net->last_stats_time < 1.0) return;
  net->last_stats_time = now;
  ENetHost* h = net->server_host ? net->server_host : net->client_host;
  uint32_t stats[4] = {h->totalReceivedData, h->totalReceivedPackets, h->totalSentData, h->totalSentPackets};
  std::vector<uint32_t> copy(stats, stats + 4);
  sk_thread_run([net, copy] { sk_state_dispatch_event(net->state, sk_event_net_stats, 16, copy.data()); });
}

// A joined or joining device's frame of one packet, on the net thread or a
// worker (with a decompression context of its own): decoded into kept
// storage given back once the main thread has run it (hand_over), every
// record copied into an aligned block and verified there, a welcome's room
// made, and a frame of history chunks prepared (sk__net_frame_prepare)
// unless the main thread, having run everything before it, would otherwise
// wait: it then prepares the frame while the net thread decodes the next.
// The packet is destroyed.
bool client_frame_of(sk_net_s* net, ZSTD_DCtx* dctx, ENetPacket* packet, sk_net_frame& f) {
  f.bytes = sk__net_received_frames().take(first_step_bytes(packet->data, packet->dataLength));
  f.records = sk_net_records::spare(records_reserve(packet->data, packet->dataLength));
  std::string error;
  const bool ok = sk__packet_decode_records(dctx, packet->data, packet->dataLength, f.bytes, f.records, error);
  enet_packet_destroy(packet);
  if (!ok) {
    sk_log(1, "Packet decompress error: %s\n", error.c_str());
    return false;
  }
  f.records_verified = true;
  for (const sk_net_records::record& r : f.records.list)
    if (const sk::welcome* w = r.msg()->data_as_welcome()) {
      f.welcome = true;
      f.room = std::make_shared<sk_history_room>(sk__history_room(w->commandCount()));
    }
  const bool chunks = std::any_of(f.records.list.begin(), f.records.list.end(), [](const sk_net_records::record& r) {
    return r.msg()->data_type() == sk::MessageData_history;
  });
  f.prepare = chunks && net->intake.caught_up();
  if (!f.prepare) sk__net_frame_prepare(f);
  return true;
}

// A frame of at least this many bytes (as its packet's header gives them)
// that comes while the device joins goes in the line that the workers
// decode too (sk_net_unpacker): a join's history frames, about 140 KB each,
// take the net thread about 0.1 ms each to decode, copy, verify and
// prepare, and come faster than that. Once the history is in, the frames of
// live commands are decoded on the net thread alone, as before.
constexpr size_t line_frame_bytes = 64 * 1024;

bool decoded_in_line(const sk_net_s* net, const ENetPacket* packet) {
  if (net->synced.load(std::memory_order_relaxed) || packet->dataLength < 4) return false;
  const uint8_t* p = packet->data;
  return (p[1] | (p[2] << 8) | (p[3] << 16)) >= static_cast<int>(line_frame_bytes);
}

// The packet queued in line, and a worker woken to decode it unless the net
// thread gets to it first (decode_queued).
void queue_for_workers(sk_net_s* net, ENetPacket* packet) {
  net->unpacker->queue(packet);
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [line = net->unpacker] {
    ZSTD_DCtx* dctx = sk_net_unpacker::take_context();
    line->decode_next(dctx);
    sk_net_unpacker::give_context(dctx);
  });
}

// A joined or joining device takes in a packet. It first takes in and
// acknowledges what reached its socket (a service without events: the
// packets wait in ENet's queue): ENet reads the socket only once every
// packet taken in is handed out, and the host, whose window of
// unacknowledged data is full, would wait through the decoding of each batch
// of the history. A history frame goes in line (decoded_in_line): to the
// workers while frames before it are in line or others wait behind it in
// ENet's queue, else decoded here at once, as no woken worker would start
// it sooner (the first frame of a join comes alone). Other frames are
// decoded here, and wait in line behind any history frame still there.
void client_receive(sk_net_s* net, ENetPacket* packet, std::vector<sk_net_frame>& received) {
  enet_host_service(net->client_host, nullptr, 0);
  net->intake.took();
  sk_net_unpacker& line = *net->unpacker;
  if (line.failed()) {  // the link is being cut: nothing after the bad packet runs
    enet_packet_destroy(packet);
    net->intake.dropped();
    return;
  }
  if (decoded_in_line(net, packet)) {
    hand_over(net, received);  // what came before goes first
    if (line.busy() || !enet_list_empty(&net->client_peer->dispatchedCommands)) return queue_for_workers(net, packet);
    line.queue(packet);
    line.decode_next(net->decompressor);
    return;
  }
  make_contexts(net);
  sk_net_frame f;
  const bool ok = client_frame_of(net, net->decompressor, packet, f);
  if (line.busy()) return line.fill(line.take_place(), std::move(f), ok);
  if (ok) return received.push_back(std::move(f));
  sk_log(1, "Dropping the link: a packet that cannot be decoded\n");
  enet_peer_disconnect_now(net->client_peer, 0);
  client_lost_host(net);
  net->intake.dropped();
}

void handle_event(sk_net_s* net, ENetEvent& ev, std::vector<sk_net_frame>& received) {
  bool server = net->server_host != nullptr;
  switch (ev.type) {
    case ENET_EVENT_TYPE_CONNECT:
      if (server) {
        auto* rec = new peer_record{net->next_client_id++};
        ev.peer->data = rec;
        // The main thread makes the join while this thread logs it.
        sk_client_id_t id = rec->id;
        sk_thread_run([net, id] { sk__state_net_join(net->state, id); });
        sk_log(1, "New client %d connected from %s port %d\n", rec->id, address_text(ev.peer->address).c_str(),
               ev.peer->address.port);
        sk_log(1, "%d total clients now connected\n", static_cast<int>(net->server_host->connectedPeers));
      } else {
        // The host takes the device in only once it has the acknowledgement
        // of its answer (queued by ENet as the answer came in, and otherwise
        // sent at the next service): it goes now, before the line is logged
        // and the main thread woken, which may take this thread's processor.
        enet_host_flush(net->client_host);
        sk_log(1, "Client connected\n");
      }
      sk_thread_run([net] { sk_state_dispatch_event(net->state, sk_event_connected, 0, nullptr); });
      break;
    case ENET_EVENT_TYPE_DISCONNECT:
      if (server) {
        server_forget_peer(net, ev.peer, "disconnected");
      } else {
        sk_log(1, "Client disconnected\n");
        client_lost_host(net);
      }
      break;
    case ENET_EVENT_TYPE_RECEIVE: {
      if (!server) {
        client_receive(net, ev.packet, received);
        report_stats(net);
        break;
      }
      sk_net_frame f;
      auto* rec = static_cast<peer_record*>(ev.peer->data);
      bool ok = sk__net_packet_decode(net, ev.packet, f.bytes);
      if (!rec) break;  // a peer already cut off
      if (!ok) {
        sk_log(1, "Dropping the link: a packet that cannot be decoded\n");
        enet_peer_disconnect_now(ev.peer, 0);
        server_forget_peer(net, ev.peer, "cut off");
        break;
      }
      f.from = rec->id;
      received.push_back(std::move(f));
      report_stats(net);
      break;
    }
    default:
      break;
  }
}

// Sleeps until a datagram arrives, a job is queued (or the link stops) or
// 50 ms pass; then empties the wake-up counter if it was set (one read takes
// the whole count).
void wait_for_work(sk_net_s* net, ENetHost* host) {
  pollfd fds[2] = {{static_cast<int>(host->socket), POLLIN, 0}, {net->wake_fd, POLLIN, 0}};
  poll(fds, 2, 50);
  if (!(fds[1].revents & POLLIN)) return;
  uint64_t count;
  ssize_t n = read(net->wake_fd, &count, sizeof count);  // fails only when another read took the count
  (void)n;
}

// Received frames go to the main thread in batches of about this many
// bytes at most. A frame of a join's history, and the welcome before it, go
// at once: the main thread applies each while the next ones are
// decompressed.
constexpr size_t hand_over_bytes = 256 * 1024;

void hand_over(sk_net_s* net, std::vector<sk_net_frame>& received) {
  if (received.empty()) return;
  const size_t n = received.size();
  auto frames = std::make_shared<std::vector<sk_net_frame>>(std::move(received));
  received.clear();
  if (net->server_host) {
    sk_thread_run([net, frames] { sk__state_net_server_frame(net->state, *frames); });
    return;
  }
  sk_thread_run([net, frames] {
    sk__state_net_client_frame(net->state, *frames);
    // Run: their storage takes the next packets' frames.
    for (sk_net_frame& f : *frames) {
      sk__net_received_frames().give(std::move(f.bytes));
      sk_net_records::keep(std::move(f.records));
    }
  });
  net->intake.handed(n);  // after the hand-over: a main thread woken by it finds the frames queued
}

void service(sk_net_s* net, ENetHost* host);

// Net thread, once it has taken in what came: decodes the packets queued in
// line that no worker has taken yet, taking in what comes meanwhile.
void decode_queued(sk_net_s* net, ENetHost* host) {
  while (net->unpacker->decode_next(net->decompressor)) service(net, host);
}

// Sends what is queued in ENet, takes in what arrived and hands the frames
// received to the main thread.
void service(sk_net_s* net, ENetHost* host) {
  std::vector<sk_net_frame> received;
  size_t bytes = 0;
  ENetEvent ev;
  while (enet_host_service(host, &ev, 0) > 0) {
    size_t before = received.size();
    handle_event(net, ev, received);
    if (received.size() == before) continue;
    bytes += received.back().bytes.size();
    const sk_net_frame& f = received.back();
    if (bytes < hand_over_bytes && !f.history_verified && !f.welcome && !f.prepare) continue;
    hand_over(net, received);
    bytes = 0;
  }
  hand_over(net, received);
}

void net_thread(sk_net_s* net) {
  sk_log(1, "Net thread started.\n");
  sk_thread_set_name("Net thread [%s]", net->user_name.c_str());
  add_ref(net);
  make_contexts(net);
  bool server = net->server_host != nullptr;
  ENetHost* host = server ? net->server_host : net->client_host;
  // The thread wakes for every datagram (so ENet's acknowledgements and
  // window keep pace with a transfer) and every queued job, and at least
  // every 50 ms; pending commands are flushed every 50 ms.
  auto last_flush = std::chrono::steady_clock::now();
  std::vector<std::function<void()>> jobs;
  bool cut = false;
  while (net->running.load(std::memory_order_acquire)) {
    {
      std::lock_guard<std::mutex> lock(net->mutex);
      jobs.swap(net->jobs);
    }
    if (jobs.empty()) wait_for_work(net, host);
    // Each packet starts out as soon as it and those before it are made, and
    // acknowledgements keep coming while the workers compress the next
    // ones: a join's frames reach the joining device one after another
    // instead of all at the end.
    for (auto& job : jobs) {
      job();
      service(net, host);
    }
    jobs.clear();
    send_ready(net);
    service(net, host);
    if (!server) {
      decode_queued(net, host);
      cut_after_failure(net, cut);
    }
    auto now = std::chrono::steady_clock::now();
    if (now - last_flush < std::chrono::milliseconds(50)) continue;
    last_flush = now;
    if (!server || host->connectedPeers > 0) sk_thread_run([net] { sk__state_net_flush_pending(net->state); });
  }
  // The frames the workers still decode go to the main thread before the
  // link stops (sk_state_net_stop runs them), as those handed over here do.
  if (!server) {
    while (net->unpacker->decode_next(net->decompressor)) {
    }
    net->unpacker->wait_until_filled();
  }
  if (server) {
    for (size_t i = 0; i < host->peerCount; ++i)
      if (host->peers[i].data) {
        server_forget_peer(net, &host->peers[i], "disconnected at stop");
        enet_peer_disconnect_now(&host->peers[i], 0);
      }
  } else if (net->client_peer) {
    enet_peer_disconnect_now(net->client_peer, 0);
  }
  for (sk_net_send& send : net->sends)
    if (send.packet.packet) enet_packet_destroy(send.packet.packet);
  net->sends.clear();
  enet_host_flush(host);
  enet_host_destroy(host);
  net->server_host = net->client_host = nullptr;
  net->client_peer = nullptr;
  sk_log(1, "Net thread [%s] ended.\n", net->user_name.c_str());
  release(net);
}

bool enet_ready() {
  static bool ok = [] {
    if (enet_initialize() != 0) {
      sk_log(1, "An error occurred while initializing ENet.\n");
      return false;
    }
    return true;
  }();
  return ok;
}

sk_net_s* new_net(sk_state_s* s) {
  auto* net = new sk_net_s();
  net->state = s;
  net->user_name = s->user_name;
  s->net = net;
  return net;
}

void start(sk_net_s* net) {
  net->running.store(true, std::memory_order_release);
  net->thread.start([net] { net_thread(net); });
}

}  // namespace

void sk_net_set_log_records(bool on) { g_log_records.store(on ? 1 : 0); }

bool sk_net_log_records() {
  int on = g_log_records.load();
  if (on < 0) {
    const char* env = std::getenv("INKMOOR_SK_LOG_RECORDS");
    int want = env && std::strcmp(env, "1") == 0 ? 1 : 0;
    g_log_records.compare_exchange_strong(on, want);
    on = g_log_records.load();
  }
  return on == 1;
}

sk_net_s::sk_net_s() {
  wake_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  IM_ASSERT(wake_fd >= 0);
  compressors = std::make_shared<sk_net_compressors>(wake_fd);
}

sk_net_compressors::sk_net_compressors(int link_wake_fd) : wake_fd(fcntl(link_wake_fd, F_DUPFD_CLOEXEC, 0)) { IM_ASSERT(wake_fd >= 0); }

sk_net_compressors::~sk_net_compressors() {
  for (ZSTD_CCtx* c : idle) ZSTD_freeCCtx(c);
  close(wake_fd);
}

ZSTD_CCtx* sk_net_compressors::take() {
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (!idle.empty()) {
      ZSTD_CCtx* c = idle.back();
      idle.pop_back();
      return c;
    }
  }
  return ZSTD_createCCtx();
}

void sk_net_compressors::give(ZSTD_CCtx* context) {
  std::lock_guard<std::mutex> lock(mutex);
  idle.push_back(context);
}

sk_net_s::~sk_net_s() {
  IM_ASSERT(!thread.joinable());
  ZSTD_freeCCtx(compressor);  // either may be null
  ZSTD_freeDCtx(decompressor);
  close(wake_fd);
}

void sk_state_net_host(sk_state_s* s, uint16_t port) {
  IM_ASSERT(s && !s->net && s->local_id == 0);
  enet_ready();
  sk_net_s* net = new_net(s);
  ENetAddress address{};
  address.host = ENET_HOST_ANY;
  address.port = port;
  net->server_host = enet_host_create(&address, sk_net_max_peers, 2, 0, 0);
  if (!net->server_host) {
    sk_log(1, "Error starting server\n");
    release(net);
    s->net = nullptr;
    return;
  }
  net->port = net->server_host->address.port;  // the system's choice for port 0
  sk_log(1, "Listening on %s port %d\n", address_text(net->server_host->address).c_str(), net->port);
  start(net);
}

void sk_state_net_connect(sk_state_s* s, const char* host_text, uint16_t port) {
  IM_ASSERT(s && !s->net && host_text);
  s->local_id = static_cast<sk_client_id_t>(-1);
  release(s->history);
  s->history = sk_history_create(s);
  enet_ready();
  sk_net_s* net = new_net(s);
  net->client_host = enet_host_create(nullptr, 1, 2, 0, 0);
  if (!net->client_host) {
    release(net);
    s->net = nullptr;
    return;
  }
  ENetAddress address{};
  // A numeric address is read as it is, without the resolver (about 40 us
  // of the join); a name is looked up.
  if (enet_address_set_host_ip(&address, host_text) != 0) enet_address_set_host(&address, host_text);
  address.port = port;
  net->port = port;
  // The host takes the datagram size the joining device asks for (ENet
  // made the peer with its default).
  net->client_host->mtu = sk__net_datagram_size(address);
  net->client_host->peers[0].mtu = net->client_host->mtu;
  net->unpacker = std::make_shared<sk_net_unpacker>(
      [net](ZSTD_DCtx* dctx, ENetPacket* packet, sk_net_frame& f) { return client_frame_of(net, dctx, packet, f); },
      [net](std::vector<sk_net_frame>& frames) { hand_over(net, frames); },
      [net](size_t dropped, bool failure) { unpack_dropped(net, dropped, failure); });
  net->client_peer = enet_host_connect(net->client_host, &address, 2, 0);
  // The connection request goes out now, while the thread starts: the host
  // answers meanwhile.
  enet_host_flush(net->client_host);
  start(net);
}

void sk__state_net_loopback(sk_state_s* s, bool host,
                            std::function<void(sk_client_id_t to, std::vector<uint8_t> frame)> deliver) {
  IM_ASSERT(s && !s->net && deliver);
  if (!host) {
    IM_ASSERT(s->local_id == 0);
    s->local_id = static_cast<sk_client_id_t>(-1);
    release(s->history);
    s->history = sk_history_create(s);
  }
  new_net(s)->loopback = std::move(deliver);
}

void sk_state_net_stop(sk_state_s* s) {
  IM_ASSERT(s && s->net);
  sk_net_s* net = s->net;
  net->running.store(false, std::memory_order_release);
  sk__net_wake(net);
  if (net->thread.joinable()) net->thread.join();
  sk_thread_run_flush();
  // The jobs handed over may have queued more work for the thread; it is gone.
  net->jobs.clear();
  release(net);
  s->net = nullptr;
}

void sk__net_wake(sk_net_s* net) {
  uint64_t one = 1;
  ssize_t n = write(net->wake_fd, &one, sizeof one);  // fails only when the counter is full: awake anyway
  (void)n;
}

void sk__net_queue(sk_net_s* net, std::function<void()> job) {
  {
    std::lock_guard<std::mutex> lock(net->mutex);
    net->jobs.push_back(std::move(job));
  }
  sk__net_wake(net);
}

void sk__net_msg_queue_server_frame(sk_net_s* net, std::vector<uint8_t> frame, sk_client_id_t id, uint32_t join) {
  IM_ASSERT(net && frame.size() <= sk_frame_max);
  if (net->loopback) {
    IM_ASSERT(sk__state_find_client(net->state, id));
    return net->loopback(id, std::move(frame));
  }
  sk__net_msg_queue_server_frame(net, net->frame_pool->share(std::move(frame)), id, join);
}

void sk__net_msg_queue_server_frame(sk_net_s* net, std::shared_ptr<const std::vector<uint8_t>> bytes,
                                    sk_client_id_t id, uint32_t join) {
  IM_ASSERT(net && bytes && bytes->size() <= sk_frame_max);
  sk_client_s* c = sk__state_find_client(net->state, id);
  IM_ASSERT(c);
  if (net->loopback) return net->loopback(id, *bytes);
  std::string name = sk_client_get_name(c);
  sk__net_queue(net, [net, bytes, id, name, join] {
    if (find_peer(net, id)) send_frame(net, id, bytes, join, "server", name);
  });
}

void sk__net_msg_queue_server_frames(sk_net_s* net, std::vector<sk_net_queued_frame> frames, sk_client_id_t id) {
  IM_ASSERT(net);
  if (frames.empty()) return;
  sk_client_s* c = sk__state_find_client(net->state, id);
  IM_ASSERT(c);
  for (const sk_net_queued_frame& f : frames) IM_ASSERT(f.frame && f.frame->size() <= sk_frame_max);
  if (net->loopback) {
    for (const sk_net_queued_frame& f : frames) net->loopback(id, f.number < 0 ? *f.frame : renumbered(*f.frame, f.number));
    return;
  }
  std::string name = sk_client_get_name(c);
  // Every packet is started (a kept one copied, the others handed to the
  // workers) before the thread services ENet again, so a frame queued in a
  // job after this one starts compressing at once too. Only a frame
  // compressed here, on the net thread, lets what is queued before it go out
  // first.
  auto shared = std::make_shared<const std::vector<sk_net_queued_frame>>(std::move(frames));
  sk__net_queue(net, [net, shared, id, name] {
    for (size_t i = 0; i < shared->size(); ++i) {
      const sk_net_queued_frame& f = (*shared)[i];
      if (i > 0 && !f.join && !f.compressing) service(net, net->server_host);
      if (!find_peer(net, id)) return;
      send_frame(net, id, f.frame, f.join, "server", name, f.compressing, f.number);
    }
  });
}

void sk__net_msg_queue_client_frame(sk_net_s* net, std::vector<uint8_t> frame) {
  IM_ASSERT(net && frame.size() <= sk_frame_max);
  if (net->loopback) return net->loopback(0, std::move(frame));
  auto bytes = net->frame_pool->share(std::move(frame));
  sk__net_queue(net, [net, bytes] {
    if (net->client_peer) send_frame(net, 0, bytes, 0, "client", net->user_name);
  });
}

void sk__net_drop_client(sk_net_s* net, sk_client_id_t id) {
  if (net->loopback) {
    sk_thread_run([net, id] { remove_participant(net, id); });
    return;
  }
  sk__net_queue(net, [net, id] {
    ENetPeer* peer = find_peer(net, id);
    if (!peer) return;
    enet_peer_disconnect_now(peer, 0);
    server_forget_peer(net, peer, "cut off");
  });
}

void sk__net_drop_host(sk_net_s* net) {
  if (net->failed) return;
  net->failed = true;
  if (net->loopback) return client_lost_host(net);
  sk__net_queue(net, [net] {
    if (!net->client_peer) return;
    enet_peer_disconnect_now(net->client_peer, 0);
    net->client_peer = nullptr;
    client_lost_host(net);
  });
}

uint32_t sk__net_datagram_size(const ENetAddress& address) {
  constexpr int ip_and_udp_headers = 28;
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return static_cast<uint32_t>(ENET_HOST_DEFAULT_MTU);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = address.host;
  to.sin_port = htons(address.port);
  int route_mtu = 0;
  socklen_t length = sizeof route_mtu;
  const bool known = connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0 &&
                     getsockopt(fd, IPPROTO_IP, IP_MTU, &route_mtu, &length) == 0;
  close(fd);
  const uint32_t largest = ENET_PROTOCOL_MAXIMUM_MTU, usual = ENET_HOST_DEFAULT_MTU;
  return known && route_mtu >= static_cast<int>(largest) + ip_and_udp_headers ? largest : usual;
}

ENetPacket* sk__net_packet_encode(sk_net_s* net, const std::vector<uint8_t>& frame) {
  // Compressed straight into the packet, which is then cut to its length
  // (ENet shrinks a packet in place).
  ENetPacket* packet = enet_packet_create(nullptr, sk__packet_bound(frame.size()), ENET_PACKET_FLAG_RELIABLE);
  if (!packet) return nullptr;
  make_contexts(net);
  std::string error;
  size_t length = sk__packet_encode_into(net->compressor, frame.data(), frame.size(), packet->data, error);
  if (length == 0) {
    sk_log(1, "Packet compress error: %s\n", error.c_str());
    enet_packet_destroy(packet);
    return nullptr;
  }
  enet_packet_resize(packet, length);
  return packet;
}

namespace {

void drop_kept(sk_net_s* net, std::vector<sk_net_kept_packet>::iterator k) {
  net->kept_bytes -= k->frame->size() + k->packet.size();
  net->kept.erase(k);
}

// Drops the packets sent longest ago until the kept ones fit the limit.
void trim_kept(sk_net_s* net) {
  auto& kept = net->kept;
  while (net->kept_bytes > net->kept_limit && !kept.empty())
    drop_kept(net, std::min_element(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.used < b.used; }));
}

// A new join begins: what the last one did not send is of no more use.
void begin_kept_join(sk_net_s* net, uint32_t join) {
  if (join == net->kept_join) return;
  for (size_t i = net->kept.size(); i-- > 0;)
    if (net->kept[i].join != net->kept_join) drop_kept(net, net->kept.begin() + static_cast<std::ptrdiff_t>(i));
  net->kept_join = join;
}

}  // namespace

namespace {

// The kept packet of this very frame (the same bytes object), now sent for
// `join`; null when there is none.
sk_net_kept_packet* find_kept_frame(sk_net_s* net, const std::shared_ptr<const std::vector<uint8_t>>& frame,
                                    uint32_t join) {
  for (sk_net_kept_packet& k : net->kept)
    if (k.frame == frame) {
      k.used = ++net->kept_clock;
      k.join = join;
      return &k;
    }
  return nullptr;
}

void keep(sk_net_s* net, const std::shared_ptr<const std::vector<uint8_t>>& frame, std::vector<uint8_t> packet,
          uint32_t join) {
  sk_net_kept_packet k;
  k.frame = frame;
  k.packet = std::move(packet);
  k.used = ++net->kept_clock;
  k.join = join;
  net->kept_bytes += frame->size() + k.packet.size();
  net->kept.push_back(std::move(k));
  trim_kept(net);
}

ENetPacket* packet_of(const std::vector<uint8_t>& bytes) {
  return enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
}

// A copy of the kept packet of a frame of these records, now sent for
// `join`; null when there is none. One of the same number is taken first;
// one of another is copied, renumbered and kept for this frame (the bytes
// the encoder makes for it). Frames are told apart by their length and
// bytes: different records differ in their first bytes, where the
// comparison stops, and one pass over the bytes that match costs less than
// a hash of them.
ENetPacket* kept_packet(sk_net_s* net, const std::shared_ptr<const std::vector<uint8_t>>& frame, uint32_t join) {
  sk_net_kept_packet* other = nullptr;
  for (sk_net_kept_packet& k : net->kept)
    if (k.frame->size() == frame->size() &&
        std::equal(frame->begin(), frame->end() - 2, k.frame->begin())) {
      if (std::equal(frame->end() - 2, frame->end(), k.frame->end() - 2)) {
        k.used = ++net->kept_clock;
        k.join = join;
        return packet_of(k.packet);
      }
      other = &k;
    }
  if (!other) return nullptr;
  std::vector<uint8_t> renumbered = other->packet;
  sk__packet_renumber(renumbered.data(), renumbered.size(), sk__frame_number(*frame));
  ENetPacket* packet = packet_of(renumbered);
  keep(net, frame, std::move(renumbered), join);
  return packet;
}

// The frame's packet, into `job`, on a context of the link's.
void compress_job(sk_net_compressors& workers, sk_net_compressed& job) {
  const std::vector<uint8_t>& frame = *job.frame;
  ZSTD_CCtx* context = workers.take();
  job.packet.resize(sk__packet_bound(frame.size()));
  size_t length = sk__packet_encode_into(context, frame.data(), frame.size(), job.packet.data(), job.error);
  job.packet.resize(length);
  workers.give(context);
  job.done.store(true, std::memory_order_release);
}

// On a worker: the frame's packet, into `job`; then wakes the net thread.
void compress_on_worker(const std::shared_ptr<sk_net_compressors>& workers, sk_net_compressed& job) {
  compress_job(*workers, job);
  uint64_t one = 1;
  ssize_t n = write(workers->wake_fd, &one, sizeof one);  // fails only when the counter is full: awake anyway
  (void)n;
}

// The frame's packet, started on a worker.
std::shared_ptr<sk_net_compressed> compress_start(sk_net_s* net, std::shared_ptr<const std::vector<uint8_t>> frame) {
  auto job = std::make_shared<sk_net_compressed>();
  job->frame = std::move(frame);
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0),
                 [workers = net->compressors, job] { compress_on_worker(workers, *job); });
  return job;
}

}  // namespace

ENetPacket* sk__net_packet_encode_kept(sk_net_s* net, const std::shared_ptr<const std::vector<uint8_t>>& frame,
                                       uint32_t join) {
  begin_kept_join(net, join);
  if (ENetPacket* kept = kept_packet(net, frame, join)) return kept;
  ENetPacket* packet = sk__net_packet_encode(net, *frame);
  if (!packet) return nullptr;
  keep(net, frame, std::vector<uint8_t>(packet->data, packet->data + packet->dataLength), join);
  return packet;
}

sk_net_history_packet sk__net_history_packet_start(sk_net_s* net,
                                                   const std::shared_ptr<const std::vector<uint8_t>>& frame,
                                                   uint32_t join, int number) {
  begin_kept_join(net, join);
  sk_net_history_packet out;
  const bool other_number = number >= 0 && number != sk__frame_number(*frame);
  // A frame the host sends again is the one kept: no need to compare it. Its
  // packet ends with the number as the frame does, in a block of its own.
  if (sk_net_kept_packet* k = find_kept_frame(net, frame, join)) {
    out.packet = packet_of(k->packet);
    if (other_number && out.packet)
      sk__packet_renumber(out.packet->data, out.packet->dataLength, static_cast<uint16_t>(number));
    return out;
  }
  std::shared_ptr<const std::vector<uint8_t>> bytes = frame;
  if (other_number) bytes = std::make_shared<const std::vector<uint8_t>>(renumbered(*frame, number));
  out.packet = kept_packet(net, bytes, join);
  if (!out.packet) out.compressing = compress_start(net, bytes);
  return out;
}

std::shared_ptr<sk_net_compressed> sk__net_compress_start(sk_net_s* net,
                                                          std::shared_ptr<const std::vector<uint8_t>> frame) {
  return compress_start(net, std::move(frame));
}

std::shared_ptr<sk_net_compressed> sk__net_compress_now(sk_net_s* net, std::shared_ptr<const std::vector<uint8_t>> frame) {
  auto job = std::make_shared<sk_net_compressed>();
  job->frame = std::move(frame);
  compress_job(*net->compressors, *job);
  return job;
}

ENetPacket* sk__net_history_packet_take(sk_net_s* net, sk_net_history_packet& p, uint32_t join, bool& failed) {
  failed = false;
  if (p.packet) return std::exchange(p.packet, nullptr);
  if (!p.compressing) return failed = true, nullptr;
  if (!p.compressing->done.load(std::memory_order_acquire)) return nullptr;
  std::shared_ptr<sk_net_compressed> taken = std::move(p.compressing);  // taken once
  sk_net_compressed& job = *taken;
  if (job.packet.empty()) {
    sk_log(1, "Packet compress error: %s\n", job.error.c_str());
    failed = true;
    return nullptr;
  }
  ENetPacket* packet = packet_of(job.packet);
  if (join) keep(net, job.frame, std::move(job.packet), join);
  return packet;
}

bool sk__net_packet_decode(sk_net_s* net, ENetPacket* packet, std::vector<uint8_t>& out) {
  std::string error;
  // Every record is verified as soon as it is whole: a bad one ends the
  // decoding before the rest of the frame is made.
  static const sk_record_fn verify = [](uint32_t length, const uint8_t* p, uint8_t) { return sk__msg_verify(p, length); };
  make_contexts(net);
  bool ok = sk__packet_decode_bytes(net->decompressor, packet->data, packet->dataLength, out, error, &verify);
  if (!ok) sk_log(1, "Packet decompress error: %s\n", error.c_str());
  enet_packet_destroy(packet);
  return ok;
}

namespace {

size_t records_reserve(const uint8_t* data, size_t size) {
  const size_t bytes = first_step_bytes(data, size);
  // A record takes at most its length in words and two more: room for
  // the records of a frame whose records are 20 bytes or longer (a message
  // is), so a frame of many short commands is not copied into a block of
  // twice the size as it is decoded.
  return bytes / 8 + bytes / 16 + 16;
}

}  // namespace

bool sk__packet_decode_records(ZSTD_DCtx* dctx, const uint8_t* data, size_t size, std::vector<uint8_t>& out,
                               sk_net_records& records, std::string& error) {
  records.reset(records_reserve(data, size));
  const sk_record_fn copy_and_verify = [&records](uint32_t length, const uint8_t* p, uint8_t state) {
    return sk__msg_verify(records.add(length, p, state).bytes(), length);
  };
  return sk__packet_decode_bytes(dctx, data, size, out, error, &copy_and_verify);
}

bool sk__net_packet_decode_records(sk_net_s* net, ENetPacket* packet, std::vector<uint8_t>& out,
                                   sk_net_records& records) {
  std::string error;
  make_contexts(net);
  bool ok = sk__packet_decode_records(net->decompressor, packet->data, packet->dataLength, out, records, error);
  if (!ok) sk_log(1, "Packet decompress error: %s\n", error.c_str());
  enet_packet_destroy(packet);
  return ok;
}
