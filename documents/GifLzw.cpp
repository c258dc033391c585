// Greedy LZW as giflib does it: the code width grows when the next code to
// make reaches the width's limit at the time a code is written, and the
// dictionary restarts when code 4095 would be made. The dictionary is an
// open-addressed table (under half full) of (prefix, index) keys.
#include "documents/GifLzw.h"

#include <cstring>

namespace {

constexpr int kClear = 256, kEnd = 257, kFirstFree = 258, kMaxCode = 4095;
constexpr int kTableBits = 13;
constexpr uint32_t kMask = (1u << kTableBits) - 1;

// Bits to bytes to sub-blocks.
class BitWriter {
 public:
  explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}
  void put(int code, int bits) {
    acc_ |= uint64_t(unsigned(code)) << held_;
    held_ += bits;
    while (held_ >= 8) {
      byte(uint8_t(acc_));
      acc_ >>= 8, held_ -= 8;
    }
  }
  // What is left of the last byte, the last sub-block, the empty block.
  void finish() {
    if (held_ > 0) byte(uint8_t(acc_));
    acc_ = 0, held_ = 0;
    if (fill_ > 0) flush();
    out_.push_back(0);
  }

 private:
  void byte(uint8_t b) {
    if (fill_ == 255) flush();
    block_[++fill_] = b;
  }
  void flush() {
    block_[0] = uint8_t(fill_);
    out_.insert(out_.end(), block_, block_ + fill_ + 1);
    fill_ = 0;
  }
  std::vector<uint8_t>& out_;
  uint64_t acc_ = 0;
  int held_ = 0;
  int fill_ = 0;
  uint8_t block_[256];
};

// (prefix << 8 | index) → code: an entry is key << 12 | code, all ones
// when free (prefix 4095 is never a code). At most 3,837 codes in 8,192
// entries, 32 KB: the table stays in the first-level cache, and clearing it
// for a new dictionary costs less than a row of pixels.
class Dictionary {
 public:
  Dictionary() { clear(); }
  void clear() { std::memset(slots_, 0xFF, sizeof slots_); }
  int find(uint32_t key) const {
    for (uint32_t h = hash(key);; h = (h + 1) & kMask) {
      const uint32_t e = slots_[h];
      if (e == kFree) return -1;
      if (e >> 12 == key) return int(e & 0xFFF);
    }
  }
  void insert(uint32_t key, int code) {
    uint32_t h = hash(key);
    while (slots_[h] != kFree) h = (h + 1) & kMask;
    slots_[h] = key << 12 | uint32_t(code);
  }

 private:
  static constexpr uint32_t kFree = ~0u;
  static uint32_t hash(uint32_t key) { return (key * 0x9E3779B1u) >> (32 - kTableBits); }
  uint32_t slots_[kMask + 1];
};

}  // namespace

void GifLzw::encode(const uint8_t* indices, size_t count, std::vector<uint8_t>& out) {
  out.reserve(out.size() + count / 2 + 64);
  BitWriter bits(out);
  Dictionary dictionary;
  int next = kFirstFree, width = 9, limit = 1 << width;
  auto put = [&](int code) {
    bits.put(code, width);
    if (next >= limit && code <= kMaxCode) limit = 1 << ++width;
  };
  put(kClear);
  if (count > 0) {
    int current = indices[0];
    for (size_t i = 1; i < count; ++i) {
      const uint32_t key = uint32_t(current) << 8 | indices[i];
      const int code = dictionary.find(key);
      if (code >= 0) {
        current = code;
        continue;
      }
      put(current);
      current = indices[i];
      if (next >= kMaxCode) {
        put(kClear);
        next = kFirstFree, width = 9, limit = 1 << width;
        dictionary.clear();
      } else {
        dictionary.insert(key, next++);
      }
    }
    put(current);
  }
  put(kEnd);
  bits.finish();
}
