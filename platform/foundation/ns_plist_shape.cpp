#include "platform/foundation/ns_plist_shape.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

uint64_t read_be(const uint8_t* p, size_t n) {
  uint64_t v = 0;
  for (size_t i = 0; i < n; ++i) v = (v << 8) | p[i];
  return v;
}

class BinaryGraph {
 public:
  BinaryGraph(const uint8_t* bytes, size_t size) : bytes_(bytes), size_(size) {}

  std::string open() {
    if (size_ < 8 + 32 || std::memcmp(bytes_, "bplist0", 7) != 0) return "not a binary property list";
    const uint8_t* t = bytes_ + size_ - 32;
    offsetSize_ = t[6];
    refSize_ = t[7];
    count_ = read_be(t + 8, 8);
    top_ = read_be(t + 16, 8);
    uint64_t table = read_be(t + 24, 8);
    if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8) return "bad trailer sizes";
    if (count_ == 0 || top_ >= count_) return "bad object count";
    if (table < 8 || table > objectsEnd() || count_ > (objectsEnd() - table) / offsetSize_) return "bad offset table";
    table_ = bytes_ + table;
    return {};
  }

  uint64_t count() const { return count_; }
  uint64_t top() const { return top_; }

  // The references held by an object; false when the object is malformed.
  bool children(uint64_t index, std::vector<uint64_t>& out) const {
    out.clear();
    uint64_t off = 0, n = 0, pos = 0;
    if (!objectAt(index, off)) return false;
    uint8_t type = bytes_[off] >> 4;
    if (type != 0xA && type != 0xC && type != 0xD) return true;  // a leaf
    if (!countOf(off, n, pos)) return false;
    uint64_t refs = type == 0xD ? n * 2 : n;
    if (n > objectsEnd() || refs > (objectsEnd() - pos) / refSize_) return false;
    out.reserve(refs);
    for (uint64_t i = 0; i < refs; ++i) {
      uint64_t ref = read_be(bytes_ + pos + i * refSize_, refSize_);
      if (ref >= count_) return false;
      if (type == 0xD && i < n && !plainKey(ref)) return false;
      out.push_back(ref);
    }
    return true;
  }

  // A dictionary key must be a string without NUL characters (the parser
  // library stops the program on such keys).
  bool plainKey(uint64_t index) const {
    uint64_t off = 0, n = 0, pos = 0;
    if (!objectAt(index, off)) return false;
    uint8_t type = bytes_[off] >> 4;
    if (type != 0x5 && type != 0x6) return false;
    if (!countOf(off, n, pos)) return false;
    uint64_t unit = type == 0x6 ? 2 : 1;
    if (n > (objectsEnd() - pos) / unit) return false;
    for (uint64_t i = 0; i < n; ++i) {
      if (unit == 1 ? bytes_[pos + i] == 0 : (bytes_[pos + 2 * i] == 0 && bytes_[pos + 2 * i + 1] == 0)) return false;
    }
    return true;
  }

 private:
  // Objects lie between the header and the trailer.
  uint64_t objectsEnd() const { return size_ - 32; }

  // Where object `index` starts; false when that is outside the objects.
  bool objectAt(uint64_t index, uint64_t& off) const {
    off = read_be(table_ + index * offsetSize_, offsetSize_);
    return off >= 8 && off < objectsEnd();
  }

  // The element count of the object at `off` (the low nibble of its marker,
  // or the integer after it when that is 0xF) and where its contents start;
  // false when the integer is malformed or runs past the objects.
  bool countOf(uint64_t off, uint64_t& n, uint64_t& pos) const {
    pos = off + 1;
    n = bytes_[off] & 0xF;
    if (n != 0xF) return true;
    if (pos >= objectsEnd() || (bytes_[pos] >> 4) != 0x1) return false;
    uint64_t width = uint64_t{1} << (bytes_[pos] & 0xF);
    if (width > 8 || pos + 1 + width > objectsEnd()) return false;
    n = read_be(bytes_ + pos + 1, width);
    pos += 1 + width;
    return true;
  }

  const uint8_t* bytes_;
  size_t size_;
  const uint8_t* table_ = nullptr;
  size_t offsetSize_ = 0, refSize_ = 0;
  uint64_t count_ = 0, top_ = 0;
};

}  // namespace

std::string ns_bplist_shape_problem(const uint8_t* bytes, size_t size, const NSPlistShapeLimits& limits) {
  BinaryGraph graph(bytes, size);
  if (std::string why = graph.open(); !why.empty()) return why;
  // Post-order walk without recursion; each object is expanded once, and its
  // depth and value count are remembered for every other reference to it.
  enum : uint8_t { kNew, kOpen, kDone };
  std::vector<uint8_t> state(graph.count(), kNew);
  std::vector<uint32_t> depth(graph.count(), 0);
  std::vector<uint64_t> values(graph.count(), 0);
  struct Frame {
    uint64_t index;
    std::vector<uint64_t> kids;
    size_t next;
  };
  std::vector<Frame> stack;
  std::vector<uint64_t> kids;
  auto push = [&](uint64_t index) -> std::string {
    if (stack.size() >= static_cast<size_t>(limits.maxDepth)) {
      return "nesting deeper than " + std::to_string(limits.maxDepth) + " levels";
    }
    if (!graph.children(index, kids)) return "malformed object " + std::to_string(index);
    state[index] = kOpen;
    stack.push_back({index, kids, 0});
    return {};
  };
  if (std::string why = push(graph.top()); !why.empty()) return why;
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next < f.kids.size()) {
      uint64_t kid = f.kids[f.next++];
      if (state[kid] == kOpen) return "reference cycle at object " + std::to_string(kid);
      if (state[kid] == kNew) {
        if (std::string why = push(kid); !why.empty()) return why;
      }
      continue;
    }
    uint32_t d = 1;
    uint64_t v = 1;
    for (uint64_t kid : f.kids) {
      d = std::max(d, depth[kid] + 1);
      v += values[kid];
      if (v > limits.maxValues) return "more than " + std::to_string(limits.maxValues) + " values";
    }
    if (d > static_cast<uint32_t>(limits.maxDepth)) {
      return "nesting deeper than " + std::to_string(limits.maxDepth) + " levels";
    }
    depth[f.index] = d;
    values[f.index] = v;
    state[f.index] = kDone;
    stack.pop_back();
  }
  return {};
}

std::string ns_xml_plist_shape_problem(const uint8_t* bytes, size_t size, const NSPlistShapeLimits& limits) {
  auto starts = [&](size_t i, const char* word) {
    size_t n = std::strlen(word);
    return i + n <= size && std::memcmp(bytes + i, word, n) == 0;
  };
  int level = 0;
  uint64_t values = 0;
  for (size_t i = 0; i < size; ++i) {
    if (bytes[i] != '<') continue;
    bool closing = starts(i + 1, "/");
    size_t name = i + 1 + (closing ? 1 : 0);
    bool container = starts(name, "array") || starts(name, "dict");
    if (!closing && i + 1 < size && bytes[i + 1] != '?' && bytes[i + 1] != '!' && ++values > limits.maxValues) {
      return "more than " + std::to_string(limits.maxValues) + " values";
    }
    if (!container) continue;
    size_t close = i;
    while (close < size && bytes[close] != '>') ++close;
    bool empty = close > i && close < size && bytes[close - 1] == '/';
    if (closing) {
      --level;
    } else if (!empty && ++level > limits.maxDepth) {
      return "nesting deeper than " + std::to_string(limits.maxDepth) + " levels";
    }
  }
  return {};
}
