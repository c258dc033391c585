// Fuzz target: a web address as the TV reads it into a feed and key (a
// named feed is one of the table's, a key is never empty), and the same
// bytes as a feed page reply whose items become sketch entries (an entry
// always has an id and an image address).
#include <cstddef>
#include <cstdint>
#include <string>

#include "community/IMTVFeedsTable.h"
#include "community/IMTVDataSource.h"
#include "platform/base/im_assert.h"
#include "platform/foundation/ns_json.h"
#include "util/json_get.h"

namespace {

void readEntries(const std::string& text) {
  const NSAny reply = NSJSONSerialization::JSONObjectWithString(text);
  const NSAny items = json_get_array(reply, "sketches");
  for (size_t i = 0; i < items.count(); ++i) {
    if (auto entry = tv_sketch_entry(items[i])) {
      IM_ASSERT(!json_get_string(*entry, SketchImage, "").empty());
      IM_ASSERT(!(*entry)[SketchId].isNil());
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  readEntries(text);
  int64_t feed = -1;
  std::optional<std::string> key;
  if (!IMTVFeedsTable::parseUrl(text, feed, key)) {
    IM_ASSERT(feed == -1 && !key);
    return 0;
  }
  IM_ASSERT(feed >= 0 && feed < IMTVFeedsTable::kFeedCount);
  IM_ASSERT(!key || !key->empty());
  (void)IMTVFeedsTable::urlForFeed(feed, 1, key.value_or(""));
  return 0;
}
