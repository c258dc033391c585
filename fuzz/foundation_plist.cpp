// Property-list reader: any bytes give a value or an error, never a crash;
// what is read writes back as a binary plist that reads to an equal value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/base/im_log.h"
#include "platform/foundation/ns_property_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ImLogCapture* quiet = new ImLogCapture();  // keep bad-input log lines off the console
  quiet->clear();
  NSAny v = NSPropertyListSerialization::propertyListWithBytes(NSBytes(data, data + size));
  if (v.isNil()) return 0;
  NSAny written = NSPropertyListSerialization::dataWithPropertyList(v, NSPropertyListBinaryFormat_v1_0);
  if (written.isNil()) return 0;  // e.g. text that is not valid UTF-8
  NSAny again = NSPropertyListSerialization::propertyListWithData(written);
  if (!again.isEqual(v)) std::abort();
  return 0;
}
