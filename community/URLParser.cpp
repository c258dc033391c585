// Scanning follows the text: up to the first "?" is dropped, then the
// pieces between "&" are read in order, each without the "&" and "?" it
// starts with; a later "?" stays inside its value ("redirect=/x?y=1").
#include "community/URLParser.h"

#include <algorithm>

#include "platform/foundation/ns_url.h"
#include "platform/foundation/ns_utf8.h"

URLParser::URLParser(std::string_view text) {
  const size_t question = text.find('?');
  if (question == std::string_view::npos) return;
  std::string_view rest = text.substr(question + 1);
  while (!rest.empty()) {
    const size_t end = rest.find('&');
    std::string_view piece = rest.substr(0, end);
    piece.remove_prefix(std::min(piece.size(), piece.find_first_not_of("&?")));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    const size_t equals = piece.find('=');
    if (equals == std::string_view::npos) continue;
    std::optional<std::string> value = ns_percent_decode(piece.substr(equals + 1));
    if (!value || !ns_utf8_is_valid(*value)) continue;
    parameters_.setObject(*value, piece.substr(0, equals));
  }
}

NSAny URLParser::valueForVariable(const std::string& key) const { return parameters_[key]; }
