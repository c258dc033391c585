#pragma once
// The bytes of one history entry (a finished sk::Message), 8-byte aligned
// for reading in place. Most commands are short: up to `inline_bytes` are
// kept in the entry itself, so a history of such commands takes no
// allocation per entry (a joining device adds one entry per command it is
// sent); longer ones (stroke moves with their points) go to the heap.
#include <cstddef>
#include <cstdint>
#include <cstring>

class sk_history_bytes {
 public:
  static constexpr size_t inline_bytes = 104;

  sk_history_bytes() = default;
  sk_history_bytes(const sk_history_bytes& other);
  // Moves copy the inline buffer whole (a fixed-size copy, cheaper than one
  // of the bytes' own length): an entry moves once into its history.
  sk_history_bytes(sk_history_bytes&& other) noexcept
      : heap_(other.heap_), size_(other.size_) {
    if (!heap_) std::memcpy(inline_, other.inline_, sizeof inline_);
    other.heap_ = nullptr;
    other.size_ = 0;
  }
  sk_history_bytes& operator=(const sk_history_bytes& other);
  sk_history_bytes& operator=(sk_history_bytes&& other) noexcept;
  ~sk_history_bytes() { delete[] heap_; }

  // Replaces the bytes with a copy of [first, last) (not a part of these).
  void assign(const uint8_t* first, const uint8_t* last);
  const uint8_t* data() const {
    return reinterpret_cast<const uint8_t*>(heap_ ? heap_ : inline_);
  }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const uint8_t* begin() const { return data(); }
  const uint8_t* end() const { return data() + size_; }
  friend bool operator==(const sk_history_bytes& a, const sk_history_bytes& b);

 private:
  uint64_t inline_[inline_bytes / 8];  // the bytes while they fit
  uint64_t* heap_ = nullptr;           // the bytes when they do not
  size_t size_ = 0;
};
