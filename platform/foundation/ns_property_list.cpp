#include "platform/foundation/ns_property_list.h"

#include <plist/plist.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/base/im_log.h"
#include "platform/foundation/ns_plist_shape.h"
#include "platform/foundation/ns_utf8.h"

namespace {

constexpr const char* kUIDKey = "CF$UID";

struct PlistDeleter {
  void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

NSAny reading_failed(const std::string& why, NSErrorPtr* error) {
  im_log("Property list read failed: %s", why.c_str());
  ns_set_error(error, NSCocoaErrorDomain, NSPropertyListReadCorruptError,
               "The data couldn't be read because it isn't in the correct format. (" + why + ")");
  return {};
}

// --- libplist nodes to NSAny -------------------------------------------------------

NSAny from_node(plist_t node);

NSAny from_dict(plist_t node) {
  NSAny dict = NSAny::dictionary();
  plist_dict_iter it = nullptr;
  plist_dict_new_iter(node, &it);
  for (;;) {
    char* key = nullptr;
    plist_t value = nullptr;
    plist_dict_next_item(node, it, &key, &value);
    if (!value) {
      std::free(key);
      break;
    }
    NSAny v = from_node(value);
    if (key && !v.isNil()) dict.setObject(std::move(v), key);
    std::free(key);
  }
  std::free(it);
  return dict;
}

NSAny from_node(plist_t node) {
  switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
      uint8_t b = 0;
      plist_get_bool_val(node, &b);
      return NSAny(b != 0);
    }
    case PLIST_UINT: {
      uint64_t v = 0;
      plist_get_uint_val(node, &v);
      return NSAny::integer(static_cast<int64_t>(v));
    }
    case PLIST_REAL: {
      double d = 0;
      plist_get_real_val(node, &d);
      return NSAny::real(d);
    }
    case PLIST_STRING: {
      uint64_t length = 0;
      const char* s = plist_get_string_ptr(node, &length);  // keeps any NUL characters
      return NSAny(s ? std::string(s, length) : std::string());
    }
    case PLIST_DATA: {
      char* bytes = nullptr;
      uint64_t length = 0;
      plist_get_data_val(node, &bytes, &length);
      NSAny v = NSAny::data(bytes, bytes ? length : 0);
      std::free(bytes);
      return v;
    }
    case PLIST_DATE: {
      int32_t sec = 0, usec = 0;
      plist_get_date_val(node, &sec, &usec);
      // The library gives the microseconds of a date before 2001 without
      // their sign (and cannot tell -0.5 s from 0.5 s at all).
      double micro = std::fabs(static_cast<double>(usec)) / 1e6;
      return NSAny::date(sec < 0 ? sec - micro : sec + micro);
    }
    case PLIST_UID: {
      uint64_t uid = 0;
      plist_get_uid_val(node, &uid);
      return NSAny::dictionary({{kUIDKey, NSAny::integer(static_cast<int64_t>(uid))}});
    }
    case PLIST_ARRAY: {
      NSAnyArray items;
      items.reserve(plist_array_get_size(node));
      plist_array_iter it = nullptr;  // walking by index would be quadratic
      plist_array_new_iter(node, &it);
      for (plist_t item = nullptr;;) {
        plist_array_next_item(node, it, &item);
        if (!item) break;
        items.push_back(from_node(item));
      }
      std::free(it);
      return NSAny::arrayWithItems(std::move(items));
    }
    case PLIST_DICT: return from_dict(node);
    default: return {};
  }
}

// --- NSAny to libplist nodes -------------------------------------------------------

bool is_uid(const NSAny& v) {
  return v.isDictionary() && v.count() == 1 && v[kUIDKey].isInteger() && v[kUIDKey].longLongValue() >= 0;
}

plist_t to_node(const NSAny& v, bool binary, std::string& why);

plist_t to_container(const NSAny& v, bool binary, std::string& why) {
  PlistPtr node(v.isArray() ? plist_new_array() : plist_new_dict());
  if (v.isArray()) {
    for (const auto& item : v.arrayItems()) {
      plist_t child = to_node(item, binary, why);
      if (!child) return nullptr;
      plist_array_append_item(node.get(), child);
    }
  } else {
    for (const auto& [key, value] : v.dictionaryItems()) {
      if (!ns_utf8_is_valid(key) || key.find('\0') != std::string::npos) {
        why = "a key is not valid text";
        return nullptr;
      }
      plist_t child = to_node(value, binary, why);
      if (!child) return nullptr;
      plist_dict_set_item(node.get(), key.c_str(), child);
    }
  }
  return node.release();
}

plist_t to_node(const NSAny& v, bool binary, std::string& why) {
  switch (v.kind()) {
    case NSAny::Kind::Bool: return plist_new_bool(v.boolValue());
    case NSAny::Kind::Integer:
      if (v.isUnsignedInteger()) {
        why = "integer " + v.stringValue() + " is too large for a property list";
        return nullptr;
      }
      return plist_new_uint(static_cast<uint64_t>(v.longLongValue()));
    case NSAny::Kind::Float:
      if (!binary && !std::isfinite(v.doubleValue())) {
        why = "XML property lists cannot hold NaN or infinite numbers";
        return nullptr;
      }
      return plist_new_real(v.doubleValue());
    case NSAny::Kind::String:
      if (!ns_utf8_is_valid(v.string()) || v.string().find('\0') != std::string::npos) {
        why = "a string is not valid text";
        return nullptr;
      }
      return plist_new_string(v.string().c_str());
    case NSAny::Kind::Data:
      return plist_new_data(reinterpret_cast<const char*>(v.bytes().data()), v.bytes().size());
    case NSAny::Kind::Date: {
      // Whole seconds toward zero and signed microseconds, the split the
      // library's reader makes, so dates before 2001 read back unchanged.
      double t = v.timeIntervalSinceReferenceDate();
      double sec = std::trunc(t);
      if (!(sec >= -2147483648.0 && sec <= 2147483647.0)) {
        why = "date out of range";
        return nullptr;
      }
      return plist_new_date(static_cast<int32_t>(sec), static_cast<int32_t>(std::lround((t - sec) * 1e6)));
    }
    case NSAny::Kind::Array: return to_container(v, binary, why);
    case NSAny::Kind::Dictionary:
      if (binary && is_uid(v)) return plist_new_uid(static_cast<uint64_t>(v[kUIDKey].longLongValue()));
      return to_container(v, binary, why);
    default: why = std::string("a property list cannot hold ") + v.kindName(); return nullptr;
  }
}

bool is_binary(const NSBytes& bytes) { return bytes.size() >= 8 && std::memcmp(bytes.data(), "bplist00", 8) == 0; }

}  // namespace

NSAny NSPropertyListSerialization::propertyListWithBytes(const NSBytes& bytes, NSPropertyListReadOptions options,
                                                         NSPropertyListFormat* format, NSErrorPtr* error) {
  (void)options;  // containers are always mutable
  if (bytes.size() > UINT32_MAX) return reading_failed("data too large", error);
  NSPlistShapeLimits limits;
  limits.maxDepth = kMaxDepth;
  bool binary = is_binary(bytes);
  std::string problem = binary ? ns_bplist_shape_problem(bytes.data(), bytes.size(), limits)
                               : ns_xml_plist_shape_problem(bytes.data(), bytes.size(), limits);
  if (!problem.empty()) return reading_failed(problem, error);
  plist_t raw = nullptr;
  const char* text = reinterpret_cast<const char*>(bytes.data());
  if (binary) {
    plist_from_bin(text, static_cast<uint32_t>(bytes.size()), &raw);
  } else if (!bytes.empty()) {
    plist_from_xml(text, static_cast<uint32_t>(bytes.size()), &raw);
  }
  PlistPtr root(raw);
  if (!root) return reading_failed(binary ? "malformed binary property list" : "not a property list", error);
  NSAny value = from_node(root.get());
  if (value.isNil()) return reading_failed("unsupported root value", error);
  if (format) *format = binary ? NSPropertyListBinaryFormat_v1_0 : NSPropertyListXMLFormat_v1_0;
  return value;
}

NSAny NSPropertyListSerialization::propertyListWithData(const NSAny& data, NSPropertyListReadOptions options,
                                                        NSPropertyListFormat* format, NSErrorPtr* error) {
  if (!data.isData()) return reading_failed(std::string("expected data, got ") + data.kindName(), error);
  return propertyListWithBytes(data.bytes(), options, format, error);
}

NSAny NSPropertyListSerialization::dataWithPropertyList(const NSAny& plist, NSPropertyListFormat format,
                                                        unsigned options, NSErrorPtr* error) {
  (void)options;
  std::string why;
  bool binary = format == NSPropertyListBinaryFormat_v1_0;
  if (!binary && format != NSPropertyListXMLFormat_v1_0) why = "only binary and XML property lists can be written";
  PlistPtr root(why.empty() ? to_node(plist, binary, why) : nullptr);
  char* out = nullptr;
  uint32_t length = 0;
  if (root) {
    if (binary) {
      plist_to_bin(root.get(), &out, &length);
    } else {
      plist_to_xml(root.get(), &out, &length);
    }
    if (!out) why = "the writer failed";
  }
  if (!out) {
    im_log("Property list write failed: %s", why.c_str());
    ns_set_error(error, NSCocoaErrorDomain, NSPropertyListWriteInvalidError, why);
    return {};
  }
  NSAny data = NSAny::data(out, length);
  std::free(out);
  return data;
}

bool NSPropertyListSerialization::propertyListIsValidForFormat(const NSAny& plist, NSPropertyListFormat format) {
  std::string why;
  bool binary = format == NSPropertyListBinaryFormat_v1_0;
  if (!binary && format != NSPropertyListXMLFormat_v1_0) return false;
  PlistPtr root(to_node(plist, binary, why));
  return root != nullptr;
}
