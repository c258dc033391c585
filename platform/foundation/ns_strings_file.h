#pragma once
// Localised-string tables (".strings" files): lines of "key" = "value";
// with /* */ and // comments, C escapes (\" \\ \n \t \r) and \UXXXX.
// UTF-8 or UTF-16 (with a byte-order mark) text; a property-list table
// (binary or XML) is read as such.
#include <string_view>

#include "platform/foundation/ns_any.h"
#include "platform/foundation/ns_error.h"

// A dictionary of the table's entries, or nil and an error (with a log line).
NSAny ns_strings_table_parse(const NSBytes& bytes, NSErrorPtr* error = nullptr);
