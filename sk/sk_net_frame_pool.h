#pragma once
// The storage of the frames a link sent or received, given back for its next
// frames. A batch of commands makes a frame of some hundred kilobytes, which
// the net thread drops once its packet is made (and a joined device's main
// thread once it has run it); the allocator handed such storage back to the
// system at once, and every batch's frame took it again a page fault at a
// time. A frame shared through `share` comes back here when its last holder
// drops it, on whichever thread that is, one given back with `give` at once,
// and `take` builds or decodes the next frame in its storage.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class sk_net_frame_pool : public std::enable_shared_from_this<sk_net_frame_pool> {
 public:
  // Spare storage kept: this many buffers (unless the pool is made to keep
  // another number), each of at most `kept_bytes` (a larger frame's storage
  // goes back to the system).
  static constexpr size_t kept_buffers = 4;
  static constexpr size_t kept_bytes = size_t{1} << 20;

  sk_net_frame_pool() = default;
  explicit sk_net_frame_pool(size_t buffers, size_t bytes = kept_bytes) : buffers_(buffers), bytes_(bytes) {}

  // An empty frame, in the storage of a sent one when there is one.
  std::vector<uint8_t> take();
  // The same with room for `bytes` when a spare frame has it (otherwise the
  // largest one): frames of a link differ in size, and one built or decoded
  // in storage too small for it moves to fresh memory as it grows.
  std::vector<uint8_t> take(size_t bytes);
  // The frame, shared; its storage comes back to this pool once the last
  // holder drops it (the pool lives as long as any such frame). The pool
  // must be owned by a std::shared_ptr.
  std::shared_ptr<const std::vector<uint8_t>> share(std::vector<uint8_t> frame);
  // Takes back the storage of a frame nothing else holds.
  void give(std::vector<uint8_t>&& frame);
  size_t spare() const;

 private:

  size_t buffers_ = kept_buffers, bytes_ = kept_bytes;
  mutable std::mutex mutex_;
  std::vector<std::vector<uint8_t>> spare_;
};
