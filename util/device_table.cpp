#include "util/device_table.h"

#include <cctype>
#include <cstring>
#include <string_view>

// Rows in lookup order: the first match wins.
const device_table_row device_table[kDeviceTableRows] = {
    {1, 1, 1, 1, "iPad 1", 256, 0},  // 0
    {1, 2, 1, 4, "iPad 2", 512, 0},  // 1
    {1, 3, 1, 3, "iPad 3", 1024, 0},  // 2
    {1, 3, 4, 6, "iPad 4", 1024, 0},  // 3
    {1, 6, 11, 12, "iPad 5", 2048, 0},  // 4
    {1, 7, 5, 6, "iPad 6", 2048, 2},  // 5
    {1, 7, 11, 12, "iPad 7", 3072, 2},  // 6
    {1, 11, 6, 7, "iPad 8", 3072, 2},  // 7
    {1, 12, 1, 2, "iPad 9", 3072, 2},  // 8
    {1, 2, 5, 7, "iPad Mini", 512, 0},  // 9
    {1, 4, 4, 6, "iPad Mini 2", 1024, 0},  // 10
    {1, 4, 7, 9, "iPad Mini 3", 1024, 0},  // 11
    {1, 5, 1, 2, "iPad Mini 4", 2048, 0},  // 12
    {1, 11, 1, 2, "iPad Mini 5", 3072, 2},  // 13
    {1, 4, 1, 2, "iPad Air", 1024, 0},  // 14
    {1, 5, 3, 4, "iPad Air 2", 2048, 0},  // 15
    {1, 11, 3, 4, "iPad Air 3", 3072, 2},  // 16
    {1, 13, 1, 2, "iPad Air 4", 4096, 4},  // 17
    {1, 6, 3, 4, "iPad Pro 9.7", 2048, 3},  // 18
    {1, 7, 3, 4, "iPad Pro 10.5", 4096, 3},  // 19
    {1, 8, 1, 4, "iPad Pro 11", 4096, 5},  // 20
    {1, 13, 4, 7, "iPad Pro 11 3", 8192, 5},  // 21
    {1, 8, 9, 10, "iPad Pro 11 2", 6144, 5},  // 22
    {1, 6, 7, 8, "iPad Pro 12.9", 4096, 3},  // 23
    {1, 7, 1, 2, "iPad Pro 12.9 2", 4096, 3},  // 24
    {1, 8, 5, 8, "iPad Pro 12.9 3", 4096, 5},  // 25
    {1, 8, 11, 12, "iPad Pro 12.9 4", 6144, 5},  // 26
    {1, 13, 8, 11, "iPad Pro 12.9 5", 8192, 5},  // 27
    {0, 1, 1, 1, "iPhone 2G", 128, 0},  // 28
    {0, 1, 2, 2, "iPhone 3G", 128, 0},  // 29
    {0, 2, 1, 1, "iPhone 3GS", 256, 0},  // 30
    {0, 3, 1, 3, "iPhone 4", 512, 0},  // 31
    {0, 4, 1, 1, "iPhone 4S", 512, 0},  // 32
    {0, 5, 1, 2, "iPhone 5", 1024, 0},  // 33
    {0, 5, 3, 4, "iPhone 5C", 1024, 0},  // 34
    {0, 6, 1, 2, "iPhone 5S", 1024, 0},  // 35
    {0, 7, 1, 1, "iPhone 6 Plus", 1024, 0},  // 36
    {0, 7, 2, 2, "iPhone 6", 1024, 0},  // 37
    {0, 8, 1, 1, "iPhone 6S", 2048, 0},  // 38
    {0, 8, 2, 2, "iPhone 6S Plus", 2048, 0},  // 39
    {0, 8, 4, 4, "iPhone SE", 2048, 0},  // 40
    {0, 9, 1, 1, "iPhone 7", 2048, 0},  // 41
    {0, 9, 2, 2, "iPhone 7 Plus", 3072, 0},  // 42
    {0, 9, 3, 3, "iPhone 7", 2048, 0},  // 43
    {0, 9, 4, 4, "iPhone 7 Plus", 3072, 0},  // 44
    {0, 10, 1, 1, "iPhone 8", 2048, 0},  // 45
    {0, 10, 2, 2, "iPhone 8 Plus", 3072, 0},  // 46
    {0, 10, 3, 3, "iPhone X", 3072, 0},  // 47
    {0, 10, 4, 4, "iPhone 8", 2048, 0},  // 48
    {0, 10, 5, 5, "iPhone 8 Plus", 3072, 0},  // 49
    {0, 10, 6, 6, "iPhone X", 3072, 0},  // 50
    {0, 11, 2, 2, "iPhone XS", 4096, 0},  // 51
    {0, 11, 4, 4, "iPhone XS Max", 4096, 0},  // 52
    {0, 11, 6, 6, "iPhone XS Max", 4096, 0},  // 53
    {0, 11, 8, 8, "iPhone XR", 3072, 0},  // 54
    {0, 12, 1, 1, "iPhone 11", 4096, 0},  // 55
    {0, 12, 3, 3, "iPhone 11 Pro", 4096, 0},  // 56
    {0, 12, 5, 5, "iPhone 11 Max", 4096, 0},  // 57
    {0, 12, 8, 8, "iPhone SE 2", 3072, 0},  // 58
    {0, 13, 1, 1, "iPhone 12 Mini", 4096, 0},  // 59
    {0, 13, 2, 2, "iPhone 12", 4096, 0},  // 60
    {0, 13, 3, 3, "iPhone 12 Pro", 4096, 0},  // 61
    {0, 13, 4, 4, "iPhone 12 Pro Max", 4096, 0},  // 62
    {0, 14, 4, 4, "iPhone 13 Mini", 4096, 0},  // 63
    {0, 14, 5, 5, "iPhone 13", 4096, 0},  // 64
    {0, 14, 2, 2, "iPhone 13 Pro", 4096, 0},  // 65
    {0, 14, 3, 3, "iPhone 13 Pro Max", 6144, 0},  // 66
    {2, 1, 1, 1, "iPod touch 1G", 128, 0},  // 67
    {2, 2, 1, 1, "iPod touch 2G", 128, 0},  // 68
    {2, 3, 1, 1, "iPod touch 3G", 256, 0},  // 69
    {2, 4, 1, 1, "iPod touch 4G", 256, 0},  // 70
    {2, 5, 1, 1, "iPod touch 5G", 512, 0},  // 71
    {2, 7, 1, 1, "iPod touch 6G", 1024, 0},  // 72
};

namespace {

// A decimal number at `s` (which starts with a digit); stops at the first
// non-digit and saturates instead of overflowing.
int read_number(const char*& s) {
  long v = 0;
  for (; std::isdigit(static_cast<unsigned char>(*s)); ++s) v = v < 100000000 ? v * 10 + (*s - '0') : v;
  return static_cast<int>(v);
}

int family_of(std::string_view name) {
  if (name == "iPhone") return DEVICE_FAMILY_PHONE;
  if (name == "iPad") return DEVICE_FAMILY_PAD;
  if (name == "iPod") return DEVICE_FAMILY_POD;
  return -1;
}

}  // namespace

int device_table_find(const char* machine) {
  if (!machine || !*machine) return -1;
  const char* digit = machine;
  while (*digit && !std::isdigit(static_cast<unsigned char>(*digit))) ++digit;
  if (!*digit) return -1;
  const int family = family_of(std::string_view(machine, static_cast<size_t>(digit - machine)));
  const char* s = digit;
  const int major = read_number(s);
  const char* comma = std::strchr(s, ',');
  int minor = 0;
  if (comma && std::isdigit(static_cast<unsigned char>(comma[1]))) {
    s = comma + 1;
    minor = read_number(s);
  }
  if (family < 0) return -1;
  for (int i = 0; i < kDeviceTableRows; ++i) {
    const device_table_row& r = device_table[i];
    if (r.family == family && r.major == major && r.minor_low <= minor && minor <= r.minor_high) return i;
  }
  return -1;
}
