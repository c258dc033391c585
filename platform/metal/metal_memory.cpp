#include "platform/metal/metal_memory.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/base/im_assert.h"
#include "platform/base/im_sanitizer.h"

#if IM_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#endif

namespace {

// Blocks from this size on are mapped pages. Under AddressSanitizer every
// block stays on the heap, where overruns are caught.
constexpr size_t kMappedFrom = IM_ADDRESS_SANITIZER ? SIZE_MAX : 256 * 1024;
// Under AddressSanitizer heap blocks from this size on (above its
// allocator's size classes, so each would be mapped, faulted in page by
// page and unmapped again) are kept for reuse at their exact size: still
// heap blocks with the sanitizer's red zones around them, poisoned while
// they wait, so an overrun or a use after free is still reported.
constexpr size_t kKeptOnHeapFrom = IM_ADDRESS_SANITIZER ? 128 * 1024 : SIZE_MAX;

constexpr size_t kHugePage = 2 * 1024 * 1024, kSliceStep = 64 * 1024;
// Freed blocks of a huge page or more kept for reuse at most (smaller ones
// are always kept).
constexpr size_t kKeptBytes = 256 * 1024 * 1024;

size_t roundUp(size_t v, size_t to) { return (v + to - 1) / to * to; }

// The size a block of `bytes` is mapped (or cut) with.
size_t mappedSize(size_t bytes) {
  return roundUp(bytes, bytes >= kHugePage ? kHugePage : kSliceStep);
}

// Fresh zero pages; blocks of whole huge pages start on a huge page.
uint8_t* mapFresh(size_t size) {
  const size_t extra = size % kHugePage == 0 ? kHugePage : 0;
  void* raw = mmap(nullptr, size + extra, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  IM_ASSERT(raw != MAP_FAILED);
  auto* start = static_cast<uint8_t*>(raw);
  if (extra) {
    const uintptr_t at = roundUp(reinterpret_cast<uintptr_t>(raw), kHugePage);
    start = reinterpret_cast<uint8_t*>(at);
    const size_t head = static_cast<size_t>(start - static_cast<uint8_t*>(raw));
    if (head) munmap(raw, head);
    if (extra - head) munmap(start + size, extra - head);
    madvise(start, size, MADV_HUGEPAGE);
  }
  return start;
}

// Blocks under a huge page are cut from huge pages of their own: a 256 KB
// tile in small pages would take 64 faults on first touch. Their sizes are
// rounded to 64 KB; freed ones wait for the next block of their size and
// their pages are never returned (a document's tiles come and go at the
// same few sizes).
struct Slices {
  std::mutex mutex;
  uint8_t* chunk = nullptr;  // the huge page being cut
  size_t used = kHugePage;
};

Slices& slices() {
  static Slices* s = new Slices;  // outlives every texture, never destroyed
  return *s;
}

uint8_t* cutSlice(size_t size) {
  Slices& s = slices();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.used + size > kHugePage) {
    s.chunk = mapFresh(kHugePage);
    s.used = 0;
  }
  uint8_t* p = s.chunk + s.used;
  s.used += size;
  return p;
}

struct KeptBlocks {
  std::mutex mutex;
  std::unordered_map<size_t, std::vector<uint8_t*>> bySize;
  size_t bytes = 0;  // of the blocks of a huge page or more, or on the heap
};

// Whether the bytes kept of blocks this size are counted against kKeptBytes.
bool counted(size_t size) { return size >= kHugePage || size >= kKeptOnHeapFrom; }

// Marks a kept block unusable while it waits, or usable again.
void setPoisoned(uint8_t* p, size_t size, bool poisoned) {
#if IM_ADDRESS_SANITIZER
  if (poisoned) ASAN_POISON_MEMORY_REGION(p, size);
  else ASAN_UNPOISON_MEMORY_REGION(p, size);
#else
  static_cast<void>(p), static_cast<void>(size), static_cast<void>(poisoned);
#endif
}

KeptBlocks& kept() {
  static KeptBlocks* k = new KeptBlocks;  // outlives every texture, never destroyed
  return *k;
}

uint8_t* takeKept(size_t size) {
  KeptBlocks& k = kept();
  std::lock_guard<std::mutex> lock(k.mutex);
  auto it = k.bySize.find(size);
  if (it == k.bySize.end() || it->second.empty()) return nullptr;
  uint8_t* p = it->second.back();
  it->second.pop_back();
  if (counted(size)) k.bytes -= size;
  return p;
}

bool keep(uint8_t* p, size_t size) {
  KeptBlocks& k = kept();
  std::lock_guard<std::mutex> lock(k.mutex);
  if (counted(size)) {
    if (k.bytes + size > kKeptBytes) return false;
    k.bytes += size;
  }
  k.bySize[size].push_back(p);
  return true;
}

}  // namespace

uint8_t* MTLAllocateZeroed(size_t bytes) {
  if (bytes >= kMappedFrom) {
    const size_t size = mappedSize(bytes);
    if (uint8_t* p = takeKept(size)) {
      std::memset(p, 0, size);
      return p;
    }
    return size >= kHugePage ? mapFresh(size) : cutSlice(size);
  }
  if (bytes >= kKeptOnHeapFrom) {
    if (uint8_t* p = takeKept(bytes)) {
      setPoisoned(p, bytes, false);
      std::memset(p, 0, bytes);
      return p;
    }
  }
  auto* p = static_cast<uint8_t*>(std::aligned_alloc(64, roundUp(bytes, 64)));
  IM_ASSERT(p);
  std::memset(p, 0, bytes);
  return p;
}

void MTLFreeZeroed(uint8_t* memory, size_t bytes) {
  if (!memory) return;
  if (bytes >= kMappedFrom) {
    const size_t size = mappedSize(bytes);
    if (!keep(memory, size)) munmap(memory, size);
    return;
  }
  if (bytes >= kKeptOnHeapFrom) {
    // Poisoned before another thread can take it from the list.
    setPoisoned(memory, bytes, true);
    if (keep(memory, bytes)) return;
    setPoisoned(memory, bytes, false);
  }
  std::free(memory);
}
