#pragma once
// The object table of a binary property list (bplist00): where each object
// starts, its marker and element count, and the references it holds. Every
// read is checked against the bytes between the header and the trailer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

uint64_t ns_read_be(const uint8_t* p, size_t n);

class NSBinaryPlistGraph {
 public:
  NSBinaryPlistGraph(const uint8_t* bytes, size_t size) : bytes_(bytes), size_(size) {}

  // Reads the trailer; empty when it is sound, else why not.
  std::string open();

  uint64_t count() const { return count_; }
  uint64_t top() const { return top_; }
  size_t refSize() const { return refSize_; }
  // Where the offset table starts: the objects end there.
  uint64_t tableOffset() const { return uint64_t(table_ - bytes_); }
  const uint8_t* bytes() const { return bytes_; }
  // Objects lie between the header and the trailer.
  uint64_t objectsEnd() const { return size_ - 32; }

  // The references held by an object; false when the object is malformed.
  bool children(uint64_t index, std::vector<uint64_t>& out) const;
  // A dictionary key must be a string without NUL characters.
  bool plainKey(uint64_t index) const;
  // Where object `index` starts; false when that is outside the objects.
  bool objectAt(uint64_t index, uint64_t& off) const;
  // The element count of the object at `off` (the low nibble of its marker,
  // or the integer after it when that is 0xF) and where its contents start;
  // false when the integer is malformed or runs past the objects.
  bool countOf(uint64_t off, uint64_t& n, uint64_t& pos) const;

 private:
  const uint8_t* bytes_;
  size_t size_;
  const uint8_t* table_ = nullptr;
  size_t offsetSize_ = 0, refSize_ = 0;
  uint64_t count_ = 0, top_ = 0;
};
