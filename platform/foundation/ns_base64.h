#pragma once
// Base64 of NSData (standard alphabet, padded, no line breaks).
#include <string>

#include "platform/foundation/ns_any.h"

std::string ns_base64_encode(const NSBytes& bytes);
// Empty for text that is not base64 (whitespace between groups is skipped).
NSBytes ns_base64_decode(const std::string& text);
