#include "platform/foundation/ns_bplist_graph.h"

#include <cstring>

uint64_t ns_read_be(const uint8_t* p, size_t n) {
  uint64_t v = 0;
  for (size_t i = 0; i < n; ++i) v = (v << 8) | p[i];
  return v;
}

std::string NSBinaryPlistGraph::open() {
  if (size_ < 8 + 32 || std::memcmp(bytes_, "bplist0", 7) != 0) return "not a binary property list";
  const uint8_t* t = bytes_ + size_ - 32;
  offsetSize_ = t[6];
  refSize_ = t[7];
  count_ = ns_read_be(t + 8, 8);
  top_ = ns_read_be(t + 16, 8);
  uint64_t table = ns_read_be(t + 24, 8);
  if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8) return "bad trailer sizes";
  if (count_ == 0 || top_ >= count_) return "bad object count";
  if (table < 8 || table > objectsEnd() || count_ > (objectsEnd() - table) / offsetSize_) return "bad offset table";
  table_ = bytes_ + table;
  return {};
}

bool NSBinaryPlistGraph::children(uint64_t index, std::vector<uint64_t>& out) const {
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
    uint64_t ref = ns_read_be(bytes_ + pos + i * refSize_, refSize_);
    if (ref >= count_) return false;
    if (type == 0xD && i < n && !plainKey(ref)) return false;
    out.push_back(ref);
  }
  return true;
}

bool NSBinaryPlistGraph::plainKey(uint64_t index) const {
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

bool NSBinaryPlistGraph::objectAt(uint64_t index, uint64_t& off) const {
  off = ns_read_be(table_ + index * offsetSize_, offsetSize_);
  return off >= 8 && off < objectsEnd();
}

bool NSBinaryPlistGraph::countOf(uint64_t off, uint64_t& n, uint64_t& pos) const {
  pos = off + 1;
  n = bytes_[off] & 0xF;
  if (n != 0xF) return true;
  if (pos >= objectsEnd() || (bytes_[pos] >> 4) != 0x1) return false;
  uint64_t width = uint64_t{1} << (bytes_[pos] & 0xF);
  if (width > 8 || pos + 1 + width > objectsEnd()) return false;
  n = ns_read_be(bytes_ + pos + 1, width);
  pos += 1 + width;
  return true;
}
