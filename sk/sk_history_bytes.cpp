/*
 * Copies, moves and compares an entry's bytes; both copy operations go through assign, which alone
 * picks between inline and heap storage.
 */
#include "sk/sk_history_bytes.h"

#include <cstring>
#include <utility>

sk_history_bytes::sk_history_bytes(const sk_history_bytes& other) { assign(other.begin(), other.end()); }

sk_history_bytes& sk_history_bytes::operator=(const sk_history_bytes& other) {
  if (this != &other) assign(other.begin(), other.end());
  return *this;
}

sk_history_bytes& sk_history_bytes::operator=(sk_history_bytes&& other) noexcept {
  if (this == &other) return *this;
  delete[] heap_;
  heap_ = std::exchange(other.heap_, nullptr);
  size_ = std::exchange(other.size_, 0);
  // A null heap_ with a non-zero size means the bytes were inline; the exchanges above left
  // other.inline_ untouched, so it can still be read.
  if (!heap_ && size_) std::memcpy(inline_, other.inline_, size_);
  return *this;
}

void sk_history_bytes::assign(const uint8_t* first, const uint8_t* last) {
  const size_t n = static_cast<size_t>(last - first);
  delete[] heap_;
  heap_ = nullptr;
  // Rounds up to whole 8-byte words: 105 bytes take 14 words, while 104 still fit inline.
  if (n > inline_bytes) heap_ = new uint64_t[(n + 7) / 8];
  size_ = n;
  if (n) std::memcpy(heap_ ? heap_ : inline_, first, n);
}

bool operator==(const sk_history_bytes& a, const sk_history_bytes& b) {
  return a.size_ == b.size_ && (a.size_ == 0 || std::memcmp(a.data(), b.data(), a.size_) == 0);
}
