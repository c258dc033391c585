#include "gpu/gpu_debug_label.h"

#include <charconv>
#include <cstdio>
#include <cstring>

namespace {

// Appends to a name that stops growing at its last usable character.
struct LabelWriter {
  char* out;
  size_t used = 0;

  void put(char c) {
    if (used < kGpuDebugLabelSize - 1) out[used++] = c;
  }
  void put(const char* text, size_t length) {
    const size_t room = kGpuDebugLabelSize - 1 - used;
    if (length > room) length = room;
    std::memcpy(out + used, text, length);
    used += length;
  }
};

// Writes the name when every conversion in it is %d, %s (of a string) or
// %%; false at the first other one, with `out` then to be written again.
bool formatPlain(char (&out)[kGpuDebugLabelSize], const char* fmt, va_list args) {
  LabelWriter w{out};
  for (const char* p = fmt; *p; ++p) {
    if (*p != '%') {
      w.put(*p);
      continue;
    }
    ++p;
    if (*p == 'd') {
      char digits[16];
      const char* end = std::to_chars(digits, digits + sizeof digits, va_arg(args, int)).ptr;
      w.put(digits, size_t(end - digits));
    } else if (*p == 's') {
      const char* text = va_arg(args, const char*);
      if (!text) return false;
      w.put(text, std::strlen(text));
    } else if (*p == '%') {
      w.put('%');
    } else {
      return false;
    }
  }
  out[w.used] = '\0';
  return true;
}

}  // namespace

void gpu_format_debug_label(char (&out)[kGpuDebugLabelSize], const char* fmt, va_list args) {
  va_list again;
  va_copy(again, args);
  if (!formatPlain(out, fmt, args)) std::vsnprintf(out, sizeof out, fmt, again);
  va_end(again);
}
