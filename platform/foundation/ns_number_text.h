#pragma once
// Number readings of text and number-to-text conversions with the
// platform's rules, shared by NSAny and NSString.
//
// Readings look at the start of the text only: leading white space, an
// optional sign, then digits ("12ab" reads 12, "  -7" reads -7, "" reads 0).
// Integer readings saturate at the type's limits.
#include <cstdint>
#include <string>
#include <string_view>

int32_t ns_text_int_value(std::string_view text);
int64_t ns_text_long_long_value(std::string_view text);
double ns_text_double_value(std::string_view text);
float ns_text_float_value(std::string_view text);
// After white space, a sign and zeros, the next character is one of
// Y y T t 1-9.
bool ns_text_bool_value(std::string_view text);

// Shortest text that reads back as the same double ("0.1", "2", "1e+20").
std::string ns_double_text(double value);
// The same for a single-precision value ("0.1" for 0.1f).
std::string ns_float_text(float value);

// Conversions that saturate instead of overflowing (NaN gives 0).
int32_t ns_double_to_int32(double value);
int64_t ns_double_to_int64(double value);
uint64_t ns_double_to_uint64(double value);
float ns_double_to_float(double value);
