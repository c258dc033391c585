#pragma once
// The network link of an engine state: an ENet host in the server or client
// role, serviced by one net thread. The main thread and the net thread meet
// only in two queues: `jobs` (main to net, under `mutex`; queuing a job
// wakes the thread through `wake_fd`) and the main-thread run queue (net to
// main), beside which a joining device's net thread counts the frames it
// holds on their way to that queue (`intake`). The net thread never reads
// the engine state; every job carries what it needs.
#include <enet/enet.h>
#include <zstd.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sk/sk_history.h"
#include "sk/sk_msg.h"
#include "sk/sk_net_frame_pool.h"
#include "sk/sk_net_intake.h"
#include "sk/sk_net_thread.h"
#include "sk/sk_object.h"

struct sk_state_s;
class sk_net_unpacker;

inline constexpr uint16_t sk_net_port = 8089;
inline constexpr size_t sk_net_max_peers = 32;

// The records of a frame copied into one 8-byte aligned block, for reading
// in place: each record starts on a word; zeros fill its last word and one
// more.
struct sk_net_records {
  struct record {
    const uint64_t* words = nullptr;
    uint32_t length = 0;
    uint8_t state = 0;
    const uint8_t* bytes() const { return reinterpret_cast<const uint8_t*>(words); }
    const sk::Message* msg() const { return sk::GetMessage(bytes()); }
  };
  std::shared_ptr<uint64_t[]> storage;  // shared by copies
  size_t capacity = 0;                  // words
  size_t used = 0;                      // words
  std::vector<record> list;
  // Copies the records of a well-formed frame (sk__frame_check); reuses the
  // block when it is large enough and no copy shares it.
  void copy(const std::vector<uint8_t>& frame);
  // Empties the list and makes room for `words` before the block grows.
  void reset(size_t words);
  // Appends one record; the block grows as needed, the records before it
  // moving along. Returns the record's copy.
  const record& add(uint32_t length, const uint8_t* payload, uint8_t state);

  // Empty records in the storage of records a joined or joining device has
  // run, when one of room for `words` is kept (any thread); `keep` takes
  // back such storage once nothing else holds it (see
  // sk_net_received_kept). With the storage of the received frames themselves
  // (sk__net_received_frames), a device's net thread decodes each frame
  // into memory it has written before: fresh memory costs a page fault per
  // 4 KiB (tens of microseconds each on a busy machine), about 70 of them
  // for a history frame and its records, and a link that starts has nothing
  // of its own to give back yet.
  static sk_net_records spare(size_t words);
  static void keep(sk_net_records&& records);

 private:
  void grow(size_t words);
};

// A frame as received: its bytes and, on a host, the participant id of the
// peer that sent it.
struct sk_net_frame {
  sk_client_id_t from = 0;
  std::vector<uint8_t> bytes;
  // On a joining device: the net thread found every command inside the
  // frame's history chunks a message that passes verification and of a type
  // a history holds, and every chunk's state bytes one known state per
  // command, and made the commands into history entries with their states,
  // in `history`, one list per record of the frame up to its last chunk
  // (empty for a record that is no chunk); the main thread, which applies
  // the history, neither copies nor checks them again (it still checks
  // everything else).
  bool history_verified = false;
  // On a joining device: the frame holds the host's welcome. It goes to the
  // main thread at once, as a history frame does, so that the join begins
  // there while the history is still on its way.
  bool welcome = false;
  // With `welcome`: room made for the history it announces (see
  // sk_history_room), taken by the main thread at the welcome.
  std::shared_ptr<sk_history_room> room = nullptr;
  // On a joining device: a frame of history chunks that the net thread
  // decoded and handed over as it was, its records verified, because the
  // main thread had run everything before it and would otherwise wait: the
  // main thread prepares it (sk__net_frame_prepare) while the net thread
  // decodes the next one.
  bool prepare = false;
  std::vector<std::vector<sk_history_entry>> history = {};
  // With `history_verified` or `records_verified`: the frame's records,
  // copied there too; every one passed verification as the packet was
  // decoded.
  sk_net_records records = {};
  // On a joined or joining device: the net thread copied and verified every
  // record of the frame into `records` as it decoded the packet, so the main
  // thread runs the commands from there, neither copying nor verifying them
  // again (a frame of live commands as much as one of the history).
  bool records_verified = false;
};

// A history frame compressed on a worker: `done` once `packet` holds its
// packet (empty after a zstd error, told in `error`).
struct sk_net_compressed {
  std::shared_ptr<const std::vector<uint8_t>> frame;
  std::vector<uint8_t> packet;
  std::string error;
  std::atomic<bool> done{false};
};

// What the workers that compress history frames share with the link, which
// may stop before they finish: compression contexts free for a worker, and
// a wake-up of the net thread (the link's counter, through a descriptor of
// their own).
struct sk_net_compressors {
  explicit sk_net_compressors(int wake_fd);
  ~sk_net_compressors();
  sk_net_compressors(const sk_net_compressors&) = delete;
  sk_net_compressors& operator=(const sk_net_compressors&) = delete;
  ZSTD_CCtx* take();
  void give(ZSTD_CCtx* context);

  int wake_fd = -1;
  std::mutex mutex;
  std::vector<ZSTD_CCtx*> idle;
};

// A packet made already, or being made on a worker.
struct sk_net_history_packet {
  ENetPacket* packet = nullptr;
  std::shared_ptr<sk_net_compressed> compressing;
};

// A frame on its way out (net thread): sent once its packet is made and
// every frame queued before it has gone, so each peer gets its frames in
// the order they were queued.
struct sk_net_send {
  sk_client_id_t to = 0;  // on a host, the participant
  std::shared_ptr<const std::vector<uint8_t>> frame;
  sk_net_history_packet packet;
  uint32_t join = 0;
  int number = -1;  // the frame number it goes out under, when not the one its bytes end with
  const char* kind = "";
  std::string name;
};

// The packet of a history frame, kept for the next joining device.
struct sk_net_kept_packet {
  std::shared_ptr<const std::vector<uint8_t>> frame;
  std::vector<uint8_t> packet;
  uint64_t used = 0;  // when last sent, on the `kept_clock`
  uint32_t join = 0;  // the last join that sent it
};

// Main thread, on a host: the frames of a join's history up to the last
// frame closed before its final chunk, for the next join. They are sent
// again while the history is the same one, no entry's undo state changed
// and they fit in `sk_net_s::kept_limit`; the history then only grew, and
// they are the frames the next join would build (a frame closes after the
// chunk that takes it past its size, never by the number of commands, except
// the final one). Each keeps the number it was made with: when the host's
// frame number has moved on, the net thread sends it under the new one (see
// sk_net_queued_frame::number), its kept packet renumbered.
struct sk_net_join_frames {
  uint64_t history = 0;        // the history's serial
  uint64_t state_changes = 0;  // its state changes when the frames were made
  uint32_t end = 0;            // the commands they hold: 0 .. end-1
  size_t bytes = 0;
  std::vector<std::shared_ptr<const std::vector<uint8_t>>> frames;
  // The frame of the chunks after them up to the final chunk, which started
  // at `tail_end` (null when the final chunk followed them at once). The
  // next join sends it again while its own final chunk starts there too:
  // the chunks before it are the same commands, cut at the same places.
  std::shared_ptr<const std::vector<uint8_t>> tail;
  uint32_t tail_end = 0;
};

// A frame queued with others in one job for the net thread (see
// sk__net_msg_queue_server_frames).
struct sk_net_queued_frame {
  std::shared_ptr<const std::vector<uint8_t>> frame;
  uint32_t join = 0;
  // Not null for a frame whose packet a worker is making already (see
  // sk__net_compress_start): it goes out once that is done.
  std::shared_ptr<sk_net_compressed> compressing = nullptr;
  // Not -1 for a frame that goes out under this frame number, not the one
  // its bytes end with: a frame of an earlier join sent again after the
  // host's number moved on. Its kept packet is renumbered on the net
  // thread, which needs no renumbered copy of the frame (nor to compare one
  // with the kept frames) unless that packet is gone.
  int number = -1;
};

struct sk_net_s : sk_object {
  sk_net_s();
  ~sk_net_s() override;

  std::atomic<bool> running{false};
  ENetHost* client_host = nullptr;
  ENetPeer* client_peer = nullptr;
  double last_stats_time = 0;
  ENetHost* server_host = nullptr;
  uint16_t next_client_id = 1;
  sk_state_s* state = nullptr;  // owner, not counted
  sk_net_thread thread;
  std::vector<std::function<void()>> jobs;
  std::mutex mutex;
  int wake_fd = -1;  // an eventfd the net thread sleeps on with the ENet socket
  // Net thread: made at its start (or at the first packet on a link
  // without one).
  ZSTD_CCtx* compressor = nullptr;
  ZSTD_DCtx* decompressor = nullptr;
  std::string user_name;  // the local user's name when the link started
  // Main thread: the link to the host was cut over a protocol violation;
  // frames still queued from it are ignored.
  bool failed = false;
  uint16_t port = sk_net_port;  // the port hosted on (the one the system chose for port 0)
  // A test's stand-in for the wire: when set, no net thread runs and every
  // frame the state sends is handed to it at once, on the main thread, with
  // the participant it is for (0: the host). The test delivers the frames it
  // collects, in the batches it chooses, to the other devices' frame handlers.
  std::function<void(sk_client_id_t to, std::vector<uint8_t> frame)> loopback;
  // Net thread: packets of the history frames sent to joining devices. A
  // history is sent in the same frames while it only grows and the host's
  // frame number stands, so the next device is sent the same packets without
  // compressing them again. Only the packets the last join sent are kept
  // for the next; frames and packets together stay within `kept_limit`
  // bytes, the ones sent longest ago going first.
  std::vector<sk_net_kept_packet> kept;
  uint32_t kept_join = 0;  // the join the newest kept packets were sent for
  uint32_t joins = 0;      // main thread: joins whose history was sent
  size_t kept_bytes = 0;
  size_t kept_limit = size_t{32} << 20;
  uint64_t kept_clock = 0;
  sk_net_join_frames join_frames;
  // Net thread: the frames queued to go out, oldest first.
  std::deque<sk_net_send> sends;
  // On a joining device: the frames its net thread has taken in and not
  // yet handed to the main thread, and how long in all one update may wait
  // for them (a test whose processor may be slow sets more).
  sk_net_intake intake;
  // On a joining device: the line of the packets its net thread decodes
  // with the workers (see sk_net_unpack.h; a worker woken for a packet holds
  // it), and whether its history is all in (main thread; the net thread then
  // decodes every packet alone again).
  std::shared_ptr<sk_net_unpacker> unpacker;
  std::atomic<bool> synced{false};
  // Main thread: the room of the welcome frame being run (sk_net_frame::room).
  std::shared_ptr<sk_history_room> welcome_room;
  std::chrono::milliseconds join_wait{8};
  std::shared_ptr<sk_net_compressors> compressors;
  // The storage of the frames the main thread queued, back from the net
  // thread once they went out: the next frames are built in it.
  std::shared_ptr<sk_net_frame_pool> frame_pool = std::make_shared<sk_net_frame_pool>();
};

// The storage of frames received by joined and joining devices, kept for
// the frames the process receives next, over any link (see
// sk_net_records::spare): up to `sk_net_received_kept` frames and as many
// records' blocks, each of at most `sk_net_received_kept_bytes`. A join's
// history frames (about 140 KB each, with records of about 210 KB) come in
// faster than the main thread runs them: the net thread decodes up to a
// dozen ahead.
inline constexpr size_t sk_net_received_kept = 16;
inline constexpr size_t sk_net_received_kept_bytes = size_t{512} << 10;
sk_net_frame_pool& sk__net_received_frames();

// Debug logging of every record of every frame sent (and of every command
// of a history sent to a joining device): off unless asked for, here or by
// the environment variable INKMOOR_SK_LOG_RECORDS=1 at the first frame.
void sk_net_set_log_records(bool on);
bool sk_net_log_records();

// Start hosting on `port` (the session port unless a test asks otherwise; 0
// lets the system choose one, then read back from `net->port`); on failure
// `net` stays null.
void sk_state_net_host(sk_state_s* s, uint16_t port = sk_net_port);
void sk_state_net_connect(sk_state_s* s, const char* host, uint16_t port);
void sk_state_net_stop(sk_state_s* s);
// A link over a test's loopback (see sk_net_s::loopback) in the host or the
// joining role; the joining device then waits for the host's welcome.
void sk__state_net_loopback(sk_state_s* s, bool host,
                            std::function<void(sk_client_id_t to, std::vector<uint8_t> frame)> deliver);

// Internal, main thread.
void sk__net_queue(sk_net_s* net, std::function<void()> job);
void sk__net_wake(sk_net_s* net);  // any thread
// `join`: not 0 for a frame of a joining device's history, the number of
// that join, counted from 1 (see sk_net_s::kept).
void sk__net_msg_queue_server_frame(sk_net_s* net, std::vector<uint8_t> frame, sk_client_id_t id, uint32_t join = 0);
// The same for a frame the caller keeps too (it must not change).
void sk__net_msg_queue_server_frame(sk_net_s* net, std::shared_ptr<const std::vector<uint8_t>> frame,
                                    sk_client_id_t id, uint32_t join);
// Several frames for one participant, in order, handed to the net thread
// as one job (one wake-up): the frames a join sends again from the last
// one. Each goes out as sk__net_msg_queue_server_frame sends it.
void sk__net_msg_queue_server_frames(sk_net_s* net, std::vector<sk_net_queued_frame> frames, sk_client_id_t id);
void sk__net_msg_queue_client_frame(sk_net_s* net, std::vector<uint8_t> frame);
// Cuts a peer that broke the protocol: on a host the participant with that
// id (its clientRemove follows as for any disconnect), on a client the host
// (sk_event_disconnected follows).
void sk__net_drop_client(sk_net_s* net, sk_client_id_t id);
void sk__net_drop_host(sk_net_s* net);

// The datagram size a joining device asks of the host at `address` (the
// host takes it): ENet's largest when the route to it carries datagrams of
// that size whole, as a host on this machine's does (a join's history then
// goes out in a third of the datagrams, each a system call on both ends);
// otherwise ENet's default, which leaves room for the headers of links on
// the way.
uint32_t sk__net_datagram_size(const ENetAddress& address);

// Net thread.
ENetPacket* sk__net_packet_encode(sk_net_s* net, const std::vector<uint8_t>& frame);
// The packet of a history frame of join number `join` (counted up from 1):
// the kept one when a frame of the same records was sent before (renumbered
// when its number differs), otherwise freshly compressed and kept. The bytes
// are those sk__net_packet_encode makes either way. A newer join drops the packets the last one did not send.
ENetPacket* sk__net_packet_encode_kept(sk_net_s* net, const std::shared_ptr<const std::vector<uint8_t>>& frame,
                                       uint32_t join);
// The same for the frames of a join at once: a frame whose packet is kept
// gets a copy of it at once; the others are compressed on the process's
// workers, several at a time (the bytes are those of sk__net_packet_encode:
// zstd makes the same bytes of the same input at one level, whatever the
// context). sk__net_history_packet_take then hands out each packet, in the
// order of the frames, keeping it for the next join.
// `number` (not -1): the packet goes out under this frame number, whatever
// number the frame's bytes end with: the bytes are those
// sk__net_packet_encode makes of the frame renumbered.
sk_net_history_packet sk__net_history_packet_start(sk_net_s* net,
                                                   const std::shared_ptr<const std::vector<uint8_t>>& frame,
                                                   uint32_t join, int number = -1);
// A frame no join sends again, compressed on one of the process's workers
// from any thread, so that neither the caller nor the net thread spends the
// time: the packet is the one sk__net_packet_encode makes. Queued with
// sk__net_msg_queue_server_frames, the frame goes out once it is done; when
// nothing takes it, the worker's result is dropped.
std::shared_ptr<sk_net_compressed> sk__net_compress_start(sk_net_s* net,
                                                          std::shared_ptr<const std::vector<uint8_t>> frame);
// The same made here and now, by the calling thread: done on return.
std::shared_ptr<sk_net_compressed> sk__net_compress_now(sk_net_s* net, std::shared_ptr<const std::vector<uint8_t>> frame);
// Null while the worker has not finished or after a zstd error (`failed`);
// the packet is kept for a later join unless `join` is 0.
ENetPacket* sk__net_history_packet_take(sk_net_s* net, sk_net_history_packet& p, uint32_t join, bool& failed);
bool sk__net_packet_decode(sk_net_s* net, ENetPacket* packet, std::vector<uint8_t>& out);
// The same on a joining device: each record is copied into `records` as
// soon as the decompressor has it whole and verified in that copy, the one
// the device then reads (sk_net_frame::records). After a failure `records`
// holds nothing of use.
bool sk__net_packet_decode_records(sk_net_s* net, ENetPacket* packet, std::vector<uint8_t>& out,
                                   sk_net_records& records);
bool sk__packet_decode_records(ZSTD_DCtx* dctx, const uint8_t* data, size_t size, std::vector<uint8_t>& out,
                               sk_net_records& records, std::string& error);
// On a joining device, for a frame whose records are verified messages:
// whether it holds history chunks, every command inside them is a message
// that passes verification and that a history may hold, and every chunk's
// state bytes are one known state per command, so that the main thread,
// which applies the history, need not check them again
// (sk_net_frame::history_verified).
// A frame where one does not is left to the main thread's checks, which
// refuse it as before.
bool sk__net_history_commands_verified(const std::vector<uint8_t>& frame);
// The same, making the commands into history entries meanwhile, one list
// per record (sk_net_frame::history); false (and `entries` empty) as above,
// and for a frame of more commands than a net thread prepares
// (sk_net_prepared_commands: a frame's entries take several times its
// bytes, so a larger one is left to the main thread, one chunk at a time).
inline constexpr size_t sk_net_prepared_commands = 16384;
bool sk__net_history_prepare(const std::vector<uint8_t>& frame, std::vector<std::vector<sk_history_entry>>& entries);
// The same for a frame as received (well formed, its records all verified
// messages, as the net thread decodes them; `records` empty, or the frame's
// records as sk__net_packet_decode_records copied them): fills `history` and
// `records` and sets `history_verified`. Unless either flag is set, the
// records are dropped again (the main thread reads and verifies the frame
// itself).
void sk__net_frame_prepare(sk_net_frame& f);

// Entry points of the engine state (main thread).
void sk__state_net_flush_pending(sk_state_s* s);
// Local commands go out at the net thread's pace, about every 50 ms; a batch
// of this many goes out at the next update instead (called by every update).
inline constexpr size_t sk_net_flush_commands = 256;
void sk__state_net_flush_if_full(sk_state_s* s);
void sk__state_net_server_frame(sk_state_s* s, std::vector<sk_net_frame>& frames);
void sk__state_net_client_frame(sk_state_s* s, std::vector<sk_net_frame>& frames);
// On a joining device (from its update, after the main thread's queue has
// run): while its net thread holds frames it took in, waits for each and
// runs it, at most the link's `join_wait` in all, until the device has its
// whole history or holds nothing more.
void sk__state_net_take_frames_in_hand(sk_state_s* s);
// The host's side of a join: announces participant `id` and sends it the
// welcome and the committed history.
void sk__state_net_join(sk_state_s* s, sk_client_id_t id);
