#pragma once
// Rows of bytes copied from one strided image to another, the target's
// lines asked for ahead of their stores. Internal to the software GPU.
#include <cstddef>
#include <cstdint>

// `rows` rows of `bytes`, each a stride further on in both images (which
// do not overlap).
void MTLCopyRows(uint8_t* dst, size_t dstStride, const uint8_t* src, size_t srcStride, size_t bytes,
                 size_t rows);
