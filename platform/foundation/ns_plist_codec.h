#pragma once
// The property-list formats, read into NSAny and written from it. Readers
// expect bytes that passed the shape checks (ns_plist_shape.h); on failure
// they give nil and set `why`. Writers give false and set `why` for a value
// a property list cannot hold.
//
// Strings read as valid UTF-8 whatever their bytes (ill-formed sequences
// and lone surrogates become U+FFFD) and keep NUL characters; integers keep
// 64 bits, signed or unsigned; dates keep their full range.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/foundation/ns_any.h"

inline constexpr const char* kNSPlistUIDKey = "CF$UID";

NSAny ns_bplist_read(const uint8_t* bytes, size_t size, std::string& why);
bool ns_bplist_write(const NSAny& plist, NSBytes& out, std::string& why);
NSAny ns_xml_plist_read(const uint8_t* bytes, size_t size, int maxDepth, std::string& why);
bool ns_xml_plist_write(const NSAny& plist, NSBytes& out, std::string& why);

// A dictionary {"CF$UID": n} with n >= 0 stands for a keyed-archive UID.
bool ns_plist_is_uid(const NSAny& v);
