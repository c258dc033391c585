#include "util/html_text.h"

#include <string_view>

#include "platform/foundation/ns_json.h"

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

std::string json_replacement(const NSAny& value) {
  if (value.isNil()) return "null";
  const std::string json = NSJSONSerialization::stringWithJSONObject(value, NSJSONWritingFragmentsAllowed);
  return json.empty() ? "null" : json;
}

std::string placeholder_replacement(const NSDictionary& values, std::string_view name) {
  const size_t bar = name.find('|');
  const std::string_view key = name.substr(0, bar);
  const NSAny value = values.objectForKey(key);
  if (bar != std::string_view::npos && name.substr(bar + 1) == "json") return json_replacement(value);
  if (bar != std::string_view::npos && name.substr(bar + 1) == "html") return html_escape(value.stringValue());
  return value.stringValue();
}

}  // namespace

void html_template_fill(std::string& text, const NSDictionary& values) {
  static constexpr std::string_view kOpen = "{{", kClose = "}}";
  size_t from = 0;
  for (size_t open; (open = text.find(kOpen, from)) != std::string::npos;) {
    const size_t close = text.find(kClose, open + kOpen.size());
    if (close == std::string::npos) return;
    const std::string_view name(text.data() + open + kOpen.size(), close - open - kOpen.size());
    const std::string replacement = placeholder_replacement(values, name);
    text.replace(open, close + kClose.size() - open, replacement);
    from = open + replacement.size();
  }
}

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

std::string html_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}
