// The TV remembers its feed in three user defaults, written by every TV
// screen as it goes and read when a TV opens without an address naming a
// feed. A saved value that is not a number, title or key is ignored.
#include "community/IMTVDataSource.h"
#include "community/IMTVFeedsTable.h"
#include "platform/foundation/ns_user_defaults.h"

namespace {

constexpr const char* kFeed = "imtv:feed";
constexpr const char* kFeedKey = "imtv:feedKey";
constexpr const char* kFeedTitle = "imtv:feedTitle";

NSAny stringOrNil(const NSAny& value) { return value.isString() ? value : NSAny(); }

}  // namespace

void IMTVDataSource::storeFeedDefaults() const {
  auto defaults = NSUserDefaults::standardUserDefaults();
  defaults->setObject(NSAny::integer(feed_), kFeed);
  defaults->setObject(stringOrNil(feedKey_), kFeedKey);
  defaults->setObject(stringOrNil(feedTitle_), kFeedTitle);
}

void IMTVDataSource::openFeed(const std::optional<std::string>& startAddress) {
  int64_t feed = 0;
  std::optional<std::string> key;
  if (startAddress && IMTVFeedsTable::parseUrl(*startAddress, feed, key)) {
    setFeedKey(key ? NSAny(*key) : NSAny());
    setFeed(feed);
    return;
  }
  auto defaults = NSUserDefaults::standardUserDefaults();
  const NSAny saved = defaults->objectForKey(kFeed);
  if (!saved.isNumber()) {
    setFeed(0);
    return;
  }
  feed = saved.integerValue();
  if (feed < 0) feed = 0;
  if (feed >= IMTVFeedsTable::kFeedCount) feed = 2;
  const NSAny title = defaults->objectForKey(kFeedTitle);
  if (title.isString()) setFeedTitle(title);
  const NSAny savedKey = defaults->objectForKey(kFeedKey);
  if (savedKey.isString()) setFeedKey(savedKey);
  setFeed(feed);
}
