#pragma once
// Facts about the device the application believes it runs on, in one
// place: the device table, the memory limits and the view toolkit read them.
//
//   ImDeviceProfile d = im_device_profile();
//   if (d.idiom == ImDeviceIdiom::Pad) ...
//   d.model            // "iPad13,8"
//   d.screenWidth, d.screenHeight, d.screenScale     // points, and pixels per point
//
// The default profile is a 12.9-inch tablet ("iPad13,8", 1024 x 1366 points
// at scale 2) with this machine's physical memory and processor count.
// Tests and tools override it with im_device_set_profile(), or with the
// environment variable INKMOOR_DEVICE, read once at first use: either a
// model ("iPhone12,1") or "key=value" pairs separated by ";" with the keys
// model, idiom (pad, phone, unspecified), width, height, scale, memory (MB)
// and cpus. A model alone sets the idiom from its family (iPad: pad;
// iPhone, iPod: phone; anything else: unspecified) and, for phones, a
// 414 x 896 point screen.
#include <cstdint>
#include <string>

enum class ImDeviceIdiom { Unspecified = -1, Phone = 0, Pad = 1 };

struct ImDeviceProfile {
  ImDeviceIdiom idiom = ImDeviceIdiom::Pad;
  std::string model = "iPad13,8";
  double screenWidth = 1024;  // points, portrait
  double screenHeight = 1366;
  double screenScale = 2;
  uint64_t physicalMemory = 0;  // bytes
  int processorCount = 0;
};

// The default profile for this machine (before any override).
ImDeviceProfile im_device_default_profile();
// The current profile (a copy).
ImDeviceProfile im_device_profile();
void im_device_set_profile(const ImDeviceProfile& profile);
// Back to the default profile with the environment's override applied.
void im_device_reset_profile();
// Applies an INKMOOR_DEVICE-style description to a profile; false (profile
// unchanged) when the text is malformed.
bool im_device_parse_override(const std::string& text, ImDeviceProfile& profile);

// Memory of this process and machine, in bytes (0 when unknown).
struct ImProcessMemory {
  uint64_t resident = 0;      // resident set now
  uint64_t peakResident = 0;  // highest resident set so far
  uint64_t available = 0;     // memory the system could still give
};
ImProcessMemory im_process_memory();
