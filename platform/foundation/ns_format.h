#pragma once
// printf-style formatting with the platform's %@ (an object's description).
//
//   std::string s = ns_format("%@-preset", name);                 // "Pen-preset"
//   std::string t = ns_format("%d x %0.2f %@", 3, 0.5, NSAny(true)); // "3 x 0.50 1"
//   NSLog("GPU error! %@", error);                                    // through im_log
//
// Conversions: %@ (NSAny, std::string, C string, or any value or
// shared pointer with description(), such as NSErrorPtr), %d %i %u %x %X %o %c (integers; without l/ll/q/z the
// value is taken as 32 bits, as the platform reads an int), %f %F %e %E %g
// %G %a %A (floating), %s (C or std::string), %p, %%. Flags, width,
// precision and * work as in printf. A missing argument prints as 0 or an
// empty string; a mismatched one is converted, never misread.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/base/im_log.h"
#include "platform/foundation/ns_any.h"

class NSFormatArg {
 public:
  enum class Kind { Int, UInt, Double, Text, Pointer };

  template <class T>
    requires(std::is_integral_v<T> || std::is_enum_v<T>)
  NSFormatArg(T v) {
    if constexpr (std::is_enum_v<T>) {
      kind_ = Kind::Int;
      int_ = static_cast<int64_t>(v);
    } else if constexpr (std::is_unsigned_v<T> && !std::is_same_v<T, bool>) {
      kind_ = Kind::UInt;
      uint_ = static_cast<uint64_t>(v);
    } else {
      kind_ = Kind::Int;
      int_ = static_cast<int64_t>(v);
    }
  }
  NSFormatArg(double v) : kind_(Kind::Double), double_(v) {}
  NSFormatArg(const char* s) : kind_(Kind::Text), text_(s ? s : "(null)") {}
  NSFormatArg(char* s) : NSFormatArg(static_cast<const char*>(s)) {}
  NSFormatArg(const std::string& s) : kind_(Kind::Text), text_(s) {}
  NSFormatArg(std::string_view s) : kind_(Kind::Text), text_(s) {}
  NSFormatArg(const NSAny& v);
  NSFormatArg(const void* p) : kind_(Kind::Pointer), pointer_(p) {}
  // Anything with a description() (shared or plain).
  template <class T>
    requires requires(const T& t) { { t.description() } -> std::convertible_to<std::string>; }
  NSFormatArg(const T& v) : kind_(Kind::Text), text_(v.description()) {}
  template <class T>
    requires requires(const T& t) { { t->description() } -> std::convertible_to<std::string>; }
  NSFormatArg(const std::shared_ptr<T>& v) : kind_(Kind::Text), text_(v ? v->description() : "(null)") {}

  Kind kind() const { return kind_; }
  int64_t asInt() const;
  uint64_t asUInt() const;
  double asDouble() const;
  const std::string& text() const { return text_; }
  const void* pointer() const { return pointer_; }

 private:
  Kind kind_ = Kind::Int;
  int64_t int_ = 0;
  uint64_t uint_ = 0;
  double double_ = 0.0;
  std::string text_;
  const void* pointer_ = nullptr;
};

std::string ns_format_args(std::string_view format, std::initializer_list<NSFormatArg> args);

template <class... Args>
std::string ns_format(std::string_view format, const Args&... args) {
  return ns_format_args(format, {NSFormatArg(args)...});
}

// The platform's log call: formats with %@ support, then logs one line.
template <class... Args>
void NSLog(std::string_view format, const Args&... args) {
  im_log("%s", ns_format_args(format, {NSFormatArg(args)...}).c_str());
}
