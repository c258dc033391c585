#include "platform/foundation/ns_format.h"

#include <cstdio>
#include <algorithm>
#include <cstring>

#include "platform/foundation/ns_number_text.h"

NSFormatArg::NSFormatArg(const NSAny& v) {
  switch (v.kind()) {
    case NSAny::Kind::Bool:
    case NSAny::Kind::Integer:
      if (v.isUnsignedInteger()) {
        kind_ = Kind::UInt;
        uint_ = v.unsignedLongLongValue();
      } else {
        kind_ = Kind::Int;
        int_ = v.longLongValue();
      }
      text_ = v.stringValue();
      break;
    case NSAny::Kind::Float:
      kind_ = Kind::Double;
      double_ = v.doubleValue();
      text_ = v.stringValue();
      break;
    default:
      kind_ = Kind::Text;
      text_ = v.description();
  }
}

int64_t NSFormatArg::asInt() const {
  switch (kind_) {
    case Kind::Int: return int_;
    case Kind::UInt: return static_cast<int64_t>(uint_);
    case Kind::Double: return ns_double_to_int64(double_);
    case Kind::Text: return ns_text_long_long_value(text_);
    case Kind::Pointer: return static_cast<int64_t>(reinterpret_cast<uintptr_t>(pointer_));
  }
  return 0;
}

uint64_t NSFormatArg::asUInt() const { return kind_ == Kind::UInt ? uint_ : static_cast<uint64_t>(asInt()); }

double NSFormatArg::asDouble() const {
  switch (kind_) {
    case Kind::Int: return static_cast<double>(int_);
    case Kind::UInt: return static_cast<double>(uint_);
    case Kind::Double: return double_;
    case Kind::Text: return ns_text_double_value(text_);
    case Kind::Pointer: return 0.0;
  }
  return 0.0;
}

namespace {

struct Spec {
  std::string flags;
  int width = -1;      // -1: none
  int precision = -1;  // -1: none
  bool wide = false;      // l, ll, q, z, t or j: 64-bit integers
  char conversion = 0;
};

class Formatter {
 public:
  Formatter(std::string_view format, std::initializer_list<NSFormatArg> args) : format_(format), args_(args) {}

  std::string run() {
    for (size_t i = 0; i < format_.size();) {
      char c = format_[i];
      if (c != '%') {
        out_ += c;
        ++i;
        continue;
      }
      i = conversion(i + 1);
    }
    return out_;
  }

 private:
  const NSFormatArg* next() {
    if (next_ >= args_.size()) return nullptr;
    return args_.begin() + next_++;
  }

  int starValue() {
    const NSFormatArg* a = next();
    int64_t v = a ? a->asInt() : 0;
    return static_cast<int>(v < -9999 ? -9999 : v > 9999 ? 9999 : v);
  }

  bool at(size_t i, const char* set) const { return i < format_.size() && format_[i] && std::strchr(set, format_[i]); }

  int number(size_t& i) {
    int v = 0;
    while (at(i, "0123456789")) v = std::min(v * 10 + (format_[i++] - '0'), 9999);
    return v;
  }

  // Reads one conversion starting after '%'; returns the index after it.
  size_t conversion(size_t i) {
    Spec spec;
    while (at(i, "-+ #0'")) spec.flags += format_[i++];
    if (at(i, "*")) {
      ++i;
      spec.width = starValue();
      if (spec.width < 0) {
        spec.flags += '-';
        spec.width = -spec.width;
      }
    } else if (at(i, "0123456789")) {
      spec.width = number(i);
    }
    if (at(i, ".")) {
      ++i;
      if (at(i, "*")) {
        ++i;
        spec.precision = starValue();
      } else {
        spec.precision = number(i);
      }
    }
    while (at(i, "hlqLztj")) {
      if (std::strchr("lqztj", format_[i])) spec.wide = true;
      ++i;
    }
    if (i >= format_.size()) {
      out_ += '%';
      return i;
    }
    spec.conversion = format_[i];
    emit(spec);
    return i + 1;
  }

  std::string cFormat(const Spec& spec, const char* length, char conv) const {
    char buf[64];
    int n = std::snprintf(buf, sizeof buf, "%%%.8s", spec.flags.c_str());
    if (spec.width >= 0) n += std::snprintf(buf + n, sizeof buf - static_cast<size_t>(n), "%d", spec.width);
    if (spec.precision >= 0) n += std::snprintf(buf + n, sizeof buf - static_cast<size_t>(n), ".%d", spec.precision);
    std::snprintf(buf + n, sizeof buf - static_cast<size_t>(n), "%s%c", length, conv);
    return buf;
  }

  static std::string numberText(const NSFormatArg& a) {
    switch (a.kind()) {
      case NSFormatArg::Kind::Int: return std::to_string(a.asInt());
      case NSFormatArg::Kind::UInt: return std::to_string(a.asUInt());
      case NSFormatArg::Kind::Double: return ns_double_text(a.asDouble());
      default: {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%p", a.pointer());
        return buf;
      }
    }
  }

  template <class T>
  void put(const std::string& f, T value) {
    int n = std::snprintf(nullptr, 0, f.c_str(), value);
    if (n <= 0) return;
    std::string buf(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(buf.data(), buf.size(), f.c_str(), value);
    buf.resize(static_cast<size_t>(n));
    out_ += buf;
  }

  void emit(const Spec& spec) {
    char conv = spec.conversion;
    if (conv == '%') {
      out_ += '%';
      return;
    }
    const NSFormatArg* a = next();
    static const NSFormatArg kMissing(std::string_view(""));
    if (!a) a = &kMissing;
    switch (conv) {
      case '@':
      case 's': {
        std::string text = a->text();
        if (a->kind() != NSFormatArg::Kind::Text && text.empty()) text = numberText(*a);
        put(cFormat(spec, "", 's'), text.c_str());
        return;
      }
      case 'd':
      case 'i':
        if (spec.wide) {
          put(cFormat(spec, "ll", 'd'), static_cast<long long>(a->asInt()));
        } else {
          put(cFormat(spec, "", 'd'), static_cast<int>(static_cast<int32_t>(a->asUInt())));
        }
        return;
      case 'u':
      case 'x':
      case 'X':
      case 'o':
        if (spec.wide) {
          put(cFormat(spec, "ll", conv), static_cast<unsigned long long>(a->asUInt()));
        } else {
          put(cFormat(spec, "", conv), static_cast<unsigned>(static_cast<uint32_t>(a->asUInt())));
        }
        return;
      case 'c':
        put(cFormat(spec, "", 'c'), static_cast<int>(static_cast<unsigned char>(a->asInt())));
        return;
      case 'f':
      case 'F':
      case 'e':
      case 'E':
      case 'g':
      case 'G':
      case 'a':
      case 'A': put(cFormat(spec, "", conv), a->asDouble()); return;
      case 'p': put(cFormat(spec, "", 'p'), a->pointer()); return;
      default:
        out_ += '%';
        out_ += conv;
    }
  }

  std::string_view format_;
  std::initializer_list<NSFormatArg> args_;
  size_t next_ = 0;
  std::string out_;
};

}  // namespace

std::string ns_format_args(std::string_view format, std::initializer_list<NSFormatArg> args) {
  return Formatter(format, args).run();
}
