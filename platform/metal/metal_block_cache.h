#pragma once
// Blocks of one size kept for the next allocations of that size, and an
// allocator on them for std::allocate_shared: objects made and freed many
// times a frame (bindings, pass records, encoders, command buffers) then
// come without a trip through the heap. What one thread makes and another
// frees (a pass recorded on the main thread and run on the GPU thread)
// goes back to threads that allocate through a shelf they share (see
// Shelf). Internal to the software GPU.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <mutex>
#include <new>

namespace mtl_blocks {

// Items (free blocks, emptied records) kept for reuse: each thread holds up
// to Hand at hand; a thread whose hand is full puts half of it on a shelf
// all threads share, and a thread whose hand is empty takes half a hand
// from the shelf. So what one thread frees reaches the thread that makes
// such items, a batch at a time. The shelf is only ever tried, never waited
// for (a thread that finds it busy uses the heap that once): no thread
// sleeps on it, and a forked child whose parent held it simply goes
// without. At most Shelved items wait on it; the rest go to the heap.
// `Tag` tells apart shelves of the same item type.
template <class Tag, class Item, void (*Drop)(Item*), size_t Hand, size_t Shelved>
class Shelf {
 public:
  // A kept item, or nullptr when none is at hand or on the shelf.
  static Item* take() {
    if (t_gone) return nullptr;
    Held& h = held();
    if (h.count == 0) refill(h);
    return h.count > 0 ? h.items[--h.count] : nullptr;
  }
  // Keeps `item`; false when it is not kept (the caller frees it).
  static bool give(Item* item) {
    if (t_gone) return false;
    Held& h = held();
    if (h.count == Hand) spill(h);
    if (h.count == Hand) return false;
    h.items[h.count++] = item;
    return true;
  }
  // Items on the shared shelf now (for tests).
  static size_t shelved() { return s_shelf.stocked.load(std::memory_order_relaxed); }

 private:
  static constexpr size_t kBatch = Hand / 2;
  static_assert(kBatch > 0 && Shelved >= kBatch);
  struct Held {
    Item* items[Hand];
    size_t count = 0;
    ~Held() {
      while (count > 0) Drop(items[--count]);
      t_gone = true;  // items freed later on this thread go to the heap
    }
  };
  struct Shared {
    std::mutex mutex;
    std::atomic<size_t> stocked{0};  // count, readable without the lock
    size_t count = 0;
    Item* items[Shelved] = {};
  };
  static void refill(Held& h) {
    if (s_shelf.stocked.load(std::memory_order_relaxed) == 0) return;
    std::unique_lock<std::mutex> lock(s_shelf.mutex, std::try_to_lock);
    if (!lock.owns_lock()) return;
    const size_t n = std::min(kBatch, s_shelf.count);
    s_shelf.count -= n;
    std::copy_n(s_shelf.items + s_shelf.count, n, h.items);
    h.count = n;
    s_shelf.stocked.store(s_shelf.count, std::memory_order_relaxed);
  }
  static void spill(Held& h) {
    std::unique_lock<std::mutex> lock(s_shelf.mutex, std::try_to_lock);
    if (!lock.owns_lock()) return;
    const size_t n = std::min(kBatch, Shelved - s_shelf.count);
    h.count -= n;
    std::copy_n(h.items + h.count, n, s_shelf.items + s_shelf.count);
    s_shelf.count += n;
    s_shelf.stocked.store(s_shelf.count, std::memory_order_relaxed);
  }
  static Held& held() {
    thread_local Held h;
    return h;
  }
  static thread_local bool t_gone;
  static Shared s_shelf;
};
template <class Tag, class Item, void (*Drop)(Item*), size_t Hand, size_t Shelved>
thread_local bool Shelf<Tag, Item, Drop, Hand, Shelved>::t_gone = false;
template <class Tag, class Item, void (*Drop)(Item*), size_t Hand, size_t Shelved>
typename Shelf<Tag, Item, Drop, Hand, Shelved>::Shared Shelf<Tag, Item, Drop, Hand, Shelved>::s_shelf;

inline void dropBlock(void* block) { ::operator delete(block); }

// Freed blocks of one size, kept for the next allocations of that size.
template <size_t Size>
class BlockCache {
  using Kept = Shelf<BlockCache<Size>, void, dropBlock, 64, 256>;

 public:
  static void* take() {
    void* block = Kept::take();
    return block ? block : ::operator new(Size);
  }
  static void give(void* block) {
    if (!Kept::give(block)) ::operator delete(block);
  }
};

template <class T>
struct CachedAllocator {
  using value_type = T;
  CachedAllocator() = default;
  template <class U>
  CachedAllocator(const CachedAllocator<U>&) {}
  T* allocate(size_t n) {
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "blocks come at the heap's own alignment");
    if (n != 1) return static_cast<T*>(::operator new(n * sizeof(T)));
    return static_cast<T*>(BlockCache<sizeof(T)>::take());
  }
  void deallocate(T* p, size_t n) {
    if (n != 1) return ::operator delete(p);
    BlockCache<sizeof(T)>::give(p);
  }
  template <class U>
  bool operator==(const CachedAllocator<U>&) const { return true; }
};

}  // namespace mtl_blocks
