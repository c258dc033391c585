#pragma once
// The packets of a join's history decoded on the process's workers, several
// at once, while the joining device's net thread takes in the next ones: the
// frames they make reach the main thread in the order the packets came, each
// run of them as soon as the one at its front is done. The line is a queue of
// places taken by the net thread, one per packet; whichever thread fills the
// place at the front hands over every frame ready behind it, under the lock,
// so two runs never pass each other. A packet that cannot be decoded ends the
// line there: the frames before it go, it and those after it are dropped.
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
  // `hand`: frames next in line, oldest first (under the lock, on the thread
  // that filled the front place). `drop`: places dropped, under the lock
  // too: first (`failure` true) the failed packet's, once the frames before
  // it were handed over, with those filled behind it; then any filled
  // later.
  using hand_fn = std::function<void(std::vector<sk_net_frame>& frames)>;
  using drop_fn = std::function<void(size_t dropped, bool failure)>;
  sk_net_unpacker(hand_fn hand, drop_fn drop) : hand_(std::move(hand)), drop_(std::move(drop)) {}

  // Net thread: the place of the next packet.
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
  // holds its window and tables (about 200 KB), made once.
  static ZSTD_DCtx* take_context();
  static void give_context(ZSTD_DCtx* context);

 private:
  struct place {
    bool filled = false;
    bool ok = false;
    sk_net_frame frame;
  };
  void hand_ready();

  hand_fn hand_;
  drop_fn drop_;
  mutable std::mutex mutex_;
  std::condition_variable filled_;
  std::deque<place> line_;  // line_[0] is place `front_`
  uint64_t front_ = 0;
  size_t open_ = 0;  // places taken and not filled
  bool failed_ = false;
};
