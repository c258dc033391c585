// The TV's feed chooser and events list: sections and popover heights for
// what the user has, the checked row, a choice through the feed-changed
// block (directly or through an event), events paging from its trigger,
// and an event's count and thumbnail address.
#include <gtest/gtest.h>

#include "community/EventCell.h"
#include "community/IMTVEventsTable.h"
#include "community/IMTVFeedsTable.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UINavigationController.h"
#include "tests/community/community_fixture.h"

namespace {

using namespace inkmoor_test;

// Drives the chooser and the events table by calling their table methods directly, without
// simulated taps. Picking a plain feed ends at the feed-changed block. Picking an event row first
// pushes a list loaded from the fake service, and the event picked there supplies the key and
// title before the block runs.
class TVChooserTest : public CommunityTest {};

// `count` events with ids from `first`.
std::string eventsPage(int first, int count) {
  std::string items;
  for (int i = 0; i < count; ++i) {
    items += std::string(i ? "," : "") + R"({"id": )" + std::to_string(first + i) + R"(, "title": "e", "entries": 1})";
  }
  return "[" + items + "]";
}

// Having friends adds one row of 44 points. Having sketches adds a section of two rows, worth 110
// points together. With both, the height is the sum: 458 + 44 + 110 = 612.
TEST_F(TVChooserTest, SectionsAndHeightFollowWhatTheUserHas) {
  struct Case {
    bool friends, sketches;
    std::vector<long> rows;
    float height;
  } cases[] = {
      {false, false, {3, 3, 3}, 458},
      {true, false, {4, 3, 3}, 502},
      {false, true, {3, 3, 3, 2}, 568},
      {true, true, {4, 3, 3, 2}, 612},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    auto chooser = IMTVFeedsTable::make();
    chooser->setUserHasFriends(c.friends);
    chooser->setUserHasSketches(c.sketches);
    chooser->loadViewIfNeeded();
    auto& table = *chooser->tableView();
    // A wrong section count ends the test here, before the loop asks for rows of a section that is
    // not there.
    ASSERT_EQ(chooser->numberOfSectionsInTableView(table), long(c.rows.size()));
    for (size_t s = 0; s < c.rows.size(); ++s) EXPECT_EQ(chooser->numberOfRowsInSection(table, long(s)), c.rows[s]);
    EXPECT_EQ(chooser->heightForPopover(), c.height);
  }
}

TEST_F(TVChooserTest, TheCurrentFeedIsChecked) {
  auto chooser = IMTVFeedsTable::make();
  chooser->setUserHasFriends(true);
  chooser->setUserHasSketches(true);
  chooser->loadViewIfNeeded();
  auto& table = *chooser->tableView();
  // Feed 5 gets the checkmark. Feed 10 lies in the range 9 to 11, whose rows keep the disclosure
  // indicator even when current, so with 10 no row is expected to be checked.
  for (int64_t current : {5, 10}) {
    SCOPED_TRACE(current);
    chooser->setFeed(current);
    for (long s = 0; s < 4; ++s) {
      for (long r = 0; r < chooser->numberOfRowsInSection(table, s); ++r) {
        auto cell = chooser->cellForRowAtIndexPath(table, NSIndexPath{s, r});
        const int64_t feed = chooser->feedAt({s, r});
        const auto expected = feed >= 9 && feed <= 11 ? UITableViewCellAccessoryDisclosureIndicator
                              : feed == current       ? UITableViewCellAccessoryCheckmark
                                                      : UITableViewCellAccessoryNone;
        EXPECT_EQ(cell->accessoryType(), expected) << s << "," << r;
        // A feed without a row title compares against "?" and shows up as a mismatch instead of
        // reading an empty optional.
        EXPECT_EQ(cell->textLabel()->text(), IMTVFeedsTable::rowTitleForFeed(feed).value_or("?"));
      }
    }
  }
  // The loop compares cells with the table's own titles, so one cell is also pinned to literal
  // text.
  EXPECT_EQ(chooser->cellForRowAtIndexPath(table, NSIndexPath{2, 1})->textLabel()->text(), "30 day tops");
}

TEST_F(TVChooserTest, ChoicesReachTheBlock) {
  auto chooser = IMTVFeedsTable::make();
  auto navigation = UINavigationController::make(chooser);
  chooser->loadViewIfNeeded();
  int changed = 0;
  chooser->setFeedChangedBlock([&] { ++changed; });
  // A leftover key, so that the nil check below proves that choosing a plain feed clears it.
  chooser->setKey("old");
  chooser->didSelectRowAtIndexPath(*chooser->tableView(), NSIndexPath{2, 1});
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(chooser->feed(), 5);
  EXPECT_TRUE(chooser->key().isNil());
  EXPECT_EQ(chooser->title(), "30 day tops");

  chooser->didSelectRowAtIndexPath(*chooser->tableView(), NSIndexPath{1, 1});  // compos: the events list
  // The feed is already 10, but the block has not run again: a compo feed is not complete until an
  // event gives it a key.
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(chooser->feed(), 10);
  auto events = std::dynamic_pointer_cast<IMTVEventsTable>(navigation->topViewController());
  ASSERT_TRUE(events);
  EXPECT_EQ(events->type(), "compos");
  events->loadViewIfNeeded();
  // Row 0 has to exist before it is selected, and the list arrives asynchronously after the view
  // loads.
  ASSERT_TRUE(waitUntil([&] { return !events->events().empty(); }));
  events->didSelectRowAtIndexPath(*events->tableView(), NSIndexPath{0, 0});
  EXPECT_EQ(changed, 2);
  EXPECT_EQ(chooser->key().string(), "7");
  EXPECT_EQ(chooser->title(), "Draw a harbour");
}

TEST_F(TVChooserTest, EventsPageFromTheirTrigger) {
  fake_.reply("/api/challenges/1", 200, eventsPage(1, 20));
  fake_.reply("/api/challenges/2", 200, eventsPage(21, 1));
  auto events = IMTVEventsTable::make(UITableViewStylePlain);
  events->setType("challenges");
  EXPECT_EQ(events->page(), 1u);
  EXPECT_EQ(events->preloadTriggerIndex(), IMTVEventsTable::kNoTrigger);
  events->loadViewIfNeeded();
  // The low frame keeps row 5 off screen. Were it visible, the table itself would ask for that
  // cell and start page two before the test does.
  events->view()->setFrame(CGRectMake(0, 0, 320, 100));  // rows 0 to 2 show
  ASSERT_TRUE(waitUntil([&] { return events->events().size() == 20; }));
  EXPECT_EQ(events->preloadTriggerIndex(), 5u);
  auto& table = *events->tableView();
  // Row 4 is one short of the trigger, so building its cell must not advance the page.
  events->cellForRowAtIndexPath(table, NSIndexPath{0, 4});
  EXPECT_EQ(events->page(), 1u);
  events->cellForRowAtIndexPath(table, NSIndexPath{0, 5});
  events->cellForRowAtIndexPath(table, NSIndexPath{0, 5});  // shown again while loading: no second request
  ASSERT_TRUE(waitUntil([&] { return events->events().size() == 21; }));
  EXPECT_EQ(fake_.requestsTo("/api/challenges/2").size(), 1u);
  // Five rows into the second page would be index 25, past the end of 21 events.
  EXPECT_EQ(events->preloadTriggerIndex(), 20u);  // a page of one: the last row
  // Index 20 holds id 21, so the second page was appended and did not replace the first.
  EXPECT_EQ(events->events()[20]["id"].unsignedLongLongValue(), 21u);
}

// Entries win when they are not zero, as 1234 does over 12 sketches; with zero entries the
// sketches count is used, and with neither the text is empty. A thumbnail address starting with
// "//" gains "https:".
TEST_F(TVChooserTest, EventCountsAndThumbnails) {
  struct Case {
    const char* event;
    const char* count;
    const char* thumbnail;
  } cases[] = {
      {R"({"entries": 0, "sketches": 12, "thumbnail": "//img/x"})", "12", "https://img/x"},
      {R"({"entries": 1234, "sketches": 12, "thumbnail": "https://img/y"})", "1,234", "https://img/y"},
      {R"({"entries": 0, "sketches": 0})", "", ""},
      {R"({"title": "no counts"})", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event);
    const NSAny event = jsonOf(c.event);
    EXPECT_EQ(tv_event_count_text(event), c.count);
    EXPECT_EQ(tv_event_thumbnail(event), c.thumbnail);
  }
  auto cell = std::make_shared<EventCell>("EventCell");
  cell->setFrame(CGRectMake(0, 0, 320, 44));
  cell->countLabel()->setText("");
  cell->layoutSubviews();
  EXPECT_TRUE(cell->countLabel()->isHidden());
  cell->countLabel()->setText("12");
  // The same cell is laid out twice because a reused cell must bring its badge back once it has a
  // count again.
  cell->layoutSubviews();
  EXPECT_FALSE(cell->countLabel()->isHidden());
  // The badge fits its number, at the right end of the row.
  EXPECT_LT(cell->countLabel()->frame().size.width, 40);
  EXPECT_EQ(CGRectGetMaxX(cell->countLabel()->frame()), 320 - 6);
  EXPECT_EQ(cell->image()->frame().size.width, 44);
}

}  // namespace
