#include "util/html_text.h"

#include <string_view>

namespace {

void replace_all(std::string& s, std::string_view from, std::string_view to) {
  std::string out;
  size_t pos = 0;
  for (size_t hit; (hit = s.find(from, pos)) != std::string::npos; pos = hit + from.size()) {
    out.append(s, pos, hit - pos);
    out.append(to);
  }
  out.append(s, pos, std::string::npos);
  s = std::move(out);
}

// Removes every element that starts with `open` up to and including the
// next `close`. An element left open is kept as text: nothing after it
// can close it either.
void remove_elements(std::string& s, std::string_view open, std::string_view close) {
  for (size_t start; (start = s.find(open)) != std::string::npos;) {
    const size_t end = s.find(close, start);
    if (end == std::string::npos) return;
    s.erase(start, end + close.size() - start);
  }
}

}  // namespace

std::string html_to_plain_text(const std::string& html) {
  std::string text = html;
  remove_elements(text, "<img ", ">");
  remove_elements(text, "<a href", "</a>");
  replace_all(text, "&amp;", "&");
  replace_all(text, "&lt;", "<");
  replace_all(text, "&gt;", ">");
  replace_all(text, "<br>", "\n");
  return text;
}
