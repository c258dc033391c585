#pragma once
// Death tests of the GPU layer and of the code on top of it match the
// report of a failed check, which shows the checked expression in
// parentheses.
#include <cstring>
#include <string>

// A regular expression that matches an assertion report of `text`.
inline std::string assertion(const std::string& text) {
  std::string out = "\\(";
  for (char c : text) {
    if (std::strchr("\\.^$|()[]{}*+?", c)) out += '\\';
    out += c;
  }
  return out + "\\)";
}
