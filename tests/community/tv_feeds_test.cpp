// The TV's feed table: titles, the address of each page of a feed, and the
// parser from a community web address to a feed and key, as tables of cases
// against the fake service's base address.
#include <gtest/gtest.h>

#include "community/IMTVFeedsTable.h"
#include "tests/community/community_fixture.h"

namespace {

using namespace inkmoor_test;

// Checks the table's static lookups without building a chooser, as they depend on nothing but
// their arguments and the service's base address, which the fixture's url() supplies. Building and
// parsing are tested apart because they are not mirror images: a built address carries a page and
// format, while a parsed one yields just a feed and perhaps a key.
class TVFeedsTableTest : public CommunityTest {};

// The title has to stand alone, while the row text may be shorter: feed 3 is "New sketches by your
// friends" as a title and "By your friends" as a row.
TEST_F(TVFeedsTableTest, Titles) {
  struct Case {
    int64_t feed;
    const char* title;  // nullptr: none
    const char* row;
  } cases[] = {
      {0, "Featured sketches", "Featured sketches"},
      {2, "Recent sketches", "All recent sketches"},
      {3, "New sketches by your friends", "By your friends"},
      {5, "30 day tops", "30 day tops"},
      {7, "Your recent sketches", "Recent sketches"},
      {8, "Your top sketches", "Top sketches"},
      {11, "Groups", "Groups"},
      {12, nullptr, nullptr},
      {13, nullptr, nullptr},
      {14, nullptr, nullptr},
      {-1, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.feed);
    const auto title = IMTVFeedsTable::titleForFeed(c.feed);
    const auto row = IMTVFeedsTable::rowTitleForFeed(c.feed);
    EXPECT_EQ(title.has_value(), c.title != nullptr);
    // Presence was compared above; the text is read only when both sides have one, so a missing
    // title fails without touching an empty optional.
    if (c.title && title) {
      EXPECT_EQ(*title, c.title);
    }
    EXPECT_EQ(row.has_value(), c.row != nullptr);
    if (c.row && row) {
      EXPECT_EQ(*row, c.row);
    }
  }
  EXPECT_EQ(IMTVFeedsTable::urlSuffixForFeed(4), "&filter=7");
  // A known feed without a filter gives an empty suffix, which differs from the missing value an
  // unknown feed gives.
  EXPECT_EQ(IMTVFeedsTable::urlSuffixForFeed(6), "");
  EXPECT_FALSE(IMTVFeedsTable::urlSuffixForFeed(99));
}

// The page sits in one of three places: last in the path for plain feeds, after the key for 9 to
// 11, and in the query for 12 and 13.
TEST_F(TVFeedsTableTest, PageAddresses) {
  struct Case {
    int64_t feed;
    int32_t page;
    const char* key;
    const char* pathAndQuery;
  } cases[] = {
      {0, 1, "", "/featuredSketches/1?format=json"},
      {1, 4, "", "/recentGallery/4?format=json"},
      {4, 1, "", "/topSketches/1?format=json&filter=7"},
      {5, 2, "", "/topSketches/2?format=json&filter=30"},
      {6, 3, "", "/topSketches/3?format=json"},
      {9, 1, "42", "/challenge/42/1?format=json"},
      {10, 2, "spring-2020", "/compo/spring-2020/2?format=json"},
      {11, 1, "7", "/group/7/1?format=json"},
      {12, 2, "123", "/user/123/sketches?sort=recent&page=2&format=json"},
      {13, 3, "cats", "/tag/cats/sketches?sort=rating&page=3&format=json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.feed);
    EXPECT_EQ(IMTVFeedsTable::urlForFeed(c.feed, c.page, c.key), url(c.pathAndQuery));
  }
}

// Users and challenges need a numeric key that fits, and a challenge may be negative. Compos,
// groups and tags take text, but not an empty one. 4294967296 is 2 to the power 32, one more than
// 32 bits can hold.
TEST_F(TVFeedsTableTest, ParsesAddresses) {
  struct Case {
    std::string address;
    int64_t feed;     // -1: not a feed, outputs untouched
    const char* key;  // nullptr: no key
  } cases[] = {
      {url("/topSketches/?filter=7/"), 4, nullptr},
      {url("/topSketches/?filter=30"), 5, nullptr},
      {url("/topSketches/"), 6, nullptr},
      {url("/activity/2"), 3, nullptr},
      {url("/featuredSketches"), 0, nullptr},
      {"/recentGallery", 1, nullptr},
      {url("/user/123/sketches"), 12, "123"},
      {url("/challenge/7"), 9, "7"},
      {url("/challenge/-3/1"), 9, "-3"},
      {url("/compo/spring-2020?page=2"), 10, "spring-2020"},
      {url("/group/painters/"), 11, "painters"},
      {url("/tag/cats?sort=rating"), 13, "cats"},
      {url("/user/abc"), -1, nullptr},
      {url("/user/99999999999999999999"), -1, nullptr},  // does not fit 64 bits
      {url("/challenge/x"), -1, nullptr},
      {url("/challenge/4294967296"), -1, nullptr},  // does not fit 32 bits
      {url("/compo/?page=2"), -1, nullptr},
      {url("/help"), -1, nullptr},
      {"", -1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    // Both outputs start with values no case expects, so a rejected address that wrote to either
    // would be noticed.
    int64_t feed = 77;
    std::optional<std::string> key = "before";
    const bool named = IMTVFeedsTable::parseUrl(c.address, feed, key);
    EXPECT_EQ(named, c.feed >= 0);
    if (!named) {
      EXPECT_EQ(feed, 77);
      EXPECT_EQ(key, "before");
      continue;
    }
    EXPECT_EQ(feed, c.feed);
    // The key started as "before", so a feed without one passes only if the parser cleared it.
    EXPECT_EQ(key.has_value(), c.key != nullptr);
    if (c.key && key) {
      EXPECT_EQ(*key, c.key);
    }
  }
}

}  // namespace
