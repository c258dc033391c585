// Templates and HTML from the community service: the input's first line is
// a JSON dictionary of values, the rest the template (also reduced to plain
// text). Filling must end and stay within the text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/foundation/ns_json.h"
#include "util/html_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t newline = input.find('\n');
  const std::string_view head = input.substr(0, newline);
  const std::string_view body = newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);
  const NSAny values = NSJSONSerialization::JSONObjectWithString(head);
  std::string text(body);
  html_template_fill(text, values);
  (void)html_to_plain_text(text);
  (void)html_to_plain_text(std::string(input));
  return 0;
}
