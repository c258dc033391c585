// Binary property lists (bplist00) into NSAny. The shape checks have
// already bounded the nesting, refused cycles and checked every reference
// and dictionary key, so objects are read by plain recursion.
#include <cstring>
#include <string>
#include <vector>

#include "platform/foundation/ns_bplist_graph.h"
#include "platform/foundation/ns_plist_codec.h"
#include "platform/foundation/ns_utf8.h"

namespace {

class BinaryReader {
 public:
  BinaryReader(const uint8_t* bytes, size_t size) : graph_(bytes, size) {}

  NSAny read(std::string& why) {
    why = graph_.open();
    if (!why.empty()) return {};
    NSAny v = object(graph_.top());
    if (v.isNil()) why = why_.empty() ? "unsupported root value" : why_;
    return v;
  }

 private:
  NSAny fail(const std::string& why) {
    if (why_.empty()) why_ = why;
    return {};
  }

  // `n` bytes at `pos` lie inside the objects.
  bool fits(uint64_t pos, uint64_t n) const { return pos <= graph_.objectsEnd() && n <= graph_.objectsEnd() - pos; }

  NSAny object(uint64_t index) {
    uint64_t off = 0;
    if (!graph_.objectAt(index, off)) return fail("object outside the data");
    const uint8_t* p = graph_.bytes();
    uint8_t marker = p[off], type = marker >> 4, low = marker & 0xF;
    switch (type) {
      case 0x0:
        if (marker == 0x08 || marker == 0x09) return NSAny(marker == 0x09);
        return fail("unsupported object");
      case 0x1: return integer(off + 1, low);
      case 0x2: return real(off + 1, low);
      case 0x3:
        if (marker != 0x33 || !fits(off + 1, 8)) return fail("malformed date");
        return NSAny::date(bitsToDouble(ns_read_be(p + off + 1, 8)));
      case 0x8:
        if (low > 7 || !fits(off + 1, low + 1u)) return fail("malformed UID");
        return NSAny::dictionary({{kNSPlistUIDKey, NSAny::unsignedInteger(ns_read_be(p + off + 1, low + 1u))}});
      default: return sized(index, off, type);
    }
  }

  NSAny integer(uint64_t pos, uint8_t log2) {
    const uint8_t* p = graph_.bytes();
    if (log2 > 4 || !fits(pos, uint64_t{1} << log2)) return fail("malformed integer");
    if (log2 < 3) return NSAny::integer(static_cast<int64_t>(ns_read_be(p + pos, size_t{1} << log2)));
    if (log2 == 3) return NSAny::integer(static_cast<int64_t>(ns_read_be(p + pos, 8)));
    // 128 bits: unsigned 64-bit values, or negative ones sign-extended.
    uint64_t high = ns_read_be(p + pos, 8), low = ns_read_be(p + pos + 8, 8);
    if (high == 0) return NSAny::unsignedInteger(low);
    if (high == ~uint64_t{0} && (low >> 63)) return NSAny::integer(static_cast<int64_t>(low));
    return fail("integer too large for 64 bits");
  }

  NSAny real(uint64_t pos, uint8_t log2) {
    const uint8_t* p = graph_.bytes();
    if (log2 == 2 && fits(pos, 4)) {
      uint32_t bits = static_cast<uint32_t>(ns_read_be(p + pos, 4));
      float f;
      std::memcpy(&f, &bits, 4);
      return NSAny::real(f);
    }
    if (log2 == 3 && fits(pos, 8)) return NSAny::real(bitsToDouble(ns_read_be(p + pos, 8)));
    return fail("malformed real number");
  }

  static double bitsToDouble(uint64_t bits) {
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
  }

  // Data, strings and containers: a count, then that many units.
  NSAny sized(uint64_t index, uint64_t off, uint8_t type) {
    uint64_t n = 0, pos = 0;
    if (!graph_.countOf(off, n, pos)) return fail("malformed length");
    const uint8_t* p = graph_.bytes() + pos;
    switch (type) {
      case 0x4:
        if (!fits(pos, n)) return fail("data runs past the end");
        return NSAny::data(p, n);
      case 0x5:
        if (!fits(pos, n)) return fail("string runs past the end");
        return NSAny(ns_utf8_repaired(std::string(reinterpret_cast<const char*>(p), n)));
      case 0x6: {
        if (n > graph_.objectsEnd() / 2 || !fits(pos, n * 2)) return fail("string runs past the end");
        std::u16string units(n, u'\0');
        for (uint64_t i = 0; i < n; ++i) units[i] = static_cast<char16_t>(p[2 * i] << 8 | p[2 * i + 1]);
        return NSAny(ns_utf16_to_utf8(units));
      }
      case 0xA:
      case 0xC:
      case 0xD: return container(index, type);
      default: return fail("unsupported object");
    }
  }

  NSAny container(uint64_t index, uint8_t type) {
    std::vector<uint64_t> refs;
    if (!graph_.children(index, refs)) return fail("malformed container");
    if (type != 0xD) {
      NSAnyArray items;
      items.reserve(refs.size());
      for (uint64_t ref : refs) {
        NSAny v = object(ref);
        if (v.isNil()) return {};
        items.push_back(std::move(v));
      }
      return NSAny::arrayWithItems(std::move(items));
    }
    NSAny dict = NSAny::dictionary();
    const size_t n = refs.size() / 2;
    for (size_t i = 0; i < n; ++i) {
      NSAny key = object(refs[i]), value = object(refs[n + i]);
      if (key.isNil() || value.isNil()) return {};
      if (!key.isString()) return fail("a dictionary key is not a string");
      dict.setObject(std::move(value), key.string());
    }
    return dict;
  }

  NSBinaryPlistGraph graph_;
  std::string why_;
};

}  // namespace

NSAny ns_bplist_read(const uint8_t* bytes, size_t size, std::string& why) {
  BinaryReader reader(bytes, size);
  return reader.read(why);
}
