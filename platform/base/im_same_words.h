#pragma once
// Whether two objects of N bytes (a multiple of 4) hold the same bits, word
// by word and without a call: the check of a memo or a kept result that runs
// for every stamp, where memcmp's call would cost more than the comparison.
#include <cstddef>
#include <cstdint>
#include <cstring>

template <size_t N>
inline bool im_same_words(const void* p, const void* q) {
  static_assert(N % 4 == 0);
  uint32_t a[N / 4], b[N / 4];
  std::memcpy(a, p, N);
  std::memcpy(b, q, N);
  uint32_t differ = 0;
  for (size_t k = 0; k < N / 4; ++k) differ |= a[k] ^ b[k];
  return differ == 0;
}
