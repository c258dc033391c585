#include "platform/metal/metal_memory.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>

#include "platform/base/im_assert.h"

namespace {

// Blocks from this size on are mapped pages. Under AddressSanitizer every
// block stays on the heap, where overruns are caught.
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kMappedFrom = SIZE_MAX;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr size_t kMappedFrom = SIZE_MAX;
#else
constexpr size_t kMappedFrom = 256 * 1024;
#endif
#else
constexpr size_t kMappedFrom = 256 * 1024;
#endif

// Blocks this large ask for huge pages: far fewer page faults for a canvas.
constexpr size_t kHugeFrom = 4 * 1024 * 1024;

}  // namespace

uint8_t* MTLAllocateZeroed(size_t bytes) {
  if (bytes >= kMappedFrom) {
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    IM_ASSERT(p != MAP_FAILED);
    if (bytes >= kHugeFrom) madvise(p, bytes, MADV_HUGEPAGE);
    return static_cast<uint8_t*>(p);
  }
  auto* p = static_cast<uint8_t*>(std::aligned_alloc(64, (bytes + 63) & ~size_t{63}));
  IM_ASSERT(p);
  std::memset(p, 0, bytes);
  return p;
}

void MTLFreeZeroed(uint8_t* memory, size_t bytes) {
  if (!memory) return;
  if (bytes >= kMappedFrom) {
    munmap(memory, bytes);
    return;
  }
  std::free(memory);
}
