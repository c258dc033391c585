// Property-list readers: any bytes give a value or an error, never a crash;
// whatever is read writes back as a binary plist that reads to an equal
// value, and as XML (when XML can hold it) that reads back at all.
#include <cstddef>
#include <cstdint>
#include <cmath>
#include <cstdlib>

#include "platform/base/im_log.h"
#include "platform/foundation/ns_property_list.h"

namespace {

bool same(const NSAny& a, const NSAny& b) {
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
  if (a.isFloat() && b.isFloat() && std::isnan(a.doubleValue())) return std::isnan(b.doubleValue());
  if (a.isDate() && b.isDate() && std::isnan(a.timeIntervalSinceReferenceDate()))
    return std::isnan(b.timeIntervalSinceReferenceDate());
  return a.isEqual(b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ImLogCapture* quiet = new ImLogCapture();  // keep bad-input log lines off the console
  quiet->clear();
  NSAny v = NSPropertyListSerialization::propertyListWithBytes(NSBytes(data, data + size));
  if (v.isNil()) return 0;
  NSAny written = NSPropertyListSerialization::dataWithPropertyList(v, NSPropertyListBinaryFormat_v1_0);
  if (written.isNil()) std::abort();  // what is read can always be written back
  NSAny again = NSPropertyListSerialization::propertyListWithData(written);
  if (!same(again, v)) std::abort();
  NSAny xml = NSPropertyListSerialization::dataWithPropertyList(v, NSPropertyListXMLFormat_v1_0);
  if (!xml.isNil() && NSPropertyListSerialization::propertyListWithData(xml).isNil()) std::abort();
  return 0;
}
