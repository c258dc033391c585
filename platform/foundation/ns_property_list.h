#pragma once
// NSPropertyListSerialization: binary (bplist00) and XML property lists,
// read into mutable NSAny containers and written from them.
//
//   NSPropertyListFormat format;
//   NSAny plist = NSPropertyListSerialization::propertyListWithData(data, NSPropertyListMutableContainers,
//                                                                   &format, &error);
//   NSAny bytes = NSPropertyListSerialization::dataWithPropertyList(
//       dict, NSPropertyListBinaryFormat_v1_0, 0, &error);
//
// Kinds map one to one: bool, integer (signed or unsigned 64-bit), real
// (float), string, data, date (any year 0001 to 9999 in XML, the full
// range in binary), array, dictionary (file order kept). Keyed-archive UIDs
// read as a dictionary {"CF$UID": n}, and such a dictionary is written back
// as a UID in binary. Strings read as valid text whatever their bytes
// (ill-formed sequences become U+FFFD) and keep NUL characters, so what is
// read can always be written back in binary.
// Malformed data, values that cannot be represented (an integer beyond 64
// bits, a malformed date), nesting deeper than 512 levels, reference cycles
// and plists that would expand past two million values give nil, an error
// and a log line. NSNull, objects, nil, strings that are not valid UTF-8
// and, in XML, control characters cannot be written and give an error.
#include "platform/foundation/ns_any.h"
#include "platform/foundation/ns_error.h"

enum NSPropertyListFormat {
  NSPropertyListOpenStepFormat = 1,
  NSPropertyListXMLFormat_v1_0 = 100,
  NSPropertyListBinaryFormat_v1_0 = 200,
};

using NSPropertyListReadOptions = unsigned;
inline constexpr NSPropertyListReadOptions NSPropertyListImmutable = 0;  // containers are mutable all the same
inline constexpr NSPropertyListReadOptions NSPropertyListMutableContainers = 1;
inline constexpr NSPropertyListReadOptions NSPropertyListMutableContainersAndLeaves = 2;

class NSPropertyListSerialization {
 public:
  static constexpr int kMaxDepth = 512;

  static NSAny propertyListWithData(const NSAny& data, NSPropertyListReadOptions options = 0,
                                    NSPropertyListFormat* format = nullptr, NSErrorPtr* error = nullptr);
  static NSAny propertyListWithBytes(const NSBytes& bytes, NSPropertyListReadOptions options = 0,
                                     NSPropertyListFormat* format = nullptr, NSErrorPtr* error = nullptr);
  // Data in the format (binary or XML), or nil and an error.
  static NSAny dataWithPropertyList(const NSAny& plist, NSPropertyListFormat format, unsigned options = 0,
                                    NSErrorPtr* error = nullptr);
  static bool propertyListIsValidForFormat(const NSAny& plist, NSPropertyListFormat format);
};
