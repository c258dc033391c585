// XML property lists into NSAny: a small reader for the plist vocabulary
// (plist, dict, key, array, string, integer, real, true, false, date,
// data), with comments, processing instructions, a DOCTYPE, CDATA sections
// and character references. Values that cannot be represented (an integer
// beyond 64 bits, a malformed date or number) are errors, never guesses.
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/foundation/ns_plist_codec.h"
#include "platform/foundation/ns_plist_text.h"
#include "platform/foundation/ns_utf8.h"

namespace {

struct Tag {
  std::string name;
  bool closing = false;
  bool empty = false;  // <name/>
};

class XmlReader {
 public:
  XmlReader(const uint8_t* bytes, size_t size, int maxDepth)
      : text_(reinterpret_cast<const char*>(bytes), size), maxDepth_(maxDepth) {}

  NSAny read(std::string& why) {
    if (text_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
    NSAny v = document();
    if (v.isNil()) why = why_.empty() ? "not a property list" : why_;
    return v;
  }

 private:
  NSAny fail(const std::string& why) {
    if (why_.empty()) why_ = why;
    return {};
  }

  bool starts(std::string_view word) const { return text_.substr(pos_, word.size()) == word; }

  // Skips `open` ... `close`; false when `close` never comes.
  bool skipPast(std::string_view close) {
    size_t end = text_.find(close, pos_);
    if (end == std::string_view::npos) return false;
    pos_ = end + close.size();
    return true;
  }

  // Whitespace, comments, processing instructions and a DOCTYPE (with an
  // internal subset in brackets).
  bool skipMisc() {
    for (;;) {
      while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
      if (starts("<!--")) {
        if (!skipPast("-->")) return false;
      } else if (starts("<?")) {
        if (!skipPast("?>")) return false;
      } else if (starts("<!DOCTYPE")) {
        size_t bracket = text_.find('[', pos_), close = text_.find('>', pos_);
        if (bracket != std::string_view::npos && bracket < close && !skipPast("]")) return false;
        if (!skipPast(">")) return false;
      } else {
        return true;
      }
    }
  }

  bool tag(Tag& t) {
    if (!skipMisc() || !starts("<")) return false;
    ++pos_;
    t.closing = starts("/");
    if (t.closing) ++pos_;
    size_t start = pos_;
    while (pos_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_'))
      ++pos_;
    t.name = std::string(text_.substr(start, pos_ - start));
    size_t close = text_.find('>', pos_);  // attributes are ignored
    if (t.name.empty() || close == std::string_view::npos) return false;
    t.empty = close > pos_ && text_[close - 1] == '/';
    pos_ = close + 1;
    return true;
  }

  NSAny document() {
    Tag t;
    if (!tag(t) || t.closing) return fail("no root element");
    if (t.name != "plist") return valueOf(t, 1);  // a bare value is accepted too
    if (t.empty) return fail("empty plist element");
    Tag inner;
    if (!tag(inner) || inner.closing) return fail("empty plist element");
    NSAny v = valueOf(inner, 1);
    if (v.isNil()) return {};
    Tag end;
    if (!tag(end) || !end.closing || end.name != "plist") return fail("more than one value in the plist element");
    return v;
  }

  NSAny value(int depth) {
    Tag t;
    if (!tag(t) || t.closing) return fail("expected a value");
    return valueOf(t, depth);
  }

  NSAny valueOf(const Tag& t, int depth) {
    if (depth > maxDepth_) return fail("nesting too deep");
    if (t.name == "dict") return dict(t, depth);
    if (t.name == "array") return array(t, depth);
    if (t.name == "true" || t.name == "false") {
      if (!t.empty && !closeTag(t.name)) return fail("malformed boolean");
      return NSAny(t.name == "true");
    }
    std::string body;
    if (!t.empty && !content(t.name, body)) return fail("unterminated <" + t.name + ">");
    if (t.name == "string") return NSAny(ns_utf8_repaired(std::move(body)));
    if (t.name == "integer") return integer(body);
    if (t.name == "real") return real(body);
    if (t.name == "date") return date(body);
    if (t.name == "data") return data(body);
    return fail("unknown element <" + t.name + ">");
  }

  bool closeTag(const std::string& name) {
    Tag end;
    return tag(end) && end.closing && end.name == name;
  }

  NSAny array(const Tag& t, int depth) {
    NSAny list = NSAny::array();
    if (t.empty) return list;
    for (;;) {
      Tag next;
      if (!tag(next)) return fail("unterminated <array>");
      if (next.closing) return next.name == "array" ? list : fail("mismatched </" + next.name + ">");
      NSAny v = valueOf(next, depth + 1);
      if (v.isNil()) return {};
      list.addObject(std::move(v));
    }
  }

  NSAny dict(const Tag& t, int depth) {
    NSAny d = NSAny::dictionary();
    if (t.empty) return d;
    for (;;) {
      Tag key;
      if (!tag(key)) return fail("unterminated <dict>");
      if (key.closing) return key.name == "dict" ? d : fail("mismatched </" + key.name + ">");
      std::string name;
      if (key.name != "key") return fail("a dictionary value without a key");
      if (!key.empty && !content("key", name)) return fail("unterminated <key>");
      if (name.find('\0') != std::string::npos) return fail("a key holds a NUL character");
      NSAny v = value(depth + 1);
      if (v.isNil()) return {};
      d.setObject(std::move(v), ns_utf8_repaired(std::move(name)));
    }
  }

  // Character data up to </name>, with references resolved and CDATA kept.
  bool content(const std::string& name, std::string& out) {
    const std::string close = "</" + name;
    for (;;) {
      if (pos_ >= text_.size()) return false;
      if (starts("<![CDATA[")) {
        size_t end = text_.find("]]>", pos_ + 9);
        if (end == std::string_view::npos) return false;
        out.append(text_.substr(pos_ + 9, end - pos_ - 9));
        pos_ = end + 3;
      } else if (starts("<!--")) {
        if (!skipPast("-->")) return false;
      } else if (starts(close)) {
        pos_ += close.size();
        return skipPast(">");
      } else if (text_[pos_] == '<') {
        return false;
      } else if (text_[pos_] == '&') {
        if (!reference(out)) return false;
      } else {
        out += text_[pos_++];
      }
    }
  }

  bool reference(std::string& out) {
    size_t end = text_.find(';', pos_);
    if (end == std::string_view::npos || end - pos_ > 12) return false;
    std::string_view ref = text_.substr(pos_ + 1, end - pos_ - 1);
    pos_ = end + 1;
    static const struct {
      const char* name;
      char c;
    } kNamed[] = {{"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
    for (const auto& n : kNamed) {
      if (ref == n.name) {
        out += n.c;
        return true;
      }
    }
    if (ref.size() < 2 || ref[0] != '#') return false;
    const bool hex = ref[1] == 'x' || ref[1] == 'X';
    std::string_view digits = ref.substr(hex ? 2 : 1);
    uint32_t point = 0;
    auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), point, hex ? 16 : 10);
    if (ec != std::errc() || ptr != digits.data() + digits.size()) return false;
    out += ns_utf8_encode(point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF) ? char32_t(0xFFFD) : point);
    return true;
  }

  static std::string_view trimmed(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
  }

  NSAny integer(const std::string& body) {
    std::string_view s = trimmed(body);
    const bool negative = !s.empty() && s[0] == '-';
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
    const bool hex = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
    if (hex) s.remove_prefix(2);
    uint64_t magnitude = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), magnitude, hex ? 16 : 10);
    if (s.empty() || ptr != s.data() + s.size()) return fail("malformed integer \"" + body + "\"");
    if (ec == std::errc::result_out_of_range) return fail("integer " + std::string(trimmed(body)) + " is beyond 64 bits");
    if (!negative) return NSAny::unsignedInteger(magnitude);
    if (magnitude > uint64_t{1} << 63) return fail("integer " + std::string(trimmed(body)) + " is beyond 64 bits");
    return NSAny::integer(static_cast<int64_t>(0 - magnitude));
  }

  NSAny real(const std::string& body) {
    std::string_view s = trimmed(body);
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    double d = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
    if (s.empty() || ptr != s.data() + s.size() || ec == std::errc::invalid_argument)
      return fail("malformed real number \"" + body + "\"");
    if (ec == std::errc::result_out_of_range) return fail("real number " + std::string(s) + " is out of range");
    return NSAny::real(d);
  }

  NSAny date(const std::string& body) {
    double seconds = 0;
    if (!ns_plist_date_from_iso8601(trimmed(body), seconds)) return fail("malformed date \"" + body + "\"");
    return NSAny::date(seconds);
  }

  NSAny data(const std::string& body) {
    NSBytes bytes;
    if (!ns_plist_base64_decode(body, bytes)) return fail("malformed base64 data");
    return NSAny::data(std::move(bytes));
  }

  std::string_view text_;
  size_t pos_ = 0;
  int maxDepth_;
  std::string why_;
};

}  // namespace

NSAny ns_xml_plist_read(const uint8_t* bytes, size_t size, int maxDepth, std::string& why) {
  XmlReader reader(bytes, size, maxDepth);
  return reader.read(why);
}
