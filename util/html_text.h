#pragma once
// HTML text: filling templates with values, and reducing the community
// service's HTML to plain text.
#include <string>
#include <string_view>

#include "platform/foundation/ns_any.h"

// Replaces every placeholder "{{key}}" or "{{key|filter}}" in `text` with
// the value for the key in `values`: the filter "json" writes the value as
// compact JSON ("null" when there is none), the filter "html" writes the
// text with &, <, >, " and ' escaped (for text that must stay text);
// otherwise a string as it is, a number as its text, anything else (or no
// value) as "". Inserted text is
// never searched again, so a value holding placeholders stays as it is, and
// a "{{" that nothing closes is kept as text.
void html_template_fill(std::string& text, const NSDictionary& values);

// `text` safe inside HTML text and quoted attribute values: "&", "<", ">",
// '"' and "'" become character references.
std::string html_escape(std::string_view text);

// A copy of `html` without images and links, with "&amp;", "&lt;" and
// "&gt;" turned back into characters (in that order) and "<br>" into a
// newline. An image tag or link left open is kept as text.
std::string html_to_plain_text(const std::string& html);
