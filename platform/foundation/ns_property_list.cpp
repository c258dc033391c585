#include "platform/foundation/ns_property_list.h"

#include <cstring>

#include "platform/base/im_log.h"
#include "platform/foundation/ns_plist_codec.h"
#include "platform/foundation/ns_plist_shape.h"

namespace {

NSAny plist_reading_failed(const std::string& why, NSErrorPtr* error) {
  im_log("Property list read failed: %s", why.c_str());
  ns_set_error(error, NSCocoaErrorDomain, NSPropertyListReadCorruptError,
               "The data couldn't be read because it isn't in the correct format. (" + why + ")");
  return {};
}

bool is_binary(const NSBytes& bytes) { return bytes.size() >= 8 && std::memcmp(bytes.data(), "bplist00", 8) == 0; }

// The property list in the format, or false and why not.
bool encode(const NSAny& plist, NSPropertyListFormat format, NSBytes& out, std::string& why) {
  if (format == NSPropertyListBinaryFormat_v1_0) return ns_bplist_write(plist, out, why);
  if (format == NSPropertyListXMLFormat_v1_0) return ns_xml_plist_write(plist, out, why);
  why = "only binary and XML property lists can be written";
  return false;
}

}  // namespace

NSAny NSPropertyListSerialization::propertyListWithBytes(const NSBytes& bytes, NSPropertyListReadOptions options,
                                                         NSPropertyListFormat* format, NSErrorPtr* error) {
  (void)options;  // containers are always mutable
  if (bytes.size() > UINT32_MAX) return plist_reading_failed("data too large", error);
  NSPlistShapeLimits limits;
  limits.maxDepth = kMaxDepth;
  bool binary = is_binary(bytes);
  std::string problem = binary ? ns_bplist_shape_problem(bytes.data(), bytes.size(), limits)
                               : ns_xml_plist_shape_problem(bytes.data(), bytes.size(), limits);
  if (!problem.empty()) return plist_reading_failed(problem, error);
  NSAny value = binary ? ns_bplist_read(bytes.data(), bytes.size(), problem)
                       : ns_xml_plist_read(bytes.data(), bytes.size(), kMaxDepth, problem);
  if (value.isNil()) return plist_reading_failed(problem, error);
  if (format) *format = binary ? NSPropertyListBinaryFormat_v1_0 : NSPropertyListXMLFormat_v1_0;
  return value;
}

NSAny NSPropertyListSerialization::propertyListWithData(const NSAny& data, NSPropertyListReadOptions options,
                                                        NSPropertyListFormat* format, NSErrorPtr* error) {
  if (!data.isData()) return plist_reading_failed(std::string("expected data, got ") + data.kindName(), error);
  return propertyListWithBytes(data.bytes(), options, format, error);
}

NSAny NSPropertyListSerialization::dataWithPropertyList(const NSAny& plist, NSPropertyListFormat format,
                                                        unsigned options, NSErrorPtr* error) {
  (void)options;
  NSBytes out;
  std::string why;
  if (!encode(plist, format, out, why)) {
    im_log("Property list write failed: %s", why.c_str());
    ns_set_error(error, NSCocoaErrorDomain, NSPropertyListWriteInvalidError, why);
    return {};
  }
  return NSAny::data(std::move(out));
}

bool NSPropertyListSerialization::propertyListIsValidForFormat(const NSAny& plist, NSPropertyListFormat format) {
  NSBytes out;
  std::string why;
  return encode(plist, format, out, why);
}
