// Fuzz target: the recorded touch-input file reader.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/InputSamples.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<InputSample> samples;
  std::string error;
  input_samples_parse(std::string(reinterpret_cast<const char*>(data), size), &samples, &error);
  return 0;
}
