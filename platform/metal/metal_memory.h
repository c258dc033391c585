#pragma once
// Zeroed memory of buffers and textures. Large blocks are mapped pages, in
// huge pages from 2 MB on: a page fault costs far more than clearing its
// page, so fresh blocks come as few, large zero pages, and freed blocks are
// kept (up to a limit) and cleared again for the next block of their size.
// Small blocks come from the heap, cleared at once. Internal to the
// software GPU.
#include <cstddef>
#include <cstdint>

// At least `bytes` of zeroed memory, 64-byte aligned; never null.
uint8_t* MTLAllocateZeroed(size_t bytes);

// Frees what MTLAllocateZeroed(bytes) returned (null does nothing).
void MTLFreeZeroed(uint8_t* memory, size_t bytes);
