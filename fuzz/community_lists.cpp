// Fuzz target: the templates and shared-brushes lists as the two browsers
// read them — grouped by category, and by section and category, where
// every brush of the grouping must be reachable from a section's rows.
#include <cstddef>
#include <cstdint>

#include "community/Background.h"
#include "community/BrushDownload.h"
#include "community/IMNetworkReply.h"
#include "platform/base/im_assert.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const NSAny reply = IMNetworkReply::parse(NSAny::data(data, size));
  const NSAny backgrounds = reply.isDictionary() ? reply.objectForKey("backgrounds") : NSAny();
  for (const auto& [category, list] : Background::groupByCategory(backgrounds)) IM_ASSERT(!list.empty());
  const BrushDownload::Groups groups = BrushDownload::groupReply(reply);
  size_t rows = 0;
  for (const std::string& section : groups.sections)
    for (const std::string& category : groups.categories.at(section))
      rows += groups.brushes.at(BrushDownload::pairKey(section, category)).empty() ? 0 : 1;
  IM_ASSERT(rows == groups.brushes.size());
  return 0;
}
