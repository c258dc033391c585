// NSAny to JSON text.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/base/im_log.h"
#include "platform/foundation/ns_json.h"
#include "platform/foundation/ns_number_text.h"
#include "platform/foundation/ns_utf8.h"

namespace {

class Writer {
 public:
  explicit Writer(NSJSONWritingOptions options) : options_(options) {}

  std::string out;
  std::string failure;

  bool write(const NSAny& v, int depth) {
    switch (v.kind()) {
      case NSAny::Kind::Null: out += "null"; return true;
      case NSAny::Kind::Bool: out += v.boolValue() ? "true" : "false"; return true;
      case NSAny::Kind::Integer: out += v.stringValue(); return true;
      case NSAny::Kind::Float: return writeFloat(v);
      case NSAny::Kind::String: return writeString(v.string());
      case NSAny::Kind::Array: return writeArray(v, depth);
      case NSAny::Kind::Dictionary: return writeDictionary(v, depth);
      default: return fail(std::string("invalid type in JSON write (") + v.kindName() + ")");
    }
  }

 private:
  bool pretty() const { return options_ & NSJSONWritingPrettyPrinted; }

  bool fail(std::string why) {
    failure = std::move(why);
    return false;
  }

  void newline(int depth) {
    if (!pretty()) return;
    out += '\n';
    out.append(static_cast<size_t>(depth) * 2, ' ');
  }

  bool writeFloat(const NSAny& v) {
    double d = v.doubleValue();
    if (std::isnan(d)) return fail("invalid number value (NaN) in JSON write");
    if (std::isinf(d)) return fail("invalid number value (infinite) in JSON write");
    std::string text = v.stringValue();
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    out += text;
    return true;
  }

  bool writeString(const std::string& s) {
    if (!ns_utf8_is_valid(s)) return fail("invalid UTF-8 string in JSON write");
    out += '"';
    for (unsigned char c : s) {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '/':
          out += (options_ & NSJSONWritingWithoutEscapingSlashes) ? "/" : "\\/";
          break;
        default:
          if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
          } else {
            out += static_cast<char>(c);
          }
      }
    }
    out += '"';
    return true;
  }

  bool writeArray(const NSAny& v, int depth) {
    const auto& items = v.arrayItems();
    out += '[';
    for (size_t i = 0; i < items.size(); ++i) {
      if (i) out += ',';
      newline(depth + 1);
      if (!write(items[i], depth + 1)) return false;
    }
    if (!items.empty()) newline(depth);
    out += ']';
    return true;
  }

  bool writeDictionary(const NSAny& v, int depth) {
    std::vector<const NSAnyDictionary::Entry*> entries;
    for (const auto& entry : v.dictionaryItems()) entries.push_back(&entry);
    if (options_ & NSJSONWritingSortedKeys) {
      std::sort(entries.begin(), entries.end(), [](auto* a, auto* b) { return a->first < b->first; });
    }
    out += '{';
    for (size_t i = 0; i < entries.size(); ++i) {
      if (i) out += ',';
      newline(depth + 1);
      if (!writeString(entries[i]->first)) return false;
      out += pretty() ? " : " : ":";
      if (!write(entries[i]->second, depth + 1)) return false;
    }
    if (!entries.empty()) newline(depth);
    out += '}';
    return true;
  }

  NSJSONWritingOptions options_;
};

bool write_json(const NSAny& obj, NSJSONWritingOptions options, std::string& text, NSErrorPtr* error) {
  Writer writer(options);
  bool ok = true;
  if (!(options & NSJSONWritingFragmentsAllowed) && !obj.isArray() && !obj.isDictionary()) {
    ok = false;
    writer.failure = std::string("invalid top-level type in JSON write (") + obj.kindName() + ")";
  } else {
    ok = writer.write(obj, 0);
  }
  if (!ok) {
    im_log("JSON write failed: %s", writer.failure.c_str());
    ns_set_error(error, NSCocoaErrorDomain, NSPropertyListWriteInvalidError, writer.failure);
    return false;
  }
  text = std::move(writer.out);
  return true;
}

}  // namespace

NSAny NSJSONSerialization::dataWithJSONObject(const NSAny& obj, NSJSONWritingOptions options, NSErrorPtr* error) {
  std::string text;
  if (!write_json(obj, options, text, error)) return {};
  return NSAny::data(text.data(), text.size());
}

std::string NSJSONSerialization::stringWithJSONObject(const NSAny& obj, NSJSONWritingOptions options,
                                                      NSErrorPtr* error) {
  std::string text;
  write_json(obj, options, text, error);
  return text;
}

bool NSJSONSerialization::isValidJSONObject(const NSAny& obj) {
  Writer writer(0);
  return (obj.isArray() || obj.isDictionary()) && writer.write(obj, 0);
}
