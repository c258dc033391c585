// Packets decoded by the workers and the net thread, their frames handed over
// in the order the packets came (see sk_net_unpack.h).
#include "sk/sk_net_unpack.h"

#include "platform/base/im_assert.h"

namespace {

// Contexts kept for the workers. Never destroyed: a worker may still give one
// back while the process exits.
struct context_store {
  std::mutex mutex;
  std::vector<ZSTD_DCtx*> idle;
};

context_store& contexts() {
  static context_store* s = new context_store();
  return *s;
}

}  // namespace

ZSTD_DCtx* sk_net_unpacker::take_context() {
  context_store& s = contexts();
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.idle.empty()) {
      ZSTD_DCtx* c = s.idle.back();
      s.idle.pop_back();
      return c;
    }
  }
  return ZSTD_createDCtx();
}

void sk_net_unpacker::give_context(ZSTD_DCtx* context) {
  if (!context) return;
  context_store& s = contexts();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.idle.push_back(context);
}

sk_net_unpacker::~sk_net_unpacker() {
  for (const queued& q : queued_) enet_packet_destroy(q.packet);  // a link that stopped without decoding them
}

void sk_net_unpacker::queue(ENetPacket* packet) {
  std::lock_guard<std::mutex> lock(mutex_);
  queued_.push_back({packet, take_place_locked()});
}

bool sk_net_unpacker::decode_next(ZSTD_DCtx* context) {
  queued q;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (queued_.empty()) return false;
    q = queued_.front();
    queued_.pop_front();
  }
  sk_net_frame f;
  const bool ok = decode_(context, q.packet, f);
  fill(q.place, std::move(f), ok);
  return true;
}

uint64_t sk_net_unpacker::take_place() {
  std::lock_guard<std::mutex> lock(mutex_);
  return take_place_locked();
}

uint64_t sk_net_unpacker::take_place_locked() {
  line_.emplace_back();
  open_++;
  return front_ + line_.size() - 1;
}

void sk_net_unpacker::fill(uint64_t at, sk_net_frame&& frame, bool ok) {
  std::lock_guard<std::mutex> lock(mutex_);
  IM_ASSERT(at >= front_ && at - front_ < line_.size() && open_ > 0);
  place& p = line_[at - front_];
  IM_ASSERT(!p.filled);
  p.filled = true;
  p.ok = ok;
  p.frame = std::move(frame);
  open_--;
  hand_ready();
  // Under the lock: once told, the net thread may end and its link go.
  if (!open_) filled_.notify_all();
}

void sk_net_unpacker::hand_ready() {
  const bool failed_before = failed_;
  std::vector<sk_net_frame> ready;
  while (!failed_ && !line_.empty() && line_.front().filled) {
    if (!line_.front().ok) {
      failed_ = true;
      break;
    }
    ready.push_back(std::move(line_.front().frame));
    line_.pop_front();
    front_++;
  }
  if (!ready.empty()) hand_(ready);
  if (!failed_) return;
  // The line ends at the failed packet: it and everything behind it go
  // nowhere, the places still open as they are filled.
  size_t dropped = 0;
  while (!line_.empty() && line_.front().filled) {
    line_.pop_front();
    front_++;
    dropped++;
  }
  if (dropped) drop_(dropped, !failed_before);
}

bool sk_net_unpacker::busy() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return !line_.empty();
}

bool sk_net_unpacker::failed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return failed_;
}

void sk_net_unpacker::wait_until_filled() {
  std::unique_lock<std::mutex> lock(mutex_);
  filled_.wait(lock, [this] { return open_ == 0; });
}
