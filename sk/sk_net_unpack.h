#pragma once
// The packets of a join's history decoded several at once, while the joining
// device's net thread takes in the next ones: the frames they make reach the
// main thread in the order the packets came, each run of them as soon as the
// one at its front is done. The line is a queue of places taken by the net
// thread, one per packet; whichever thread fills the place at the front hands
// over every frame ready behind it, under the lock, so two runs never pass
// each other. A queued packet is decoded by the first thread free to: a
// worker of the process woken for it or the net thread itself once it has
// taken in what came, so a busy machine whose workers find no processor
// decodes as the net thread alone did. A packet that cannot be decoded ends
// the line there: the frames before it go, it and those after it are
// dropped.
#include <enet/enet.h>
#include <zstd.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "sk/sk_net.h"

class sk_net_unpacker {
 public:
  // `decode`: the frame of a packet (which it destroys), with a context of
  // the calling thread's; false when it cannot be decoded. `hand`: frames
  // next in line, oldest first (under the lock, on the thread that filled
  // the front place). `drop`: places dropped, under the lock too: first
  // (`failure` true) the failed packet's, once the frames before it were
  // handed over, with those filled behind it; then any filled later.
  using decode_fn = std::function<bool(ZSTD_DCtx* context, ENetPacket* packet, sk_net_frame& frame)>;
  using hand_fn = std::function<void(std::vector<sk_net_frame>& frames)>;
  using drop_fn = std::function<void(size_t dropped, bool failure)>;
  sk_net_unpacker(decode_fn decode, hand_fn hand, drop_fn drop)
      : decode_(std::move(decode)), hand_(std::move(hand)), drop_(std::move(drop)) {}
  ~sk_net_unpacker();

  // Net thread: the packet takes the next place, to be decoded by
  // decode_next.
  void queue(ENetPacket* packet);
  // Any thread: decodes the packet queued longest ago, if one is, and fills
  // its place. False when none was queued.
  bool decode_next(ZSTD_DCtx* context);
  // Net thread: the place of the next packet, filled by the caller.
  uint64_t take_place();
  // Any thread: the frame of the packet at `place`, or its failure (`ok`
  // false); hands over what is ready at the front.
  void fill(uint64_t place, sk_net_frame&& frame, bool ok);
  // Whether a place is taken and not yet handed over or dropped: a frame
  // decoded on the net thread then takes a place too, behind them.
  bool busy() const;
  // Whether a packet failed (the line is ended).
  bool failed() const;
  // Net thread, as the link stops: waits until every place is filled.
  void wait_until_filled();

  // Decompression contexts for the workers, kept by the process: a context
  // holds its tables and its window buffers (some hundred kilobytes once it
  // has decoded a history frame), made once.
  static ZSTD_DCtx* take_context();
  static void give_context(ZSTD_DCtx* context);

 private:
  struct place {
    bool filled = false;
    bool ok = false;
    sk_net_frame frame;
  };
  struct queued {
    ENetPacket* packet;
    uint64_t place;
  };
  uint64_t take_place_locked();
  void hand_ready();

  decode_fn decode_;
  hand_fn hand_;
  drop_fn drop_;
  mutable std::mutex mutex_;
  std::condition_variable filled_;
  std::deque<place> line_;  // line_[0] is place `front_`
  std::deque<queued> queued_;
  uint64_t front_ = 0;
  size_t open_ = 0;  // places taken and not filled
  bool failed_ = false;
};
