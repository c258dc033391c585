#pragma once
// The title of an HTML page: the text of its first <title> element outside
// comments, scripts and styles, with character references decoded and
// white space collapsed, as a browser shows it in its title bar. Only the
// first 1 MiB of a page is searched and a title is cut to 1024 bytes, so a
// hostile page costs little; a page without a title gives "".
#include <string>
#include <string_view>

std::string html_title(std::string_view html);
