#pragma once
// HTML text of the community service: reduction to plain text.
#include <string>

// A copy of `html` without images and links, with "&amp;", "&lt;" and
// "&gt;" turned back into characters (in that order) and "<br>" into a
// newline. An image tag or link left open is kept as text.
std::string html_to_plain_text(const std::string& html);
