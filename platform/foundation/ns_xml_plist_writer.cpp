// NSAny into an XML property list, indented with tabs as the platform
// writes it. XML cannot hold NUL or most control characters: strings and
// keys with them are refused (the binary format holds them).
#include <cmath>
#include <cstdio>
#include <string>

#include "platform/foundation/ns_plist_codec.h"
#include "platform/foundation/ns_plist_text.h"
#include "platform/foundation/ns_utf8.h"

namespace {

class XmlWriter {
 public:
  bool write(const NSAny& plist, NSBytes& out, std::string& why) {
    text_ =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n";
    if (!value(plist, 0)) {
      why = why_;
      return false;
    }
    text_ += "</plist>\n";
    out.assign(text_.begin(), text_.end());
    return true;
  }

 private:
  bool fail(std::string why) {
    why_ = std::move(why);
    return false;
  }

  void line(int depth, const std::string& s) {
    text_.append(static_cast<size_t>(depth), '\t');
    text_ += s;
    text_ += '\n';
  }

  bool escaped(const std::string& s, std::string& out) {
    if (!ns_utf8_is_valid(s)) return fail("a string is not valid text");
    for (char c : s) {
      const unsigned char u = static_cast<unsigned char>(c);
      if (u < 0x20 && c != '\t' && c != '\n' && c != '\r') {
        return fail("XML property lists cannot hold control characters; use the binary format");
      }
      if (c == '<') {
        out += "&lt;";
      } else if (c == '>') {
        out += "&gt;";
      } else if (c == '&') {
        out += "&amp;";
      } else {
        out += c;
      }
    }
    return true;
  }

  bool element(int depth, const char* name, const std::string& body) {
    line(depth, std::string("<") + name + ">" + body + "</" + name + ">");
    return true;
  }

  bool container(const NSAny& v, int depth) {
    const char* name = v.isArray() ? "array" : "dict";
    if (v.count() == 0) {
      line(depth, std::string("<") + name + "/>");
      return true;
    }
    line(depth, std::string("<") + name + ">");
    if (v.isArray()) {
      for (const NSAny& item : v.arrayItems())
        if (!value(item, depth + 1)) return false;
    } else {
      for (const auto& [key, item] : v.dictionaryItems()) {
        std::string k;
        if (!escaped(key, k)) return fail("a key is not valid text");
        element(depth + 1, "key", k);
        if (!value(item, depth + 1)) return false;
      }
    }
    line(depth, std::string("</") + name + ">");
    return true;
  }

  bool value(const NSAny& v, int depth) {
    std::string body;
    switch (v.kind()) {
      case NSAny::Kind::Bool: line(depth, v.boolValue() ? "<true/>" : "<false/>"); return true;
      case NSAny::Kind::Integer:
        return element(depth, "integer",
                       v.isUnsignedInteger() ? std::to_string(v.unsignedLongLongValue()) : std::to_string(v.longLongValue()));
      case NSAny::Kind::Float: {
        const double d = v.doubleValue();
        if (!std::isfinite(d)) return fail("XML property lists cannot hold NaN or infinite numbers");
        char buf[40];
        std::snprintf(buf, sizeof buf, "%.17g", d);
        return element(depth, "real", buf);
      }
      case NSAny::Kind::Date:
        if (!ns_plist_date_to_iso8601(v.timeIntervalSinceReferenceDate(), body)) return fail("date out of range");
        return element(depth, "date", body);
      case NSAny::Kind::String:
        if (!escaped(v.string(), body)) return false;
        return element(depth, "string", body);
      case NSAny::Kind::Data: return element(depth, "data", ns_plist_base64_encode(v.bytes()));
      case NSAny::Kind::Array:
      case NSAny::Kind::Dictionary: return container(v, depth);
      default: return fail(std::string("a property list cannot hold ") + v.kindName());
    }
  }

  std::string text_;
  std::string why_;
};

}  // namespace

bool ns_xml_plist_write(const NSAny& plist, NSBytes& out, std::string& why) {
  XmlWriter writer;
  return writer.write(plist, out, why);
}
