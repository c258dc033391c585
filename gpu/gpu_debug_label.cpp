#include "gpu/gpu_debug_label.h"

#include <charconv>
#include <cstdio>
#include <cstring>

namespace {

// Appends to a name that stops growing at its last usable character.
struct LabelWriter {
  char* out;
  size_t used = 0;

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
  for (const char* p = fmt;;) {
    const char* percent = std::strchr(p, '%');
    if (!percent) {
      w.put(p, std::strlen(p));
      break;
    }
    w.put(p, size_t(percent - p));
    if (percent[1] == 'd') {
      char digits[16];
      const char* end = std::to_chars(digits, digits + sizeof digits, va_arg(args, int)).ptr;
      w.put(digits, size_t(end - digits));
    } else if (percent[1] == 's') {
      const char* text = va_arg(args, const char*);
      if (!text) return false;
      w.put(text, std::strlen(text));
    } else if (percent[1] == '%') {
      w.put("%", 1);
    } else {
      return false;
    }
    p = percent + 2;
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
