#pragma once
// Blocks of one size kept by the thread that freed them for its next
// allocations of that size, and an allocator on them for std::allocate_shared:
// objects made and freed many times a frame (bindings, pass records, encoders,
// command buffers) then come without a trip through the heap. Internal to
// the software GPU.
#include <cstddef>
#include <new>

namespace mtl_blocks {

// Freed blocks of one size kept by the freeing thread for its next
// allocations, up to kKept; the rest go back to the heap.
template <size_t Size>
class BlockCache {
 public:
  static void* take() {
    if (t_gone) return ::operator new(Size);
    Cache& c = cache();
    if (c.count > 0) return c.blocks[--c.count];
    return ::operator new(Size);
  }
  static void give(void* block) {
    if (t_gone) return ::operator delete(block);
    Cache& c = cache();
    if (c.count == kKept) return ::operator delete(block);
    c.blocks[c.count++] = block;
  }

 private:
  static constexpr size_t kKept = 64;
  struct Cache {
    void* blocks[kKept];
    size_t count = 0;
    ~Cache() {
      while (count > 0) ::operator delete(blocks[--count]);
      t_gone = true;  // blocks freed later on this thread go to the heap
    }
  };
  static Cache& cache() {
    thread_local Cache c;
    return c;
  }
  static thread_local bool t_gone;
};
template <size_t Size>
thread_local bool BlockCache<Size>::t_gone = false;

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
