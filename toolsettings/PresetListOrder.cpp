// Filter, order and metrics of a preset list. The order is a strict weak
// one (stable sort), so presets that compare equal keep the store's order.
#include "toolsettings/PresetListOrder.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_string.h"
#include "toolsettings/ToolPresets.h"

bool PresetListOrder::tagShowsAll(const std::optional<std::string>& tag) {
  return !tag || *tag == kAllTag || *tag == NSLocalizedString(kAllTag, "");
}

ToolPresetList PresetListOrder::filter(const ToolPresetList& presets, const std::optional<std::string>& tag, int tool) {
  if (tagShowsAll(tag)) return presets;
  ToolPresetList shown;
  const bool starred = *tag == kStarredTag;
  for (const auto& preset : presets) {
    bool keep = false;
    if (starred) {
      keep = ToolPresets::cacheGetStarred(preset->path, tool);
    } else {
      for (const NSAny& t : preset->tags.arrayItems()) keep = keep || (t.isString() && t.string() == *tag);
    }
    if (keep) shown.push_back(preset);
  }
  return shown;
}

bool PresetListOrder::before(const ToolPresetInfo& a, const ToolPresetInfo& b, int sort) {
  if (a.starred != b.starred) return a.starred;
  if (sort == kSortByRecent) {
    const double da = a.dateRecent.isDate() ? a.dateRecent.timeIntervalSinceReferenceDate() : 0;
    const double db = b.dateRecent.isDate() ? b.dateRecent.timeIntervalSinceReferenceDate() : 0;
    if (da != db) return da > db;
  }
  return NSString::caseInsensitiveCompare(a.name, b.name) == NSOrderedAscending;
}

void PresetListOrder::sort(ToolPresetList& presets, int sort) {
  std::stable_sort(presets.begin(), presets.end(),
                   [sort](const auto& a, const auto& b) { return before(*a, *b, sort); });
}

PresetListOrder::Metrics PresetListOrder::metrics(CGFloat width, int layout) {
  Metrics m;
  m.interItemSpacing = 1;
  if (layout != kLayoutGrid) {
    m.itemSize = CGSizeMake(width, 44);
    m.lineSpacing = 4;
    return m;
  }
  m.columns = std::max(1, int(std::floor(width / 60)));
  const CGFloat side = (width - CGFloat(3 * m.columns - 3)) / CGFloat(m.columns);
  m.itemSize = CGSizeMake(side, side);
  m.lineSpacing = 3;
  return m;
}
