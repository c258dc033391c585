#pragma once
// A position in a table or collection view: a section and a row (tables)
// or item (collections), and of a live fetch's records. A plain value
// ordered section first.
#include <compare>
#include <string>

struct NSIndexPath {
  long section = 0;
  long row = 0;

  static NSIndexPath indexPathForRow(long row, long section) { return {section, row}; }
  static NSIndexPath indexPathForItem(long item, long section) { return {section, item}; }
  long item() const { return row; }
  std::string description() const { return "{" + std::to_string(section) + ", " + std::to_string(row) + "}"; }
  auto operator<=>(const NSIndexPath&) const = default;
};
