#pragma once
// The filter editor's table of 34 filters: the row number is the filter's
// identifier. Each row has a stored display name and, for a framework
// built-in, that filter's name; the rest install the program's own filters.
// A stored name starting with "?" reads as the framework's display name of
// the row's filter on system version 9 or later, and without the "?" before.
#include <string>
#include <vector>

#include "colorlayers/FilterObject.h"

struct LayerFilterRows {
  static constexpr unsigned kCount = 34;
  static constexpr unsigned kColorAdjustment = 1;
  static constexpr unsigned kEdges = 8;

  static const char* storedName(unsigned row);
  // The built-in's name; nullptr for rows the program's own code handles.
  static const char* frameworkName(unsigned row);
  static std::string displayName(unsigned row);
  // Whether the list offers the row, given the framework's filter names.
  static bool listed(unsigned row, const std::vector<std::string>& registered);
  // Fresh filter objects for the row (defaults not yet set); empty when a
  // built-in it needs is not registered.
  static std::vector<FilterObject> filters(unsigned row);
};
