#pragma once
// The built-in table of device models, keyed by the machine identifier
// (family name, major number, comma, minor number: "iPad13,8").

enum device_family { DEVICE_FAMILY_PHONE = 0, DEVICE_FAMILY_PAD = 1, DEVICE_FAMILY_POD = 2 };

enum device_flags : unsigned {
  DEVICE_FLAG_PRO = 1,      // the professional tablets
  DEVICE_FLAG_PENCIL = 2,   // takes the first-generation pencil
  DEVICE_FLAG_PENCIL2 = 4,  // takes the second-generation pencil
};

struct device_table_row {
  int family;
  int major;
  int minor_low;
  int minor_high;  // inclusive
  const char* model_name;
  int memory_mb;
  unsigned flags;
};

inline constexpr int kDeviceTableRows = 73;
extern const device_table_row device_table[kDeviceTableRows];

// The first row matching the identifier, or -1 (unknown family or model,
// no digit, no comma: a missing minor number is 0, which no row has).
int device_table_find(const char* machine);
