#pragma once
// The text forms of XML property lists: ISO 8601 dates in UTC and base64.
#include <string>
#include <string_view>

#include "platform/foundation/ns_any.h"

// "YYYY[-MM[-DD[THH[:MM[:SS]]]]]Z" as seconds since 2001-01-01 UTC; false
// when malformed or out of the calendar.
bool ns_plist_date_from_iso8601(std::string_view text, double& secondsSinceReferenceDate);
// "YYYY-MM-DDTHH:MM:SSZ" of the whole second at or before the date; false
// outside the years 0001 to 9999.
bool ns_plist_date_to_iso8601(double secondsSinceReferenceDate, std::string& text);

// Whitespace anywhere is skipped; false on any other character outside the
// alphabet or on misplaced padding.
bool ns_plist_base64_decode(std::string_view text, NSBytes& out);
std::string ns_plist_base64_encode(const NSBytes& bytes);
