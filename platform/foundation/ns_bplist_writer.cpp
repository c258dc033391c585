// NSAny into a binary property list (bplist00), laid out as the platform
// writes it: objects in depth-first order, then the offset table and the
// 32-byte trailer. Integers above INT64_MAX take the 128-bit form; strings
// are ASCII when they can be, UTF-16 otherwise; dates are 64-bit reals.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/foundation/ns_plist_codec.h"
#include "platform/foundation/ns_utf8.h"

namespace {

// Bytes needed for `v` as an unsigned big-endian number: 1, 2, 4 or 8.
uint8_t width_of(uint64_t v) { return v <= 0xFF ? 1 : v <= 0xFFFF ? 2 : v <= 0xFFFFFFFF ? 4 : 8; }
uint8_t log2_of(uint8_t width) { return width == 1 ? 0 : width == 2 ? 1 : width == 4 ? 2 : 3; }

class BinaryWriter {
 public:
  bool write(const NSAny& plist, NSBytes& out, std::string& why) {
    flatten(plist);
    if (!why_.empty()) return fail(why);
    refSize_ = width_of(entries_.size());
    // Room for every object's marker and a short payload, its references
    // and its offset; longer strings and data grow it.
    body_.reserve(8 + entries_.size() * 12 + refs_.size() * refSize_ + 32);
    body_.assign({'b', 'p', 'l', 'i', 's', 't', '0', '0'});
    std::vector<uint64_t> offsets;
    offsets.reserve(entries_.size());
    for (const Entry& e : entries_) {
      offsets.push_back(body_.size());
      if (!(e.key ? string(*e.key) : object(e))) return fail(why);
    }
    const uint64_t table = body_.size();
    const uint8_t offsetSize = width_of(table);
    body_.reserve(body_.size() + offsets.size() * offsetSize + 32);
    for (uint64_t off : offsets) be(off, offsetSize);
    body_.insert(body_.end(), {0, 0, 0, 0, 0, 0, offsetSize, refSize_});
    be(offsets.size(), 8);
    be(0, 8);  // the top object
    be(table, 8);
    out = std::move(body_);
    return true;
  }

 private:
  // One object of the table: a value, or a dictionary key; containers
  // list the indexes they refer to (a dictionary its keys, then its
  // values), `count` of them from `refs` on in refs_.
  struct Entry {
    const NSAny* value = nullptr;
    const std::string* key = nullptr;
    size_t refs = 0, count = 0;
  };

  bool fail(std::string& why) {
    why = why_;
    return false;
  }

  // Numbers the objects depth first, the order they are written in.
  uint64_t flatten(const NSAny& v) {
    const uint64_t index = entries_.size();
    entries_.push_back({&v, nullptr});
    if (ns_plist_is_uid(v) || !(v.isArray() || v.isDictionary())) return index;
    // The references go in place as they are known (refs_ grows meanwhile).
    const size_t start = refs_.size();
    size_t i = 0;
    if (v.isArray()) {
      const NSAnyArray& items = v.arrayItems();
      refs_.resize(start + items.size());
      for (const NSAny& item : items) {
        const uint64_t ref = flatten(item);
        refs_[start + i++] = ref;
      }
    } else {
      const NSAnyDictionary& items = v.dictionaryItems();
      const size_t n = items.size();
      refs_.resize(start + 2 * n);
      for (const auto& [key, value] : items) {
        if (key.find('\0') != std::string::npos) why_ = "a key is not valid text";
        refs_[start + i] = entries_.size();
        entries_.push_back({nullptr, &key});
        const uint64_t ref = flatten(value);
        refs_[start + n + i++] = ref;
      }
      i = 2 * n;
    }
    entries_[index].refs = start;
    entries_[index].count = i;
    return index;
  }

  // `v` big-endian in `width` bytes, appended in one step.
  void be(uint64_t v, uint8_t width) {
    const size_t at = body_.size();
    body_.resize(at + width);
    uint8_t* bytes = body_.data() + at;
    for (uint8_t i = 0; i < width; ++i) bytes[i] = static_cast<uint8_t>(v >> (8 * (width - 1 - i)));
  }

  void marker(uint8_t type, uint64_t n) {
    if (n < 15) {
      body_.push_back(static_cast<uint8_t>(type << 4 | n));
      return;
    }
    body_.push_back(static_cast<uint8_t>(type << 4 | 0xF));
    const uint8_t w = width_of(n);
    body_.push_back(static_cast<uint8_t>(0x10 | log2_of(w)));
    be(n, w);
  }

  void integer(const NSAny& v) {
    if (v.isUnsignedInteger()) {
      body_.push_back(0x14);
      be(0, 8);
      be(v.unsignedLongLongValue(), 8);
    } else if (v.longLongValue() < 0) {
      body_.push_back(0x13);
      be(static_cast<uint64_t>(v.longLongValue()), 8);
    } else {
      const uint64_t u = static_cast<uint64_t>(v.longLongValue());
      const uint8_t w = width_of(u);
      body_.push_back(static_cast<uint8_t>(0x10 | log2_of(w)));
      be(u, w);
    }
  }

  void real(uint8_t marker, double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    body_.push_back(marker);
    be(bits, 8);
  }

  bool string(const std::string& s) {
    bool ascii = true;
    for (unsigned char c : s) ascii = ascii && c < 0x80;
    if (!ascii && !ns_utf8_is_valid(s)) {
      why_ = "a string is not valid text";
      return false;
    }
    if (ascii) {
      marker(0x5, s.size());
      body_.insert(body_.end(), s.begin(), s.end());
      return true;
    }
    std::u16string units;
    for (char32_t p : ns_utf8_decode(s)) {
      if (p >= 0x10000) {
        units.push_back(static_cast<char16_t>(0xD800 + ((p - 0x10000) >> 10)));
        units.push_back(static_cast<char16_t>(0xDC00 + ((p - 0x10000) & 0x3FF)));
      } else {
        units.push_back(static_cast<char16_t>(p));
      }
    }
    marker(0x6, units.size());
    for (char16_t u : units) be(u, 2);
    return true;
  }

  void uid(const NSAny& v) {
    const uint64_t id = v[kNSPlistUIDKey].unsignedLongLongValue();
    const uint8_t w = width_of(id);
    body_.push_back(static_cast<uint8_t>(0x80 | (w - 1)));
    be(id, w);
  }

  bool object(const Entry& e) {
    const NSAny& v = *e.value;
    switch (v.kind()) {
      case NSAny::Kind::Bool: body_.push_back(v.boolValue() ? 0x09 : 0x08); return true;
      case NSAny::Kind::Integer: integer(v); return true;
      case NSAny::Kind::Float: real(0x23, v.doubleValue()); return true;
      case NSAny::Kind::Date: real(0x33, v.timeIntervalSinceReferenceDate()); return true;
      case NSAny::Kind::String: return string(v.string());
      case NSAny::Kind::Data:
        marker(0x4, v.bytes().size());
        body_.insert(body_.end(), v.bytes().begin(), v.bytes().end());
        return true;
      case NSAny::Kind::Array:
      case NSAny::Kind::Dictionary:
        if (ns_plist_is_uid(v)) {
          uid(v);
          return true;
        }
        marker(v.isArray() ? 0xA : 0xD, v.count());
        for (size_t i = 0; i < e.count; ++i) be(refs_[e.refs + i], refSize_);
        return true;
      default: why_ = std::string("a property list cannot hold ") + v.kindName(); return false;
    }
  }

  std::vector<Entry> entries_;
  std::vector<uint64_t> refs_;
  NSBytes body_;
  uint8_t refSize_ = 1;
  std::string why_;
};

}  // namespace

bool ns_plist_is_uid(const NSAny& v) {
  return v.isDictionary() && v.count() == 1 && v[kNSPlistUIDKey].isInteger() &&
         (v[kNSPlistUIDKey].isUnsignedInteger() || v[kNSPlistUIDKey].longLongValue() >= 0);
}

bool ns_bplist_write(const NSAny& plist, NSBytes& out, std::string& why) {
  BinaryWriter writer;
  return writer.write(plist, out, why);
}
