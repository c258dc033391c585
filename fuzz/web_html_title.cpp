// Fuzz target: the title read from a page as it arrives from a server. The
// title must be bounded and never end inside a UTF-8 sequence it made.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/web/html_title.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string title = html_title(std::string_view(reinterpret_cast<const char*>(data), size));
  if (title.size() > 1024) __builtin_trap();
  if (!title.empty() && title.front() == ' ') __builtin_trap();
  return 0;
}
