#include "platform/foundation/ns_strings_file.h"

#include <cctype>
#include <cstring>

#include "platform/base/im_log.h"
#include "platform/foundation/ns_property_list.h"
#include "platform/foundation/ns_utf8.h"

namespace {

std::string utf16_to_utf8(const NSBytes& bytes, bool bigEndian) {
  std::u32string points;
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
    char32_t u = bigEndian ? (bytes[i] << 8 | bytes[i + 1]) : (bytes[i + 1] << 8 | bytes[i]);
    if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
      char32_t lo = bigEndian ? (bytes[i + 2] << 8 | bytes[i + 3]) : (bytes[i + 3] << 8 | bytes[i + 2]);
      if (lo >= 0xDC00 && lo <= 0xDFFF) {
        points += 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
        i += 2;
        continue;
      }
    }
    points += (u >= 0xD800 && u <= 0xDFFF) ? U'\uFFFD' : u;
  }
  return ns_utf8_encode(points);
}

class Parser {
 public:
  explicit Parser(std::string_view text) : t_(text) {}

  NSAny run(std::string& why) {
    NSAny table = NSAny::dictionary();
    for (;;) {
      skip();
      if (i_ >= t_.size()) return table;
      std::string key, value;
      if (!token(key, why)) return {};
      skip();
      if (i_ < t_.size() && t_[i_] == ';') {  // "key"; means key = key
        ++i_;
        table.setObject(key, key);
        continue;
      }
      if (!expect('=', why)) return {};
      skip();
      if (!token(value, why)) return {};
      skip();
      if (!expect(';', why)) return {};
      table.setObject(value, key);
    }
  }

 private:
  void skip() {
    while (i_ < t_.size()) {
      char c = t_[i_];
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
        ++i_;
      } else if (t_.substr(i_, 2) == "//") {
        while (i_ < t_.size() && t_[i_] != '\n') ++i_;
      } else if (t_.substr(i_, 2) == "/*") {
        size_t end = t_.find("*/", i_ + 2);
        i_ = end == std::string_view::npos ? t_.size() : end + 2;
      } else {
        return;
      }
    }
  }

  bool expect(char c, std::string& why) {
    if (i_ < t_.size() && t_[i_] == c) {
      ++i_;
      return true;
    }
    why = std::string("expected '") + c + "' at offset " + std::to_string(i_);
    return false;
  }

  static bool bare(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
           c == '$' || c == '/' || c == ':' || c == '-';
  }

  bool token(std::string& out, std::string& why) {
    if (i_ < t_.size() && t_[i_] == '"') return quoted(out, why);
    size_t start = i_;
    while (i_ < t_.size() && bare(t_[i_])) ++i_;
    if (i_ == start) {
      why = "expected a string at offset " + std::to_string(i_);
      return false;
    }
    out = std::string(t_.substr(start, i_ - start));
    return true;
  }

  bool quoted(std::string& out, std::string& why) {
    ++i_;
    while (i_ < t_.size() && t_[i_] != '"') {
      char c = t_[i_++];
      if (c != '\\') {
        out += c;
        continue;
      }
      if (i_ >= t_.size()) break;
      char e = t_[i_++];
      switch (e) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case 'U':
        case 'u': out += unicode(); break;
        default: out += e;
      }
    }
    if (i_ >= t_.size()) {
      why = "unterminated string";
      return false;
    }
    ++i_;
    return true;
  }

  std::string unicode() {
    char32_t v = 0;
    int n = 0;
    for (; n < 4 && i_ < t_.size() && std::isxdigit(static_cast<unsigned char>(t_[i_])); ++n, ++i_) {
      char c = t_[i_];
      v = v * 16 + static_cast<char32_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    }
    if (n == 0 || (v >= 0xD800 && v <= 0xDFFF)) return "\xEF\xBF\xBD";
    return ns_utf8_encode(v);
  }

  std::string_view t_;
  size_t i_ = 0;
};

}  // namespace

NSAny ns_strings_table_parse(const NSBytes& bytes, NSErrorPtr* error) {
  if ((bytes.size() >= 6 && std::memcmp(bytes.data(), "bplist", 6) == 0) ||
      (bytes.size() >= 5 && std::memcmp(bytes.data(), "<?xml", 5) == 0)) {
    NSAny table = NSPropertyListSerialization::propertyListWithBytes(bytes, 0, nullptr, error);
    return table.isDictionary() ? table : NSAny();
  }
  std::string text;
  if (bytes.size() >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF))) {
    text = utf16_to_utf8(bytes, bytes[0] == 0xFE);
  } else {
    size_t skip = (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) ? 3 : 0;
    text.assign(bytes.begin() + static_cast<ptrdiff_t>(skip), bytes.end());
  }
  std::string why;
  NSAny table = Parser(text).run(why);
  if (table.isNil()) {
    im_log("Strings table read failed: %s", why.c_str());
    ns_set_error(error, NSCocoaErrorDomain, NSPropertyListReadCorruptError, why);
  }
  return table;
}
