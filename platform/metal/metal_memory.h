#pragma once
// Zeroed memory of buffers and textures. Large blocks come straight from the
// kernel as zero pages made on first touch, so memory that a pass or a
// transfer fills before anything reads it is not cleared a second time by
// us; small blocks are cleared at once. Internal to the software GPU.
#include <cstddef>
#include <cstdint>

// At least `bytes` of zeroed memory, 64-byte aligned; never null.
uint8_t* MTLAllocateZeroed(size_t bytes);

// Frees what MTLAllocateZeroed(bytes) returned (null does nothing).
void MTLFreeZeroed(uint8_t* memory, size_t bytes);
