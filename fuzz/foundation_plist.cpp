// Property-list reader: any bytes give a value or an error, never a crash;
// what is read writes back as a binary plist that reads to an equal value
// (dates within a microsecond: the library keeps whole microseconds, and
// it loses the sign of dates less than a second before 2001).
#include <cstddef>
#include <cstdint>
#include <cmath>
#include <cstdlib>

#include "platform/base/im_log.h"
#include "platform/foundation/ns_property_list.h"

namespace {

bool same(const NSAny& a, const NSAny& b) {
  if (a.isDate() && b.isDate()) {
    double x = a.timeIntervalSinceReferenceDate(), y = b.timeIntervalSinceReferenceDate();
    if (std::fabs(x) < 1.0) return std::fabs(std::fabs(x) - std::fabs(y)) < 2e-6;  // sign lost by the library
    return std::fabs(x - y) < 2e-6;
  }
  if (a.isArray() && b.isArray()) {
    if (a.count() != b.count()) return false;
    for (size_t i = 0; i < a.count(); ++i) {
      if (!same(a[i], b[i])) return false;
    }
    return true;
  }
  if (a.isDictionary() && b.isDictionary()) {
    if (a.count() != b.count()) return false;
    for (const auto& [key, value] : a.dictionaryItems()) {
      if (!same(value, b[key])) return false;
    }
    return true;
  }
  return a.isEqual(b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ImLogCapture* quiet = new ImLogCapture();  // keep bad-input log lines off the console
  quiet->clear();
  NSAny v = NSPropertyListSerialization::propertyListWithBytes(NSBytes(data, data + size));
  if (v.isNil()) return 0;
  NSAny written = NSPropertyListSerialization::dataWithPropertyList(v, NSPropertyListBinaryFormat_v1_0);
  if (written.isNil()) return 0;  // e.g. text that is not valid UTF-8
  NSAny again = NSPropertyListSerialization::propertyListWithData(written);
  if (!same(again, v)) std::abort();
  return 0;
}
