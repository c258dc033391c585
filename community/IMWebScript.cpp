// JavaScript string literals from UTF-8 text: every quote, backslash and
// control character escaped, U+2028 and U+2029 written as escapes, "/"
// after "<" escaped.
#include "community/IMWebScript.h"

#include <cstdio>

// Builds script source from plain text. The literal builder walks the bytes once and picks the
// escape for each; the call builder sends every argument through it and joins the results with
// commas. Bytes above 0x7f are copied as they stand, apart from the two line separators.
std::string web_script_string(std::string_view text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '/': out += (i > 0 && text[i - 1] == '<') ? "\\/" : "/"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x", c);
          out += escape;
        } else if (c == 0xe2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(text[i + 2]) == 0xa8 || static_cast<unsigned char>(text[i + 2]) == 0xa9)) {
          out += static_cast<unsigned char>(text[i + 2]) == 0xa8 ? "\\u2028" : "\\u2029";
          // Lands on the separator's third byte; the loop's own ++i moves past it.
          i += 2;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

std::string web_script_call(std::string_view name, std::initializer_list<std::string_view> texts) {
  // The name goes in unescaped. An empty list gives "name();".
  std::string out(name);
  out += "(";
  bool first = true;
  for (std::string_view t : texts) {
    if (!first) out += ", ";
    out += web_script_string(t);
    first = false;
  }
  return out + ");";
}
