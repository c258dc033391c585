#pragma once
// Arguments the application hands to a page's scripts. Text goes in as a
// JavaScript string literal (JSON's escapes, plus the two line separators
// JavaScript ends lines at and "</" so the text can never close a script
// element), never pasted between quotes the page could see broken.
//
//   web->evaluateJavaScript("restore(" + web_script_string(draft) + ");");
#include <string>
#include <initializer_list>
#include <string_view>

// A double-quoted literal whose value is exactly `text` (UTF-8).
std::string web_script_string(std::string_view text);
// "name(<literal>, <literal>...);" for the given texts.
std::string web_script_call(std::string_view name, std::initializer_list<std::string_view> texts);
