#pragma once
// Shared by the canvas benchmarks: the calling thread becomes the main
// thread, the files go to a container folder under the temporary folder,
// and the main screen is a pad's of w x h pixels (scale 2), so that a new
// canvas has that size.
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/base/im_thread.h"
#include "platform/foundation/im_device.h"
#include "platform/foundation/ns_paths.h"

// The container folder, "<temporary folder>/<name>".
inline std::string canvas_bench_start(const std::string& name, uint32_t w, uint32_t h) {
  im_set_main_thread();
  const std::string home = (std::filesystem::temp_directory_path() / name).string();
  ns_container_set_path(home);
  ImDeviceProfile profile = im_device_pad_pro();
  profile.screenWidth = w / 2;
  profile.screenHeight = h / 2;
  profile.screenScale = 2;
  im_device_set_profile(profile);
  return home;
}
