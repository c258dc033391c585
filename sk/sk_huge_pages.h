#pragma once
// Storage for large blocks that are filled once and kept: a request of whole
// huge pages (2 MiB) is mapped on a huge-page boundary and marked for
// transparent huge pages, so the system backs each 2 MiB with one page fault
// instead of 512 (a fault costs microseconds, and many more under a
// hypervisor). Other requests go to operator new. Where the system keeps
// huge pages off, the mapping takes ordinary pages as any other memory.
#include <cstddef>
#include <memory>

inline constexpr size_t sk_huge_page_bytes = size_t{2} << 20;

// `bytes`: a non-zero multiple of sk_huge_page_bytes. Throws std::bad_alloc
// when the system has no room.
void* sk__huge_pages_allocate(size_t bytes);
void sk__huge_pages_free(void* p, size_t bytes);

// A standard allocator whose requests of whole huge pages take huge pages.
template <class T>
struct sk_huge_page_allocator {
  using value_type = T;
  sk_huge_page_allocator() = default;
  template <class U>
  sk_huge_page_allocator(const sk_huge_page_allocator<U>&) noexcept {}

  static bool huge(size_t n) { return n && n * sizeof(T) % sk_huge_page_bytes == 0; }
  T* allocate(size_t n) {
    if (huge(n)) return static_cast<T*>(sk__huge_pages_allocate(n * sizeof(T)));
    return std::allocator<T>().allocate(n);
  }
  void deallocate(T* p, size_t n) noexcept {
    if (huge(n)) return sk__huge_pages_free(p, n * sizeof(T));
    std::allocator<T>().deallocate(p, n);
  }
  friend bool operator==(const sk_huge_page_allocator&, const sk_huge_page_allocator&) { return true; }
};
