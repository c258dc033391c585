#pragma once
// The TV's feed table as class operations: the fourteen feeds' titles, the
// community address of each page of a feed, and the parser that turns a
// community web address into a feed and its key. Feeds 3, 7 and 8 have
// addresses of their own that the data source builds (they need the user).
#include <cstdint>
#include <optional>
#include <string>

class IMTVFeedsTable {
 public:
  static constexpr int64_t kFeedCount = 14;

  // The feed's title; none for feeds 12 and 13 (a page reply brings it)
  // and for indexes outside the table.
  static std::optional<std::string> titleForFeed(int64_t feed);
  // The title of the feed's row in the chooser; none where titleForFeed has none.
  static std::optional<std::string> rowTitleForFeed(int64_t feed);
  // The query suffix of the feed ("&filter=7"); none outside the table.
  static std::optional<std::string> urlSuffixForFeed(int64_t feed);
  // The address of page `page` of the feed with its key (feeds 9 to 13).
  static std::string urlForFeed(int64_t feed, int32_t page, const std::string& key);
  // True when `address` names a feed; `feed` and `key` are written only
  // then (`key` is emptied for the feeds without one).
  static bool parseUrl(const std::string& address, int64_t& feed, std::optional<std::string>& key);
};
