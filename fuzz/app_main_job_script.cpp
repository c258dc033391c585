// Fuzz target: the main job's drawing script reader.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/MainJobScript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<MainJobStep> steps;
  std::string error;
  main_job_script_parse(std::string(reinterpret_cast<const char*>(data), size), &steps, &error);
  return 0;
}
