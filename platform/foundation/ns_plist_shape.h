#pragma once
// Shape checks run on property-list bytes before the parser sees them:
// nesting depth, reference cycles and the number of values the document
// expands to (a binary plist may reference one object from many places).
#include <cstddef>
#include <cstdint>
#include <string>

struct NSPlistShapeLimits {
  int maxDepth = 512;
  uint64_t maxValues = uint64_t{1} << 21;
};

// Empty when the binary plist's object graph is within the limits; else why not.
std::string ns_bplist_shape_problem(const uint8_t* bytes, size_t size, const NSPlistShapeLimits& limits);
// The same for XML text (nesting of <array> and <dict> elements).
std::string ns_xml_plist_shape_problem(const uint8_t* bytes, size_t size, const NSPlistShapeLimits& limits);
