// NSAny::description: the platform's property-list style text used by %@
// and the log.
#include <cxxabi.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <ostream>

#include "platform/foundation/ns_any.h"

namespace {

bool needs_quotes(const std::string& s) {
  if (s.empty()) return true;
  for (unsigned char c : s) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                 c == '.' || c == '$' || c == '/' || c == ':' || c >= 0x80;
    if (!plain) return true;
  }
  return false;
}

std::string quoted(const std::string& s) {
  if (!needs_quotes(s)) return s;
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string hex_bytes(const NSBytes& bytes, size_t from, size_t to) {
  std::string out;
  char buf[3];
  for (size_t i = from; i < to; ++i) {
    std::snprintf(buf, sizeof buf, "%02x", bytes[i]);
    out += buf;
  }
  return out;
}

std::string data_text(const NSBytes& bytes) {
  std::string out = "{length = " + std::to_string(bytes.size()) + ", bytes = 0x";
  if (bytes.size() <= 24) {
    out += hex_bytes(bytes, 0, bytes.size());
  } else {
    out += hex_bytes(bytes, 0, 16) + " ... " + hex_bytes(bytes, bytes.size() - 8, bytes.size());
  }
  return out + "}";
}

std::string date_text(double sinceReference) {
  double since1970 = std::floor(sinceReference + 978307200.0);
  if (!(std::fabs(since1970) < 1e15)) return "<invalid date>";
  std::time_t t = static_cast<std::time_t>(since1970);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S +0000", &tm);
  return buf;
}

std::string type_name(const std::type_info* type) {
  if (!type) return "object";
  int status = 0;
  char* name = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
  std::string out = (status == 0 && name) ? name : type->name();
  std::free(name);
  return out;
}

void describe(const NSAny& v, int depth, std::string& out);

void describe_nested(const NSAny& v, int depth, std::string& out) {
  if (v.isString()) {
    out += quoted(v.string());
  } else {
    describe(v, depth, out);
  }
}

void describe(const NSAny& v, int depth, std::string& out) {
  std::string pad(static_cast<size_t>(depth) * 4, ' ');
  switch (v.kind()) {
    case NSAny::Kind::Nil: out += "(null)"; return;
    case NSAny::Kind::Null: out += "<null>"; return;
    case NSAny::Kind::String: out += v.string(); return;
    case NSAny::Kind::Data: out += data_text(v.bytes()); return;
    case NSAny::Kind::Date: out += date_text(v.timeIntervalSinceReferenceDate()); return;
    case NSAny::Kind::Object: {
      char buf[32];
      std::snprintf(buf, sizeof buf, ": %p>", v.objectPointer());
      out += "<" + type_name(v.objectType()) + buf;
      return;
    }
    case NSAny::Kind::Array: {
      out += "(\n";
      const auto& items = v.arrayItems();
      for (size_t i = 0; i < items.size(); ++i) {
        out += pad + "    ";
        describe_nested(items[i], depth + 1, out);
        out += i + 1 < items.size() ? ",\n" : "\n";
      }
      out += pad + ")";
      return;
    }
    case NSAny::Kind::Dictionary: {
      out += "{\n";
      for (const auto& [key, value] : v.dictionaryItems()) {
        out += pad + "    " + quoted(key) + " = ";
        describe_nested(value, depth + 1, out);
        out += ";\n";
      }
      out += pad + "}";
      return;
    }
    default: out += v.stringValue(); return;
  }
}

}  // namespace

std::string NSAny::description() const {
  std::string out;
  describe(*this, 0, out);
  return out;
}

std::ostream& operator<<(std::ostream& os, const NSAny& value) {
  return os << value.kindName() << ' ' << value.description();
}
