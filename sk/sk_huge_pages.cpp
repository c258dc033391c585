#include "sk/sk_huge_pages.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

#include "platform/base/im_assert.h"

void* sk__huge_pages_allocate(size_t bytes) {
  IM_ASSERT(bytes && bytes % sk_huge_page_bytes == 0);
  // A huge page more than asked for, then the ends cut off down to the
  // boundaries.
  const size_t span = bytes + sk_huge_page_bytes;
  void* mapped = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  const uintptr_t at = reinterpret_cast<uintptr_t>(mapped);
  const uintptr_t start = (at + sk_huge_page_bytes - 1) & ~uintptr_t{sk_huge_page_bytes - 1};
  if (start > at) munmap(mapped, start - at);
  if (at + span > start + bytes) munmap(reinterpret_cast<void*>(start + bytes), at + span - (start + bytes));
  // Advice: refused, the block takes ordinary pages.
  madvise(reinterpret_cast<void*>(start), bytes, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(start);
}

void sk__huge_pages_free(void* p, size_t bytes) {
  if (p) munmap(p, bytes);
}
