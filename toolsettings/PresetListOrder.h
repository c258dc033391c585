#pragma once
// What the preset list of a tool panel shows and how it is laid out: the
// tag filter ("★" for the tool's starred presets, "all" or none for every
// preset, else one tag), the order (starred first, then by name or by last
// use) and the grid or list metrics for a width. Kept apart from the panel
// so the rules hold for any list that shows presets.
#include <optional>
#include <string>

#include "platform/cg/cg_geometry.h"
#include "toolsettings/ToolPresetInfo.h"

class PresetListOrder {
 public:
  static constexpr const char* kStarredTag = "★";
  static constexpr const char* kAllTag = "all";
  enum Sort : int { kSortByName = 0, kSortByRecent = 1 };
  enum Layout : int { kLayoutGrid = 0, kLayoutList = 1 };

  // Whether the tag filter shows every preset: none, "all" or the
  // localized "all".
  static bool tagShowsAll(const std::optional<std::string>& tag);
  // The presets the tag lets through, in their order; "★" asks the store
  // for the star of `tool`.
  static ToolPresetList filter(const ToolPresetList& presets, const std::optional<std::string>& tag, int tool);
  // Starred first; then, by recent use, the newer first; equal dates, and
  // the name order, compare names without regard to case.
  static void sort(ToolPresetList& presets, int sort);
  // Whether a comes before b in that order.
  static bool before(const ToolPresetInfo& a, const ToolPresetInfo& b, int sort);

  // Item size and spacings of the list at width W: the grid has
  // floor(W / 60) columns (at least one) of square items with 3 points
  // between them; the list has rows W x 44.
  struct Metrics {
    CGSize itemSize{0, 0};
    CGFloat interItemSpacing = 0;
    CGFloat lineSpacing = 0;
    CGSize headerSize{44, 44};
    int columns = 1;
  };
  static Metrics metrics(CGFloat width, int layout);
};
