// The TV's data source against the fake service: paging and its trigger,
// the end of a feed and a failed page, replies of a feed the user left,
// sketch records matched by id, titles made plain, and feed items that
// lack what an entry needs.
#include <gtest/gtest.h>

#include "community/IMTVDataSource.h"
#include "platform/base/im_log.h"
#include "platform/foundation/ns_notification_center.h"
#include "tests/community/community_fixture.h"

namespace {

using namespace inkmoor_test;

// A page of `count` items with ids from `first`.
std::string feedPage(int first, int count, const std::string& title = "") {
  std::string items;
  for (int i = 0; i < count; ++i) {
    // Commas go between items, so a count of 0 still gives a valid empty array.
    if (i) items += ",";
    const int id = first + i;
    // Id and image address are both present because the source keeps no entry that lacks either
    // one.
    items += R"({"id": )" + std::to_string(id) + R"(, "imageUrl": "https://img.inkmoor.app/s/)" + std::to_string(id) +
             R"(", "title": "t)" + std::to_string(id) + R"(", "userNickname": "u"})";
  }
  return (title.empty() ? "{" : R"({"title": ")" + title + "\", ") + R"("sketches": [)" + items + "]}";
}

// The id in the reply is independent of the address it is scripted for, which lets a test answer
// one sketch's request with another's record.
std::string sketchReply(uint64_t id) { return R"({"id": )" + std::to_string(id) + R"(, "apiKey": "k)" + std::to_string(id) + "\"}"; }

// Records the names of the four TV notifications in the order they arrive, so tests can wait for a
// post and then check which one it was and how often it came. The observers capture the fixture,
// so they are removed before it goes away.
class TVDataSourceTest : public CommunityTest {
 protected:
  void SetUp() override {
    CommunityTest::SetUp();
    fake_.reply("/me", 200, R"({"id": 77, "nickname": "Ann"})");
    source_ = IMTVDataSource::make();  // asks for the user: after the reply is set
    auto center = NSNotificationCenter::defaultCenter();
    for (const char* name : {IMTVSketchesChangedNotification, IMTVSketchesExtendedNotification,
                             IMTVSketchDataChangedNotification, IMTVViewSketchPageNotification}) {
      // A nil object means posts from any sender are recorded, including those of a second source
      // made inside a test.
      tokens_.push_back(center->addObserverForName(name, NSAny(), [this](const NSNotification& n) {
        posted_.push_back(n.name());
      }));
    }
  }
  void TearDown() override {
    for (auto& token : tokens_) NSNotificationCenter::defaultCenter()->removeObserver(token);
    // The source is released before the base fixture tears down the service it talks to.
    source_.reset();
    CommunityTest::TearDown();
  }
  size_t count(const std::string& name) const { return std::count(posted_.begin(), posted_.end(), name); }
  // Counts posts of the four names together, so a caller that cares which one came must check
  // count() afterwards.
  bool waitForPosts(size_t n) { return waitUntil([&] { return posted_.size() >= n; }); }

  std::shared_ptr<IMTVDataSource> source_;
  std::vector<NSNotificationObserverToken> tokens_;
  std::vector<std::string> posted_;
};

TEST_F(TVDataSourceTest, PagesLoadOneAtATimeFromTheTrigger) {
  fake_.reply("/featuredSketches/1", 200, feedPage(1, 20));
  fake_.reply("/featuredSketches/2", 200, feedPage(21, 20));
  // The empty page still carries a title. Reaching the end posts nothing, so the title changing to
  // "End" is what the test can wait for.
  fake_.reply("/featuredSketches/3", 200, R"({"title": "End", "sketches": []})");
  source_->setFeed(0);
  // Nothing is loaded yet, so there is no index that could start another page.
  EXPECT_EQ(source_->preloadTriggerIndex(), IMTVDataSource::kNoTrigger);
  ASSERT_TRUE(waitForPosts(1));
  EXPECT_EQ(count(IMTVSketchesChangedNotification), 1u);
  EXPECT_EQ(source_->sketches().size(), 20u);
  // The trigger is the second entry of the newest page: index 1 after the first 20 sketches, index
  // 21 after the next 20.
  EXPECT_EQ(source_->preloadTriggerIndex(), 1u);
  EXPECT_EQ(source_->feedTitle().string(), "Featured sketches");

  EXPECT_EQ(source_->imageUrlForSketchAtIndex(0), "https://img.inkmoor.app/s/1");
  EXPECT_EQ(fake_.requestsTo("/featuredSketches/2").size(), 0u);
  // Asking for the image address at the trigger is what starts the next page. The trigger is
  // withdrawn in the same call, and that is why a repeated request for index 1 cannot load the
  // page twice.
  EXPECT_EQ(source_->imageUrlForSketchAtIndex(1), "https://img.inkmoor.app/s/2");
  EXPECT_EQ(source_->preloadTriggerIndex(), IMTVDataSource::kNoTrigger);
  source_->imageUrlForSketchAtIndex(1);  // a second view asks again: no second load
  ASSERT_TRUE(waitUntil([&] { return count(IMTVSketchesExtendedNotification) == 1; }));
  EXPECT_EQ(fake_.requestsTo("/featuredSketches/2").size(), 1u);
  EXPECT_EQ(source_->sketches().size(), 40u);
  EXPECT_EQ(source_->preloadTriggerIndex(), 21u);
  EXPECT_EQ(source_->page(), 2u);

  source_->imageUrlForSketchAtIndex(21);  // the end of the feed: posts nothing, paging stops
  ASSERT_TRUE(waitUntil([&] { return source_->feedTitle().string() == "End"; }));
  EXPECT_EQ(source_->sketches().size(), 40u);
  EXPECT_EQ(source_->preloadTriggerIndex(), IMTVDataSource::kNoTrigger);
  EXPECT_EQ(count(IMTVSketchesExtendedNotification), 1u);
  EXPECT_EQ(count(IMTVSketchesChangedNotification), 1u);
}

TEST_F(TVDataSourceTest, AnEmptyFirstPageEmptiesTheListAndAFailedPageStopsPaging) {
  fake_.reply("/topSketches/1", 200, feedPage(1, 3));
  // Feeds 6, 5 and 4 share the path /topSketches/1 and differ only in their filter, so one
  // scripted path serves the three steps of this test.
  source_->setFeed(6);
  ASSERT_TRUE(waitForPosts(1));
  ASSERT_EQ(source_->sketches().size(), 3u);

  fake_.reply("/topSketches/1", 200, R"({"sketches": []})");
  source_->setFeed(5);
  // An empty first page still posts the change, or a screen would go on showing the three sketches
  // of the feed before it.
  ASSERT_TRUE(waitUntil([&] { return count(IMTVSketchesChangedNotification) == 2; }));
  EXPECT_TRUE(source_->sketches().empty());

  // Capturing has to begin before the request, because the log line is the sign that the failed
  // page was handled.
  ImLogCapture log;
  fake_.clearScripts();
  fake_.sendMalformedJson("/topSketches/1");
  source_->setFeed(4);
  ASSERT_TRUE(waitUntil([&] { return log.contains("Error parsing feed."); }));
  EXPECT_EQ(source_->preloadTriggerIndex(), IMTVDataSource::kNoTrigger);
  // Still the two changes from feeds 6 and 5: the failed page announced nothing.
  EXPECT_EQ(count(IMTVSketchesChangedNotification), 2u);
}

TEST_F(TVDataSourceTest, OwnFeedsAndActivityUseTheirAddresses) {
  // The user has to be known first: the source made below takes its id from the signed-in user at
  // once, and the addresses of feeds 7 and 8 contain it.
  IMNetwork::fetchUserInfo([](const NSAny&, bool) {});
  ASSERT_TRUE(waitUntil([] { return IMNetwork::currentUserId() == 77; }));
  auto source = IMTVDataSource::make();
  ASSERT_EQ(source->userId(), 77u);
  EXPECT_EQ(source->userNickname(), "Ann");
  // The scripted user has no avatar member, so the default address is used.
  EXPECT_EQ(source->userAvatar(), IMTVDataSource::defaultAvatarUrl());
  EXPECT_TRUE(source->userAvatar().ends_with("/avatars/avRobot.jpg"));
  struct Case {
    int64_t feed;
    const char* path;
    const char* query;
  } cases[] = {
      {7, "/user/77/sketches", "format=json&sort=recent&page=1"},
      {8, "/user/77/sketches", "format=json&sort=rating&page=1"},
      {3, "/activity/1", "format=json&filter=uploads"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.feed);
    // Feeds 7 and 8 request the same path, so each case waits for one request more than were
    // already seen; otherwise feed 8 could be checked against the request of feed 7.
    const size_t before = fake_.requestsTo(c.path).size();
    source->setFeed(c.feed);
    ASSERT_TRUE(fake_.waitForRequests(c.path, static_cast<int>(before + 1)));
    EXPECT_EQ(fake_.requestsTo(c.path).back().query, c.query);
  }
}

TEST_F(TVDataSourceTest, AReplyOfAFeedTheUserLeftIsDropped) {
  // The feed left answers first; the one chosen answers later.
  fake_.reply("/featuredSketches/1", 200, feedPage(1, 5));
  fake_.reply("/recentGallery/1", 200, feedPage(100, 2));
  fake_.delay("/recentGallery/1", 0.3);
  source_->setFeed(0);
  source_->setFeed(1);
  ASSERT_TRUE(waitUntil([&] { return !source_->sketches().empty(); }));
  // The two feeds differ in size and ids, 5 sketches from 1 against 2 from 100, so the list shows
  // whose reply was taken.
  ASSERT_EQ(source_->sketches().size(), 2u);
  EXPECT_EQ(source_->sketches()[0][SketchId].unsignedLongLongValue(), 100u);
  // One post in total, so the dropped reply did not announce a change either.
  EXPECT_EQ(count(IMTVSketchesChangedNotification), 1u);
}

TEST_F(TVDataSourceTest, SketchRecordsAreMatchedById) {
  fake_.reply("/featuredSketches/1", 200, feedPage(1, 3));
  fake_.reply("/sketch/1", 200, sketchReply(1));   // arrives after the selection moved on
  fake_.reply("/sketch/2", 200, sketchReply(99));  // names another sketch
  fake_.reply("/sketch/3", 200, sketchReply(3));
  fake_.delay("/sketch/1", 0.3);  // not before the selection moves on
  fake_.delay("/sketch/3", 0.3);  // answers after the two above
  source_->setFeed(0);
  ASSERT_TRUE(waitForPosts(1));
  EXPECT_EQ(source_->sketchId(), 1u);  // the first page selects its first entry
  source_->setSelection(1);
  EXPECT_EQ(source_->sketchId(), 2u);
  // The id follows the selection at once, while the record stays nil until a matching reply
  // arrives.
  EXPECT_TRUE(source_->sketchData().isNil());
  // Makes sure the request for sketch 2 has really gone out before the selection moves on, so its
  // mismatched reply is part of the test.
  ASSERT_TRUE(fake_.waitForRequests("/sketch/2", 1));
  source_->setSelection(2);
  ASSERT_TRUE(waitUntil([&] { return source_->apiKey().isString(); }));
  EXPECT_EQ(source_->apiKey().string(), "k3");
  // Three records were requested but one was accepted: the first came too late, the second named
  // sketch 99, the third matched.
  EXPECT_EQ(count(IMTVSketchDataChangedNotification), 1u);
  source_->setSelection(3);  // beyond the list: nothing changes
  EXPECT_EQ(source_->selection(), 2u);
  EXPECT_EQ(source_->sketchId(), 3u);
}

TEST_F(TVDataSourceTest, TitlesAndEntries) {
  fake_.reply("/tag/cats/sketches", 200,
              R"({"title": "Cats", "sketches": [
                {"id": 1, "imageUrl": "https://img.inkmoor.app/s/1",
                 "title": "<a href=x>y</a>Tom &amp; Jerry", "userNickname": "<img src=a>Bo"},
                {"imageUrl": "https://img.inkmoor.app/s/2"},
                {"id": 3},
                {"id": 4, "imageUrl": 5},
                "text",
                {"id": 6, "imageUrl": "https://img.inkmoor.app/s/6"}]})");
  // The key goes in before the feed, because setFeed starts the load and the tag's address is
  // built from the key.
  source_->setFeedKey("cats");
  source_->setFeed(13);
  EXPECT_TRUE(source_->feedTitle().isNil());  // a tag has no title until a page brings one
  ASSERT_TRUE(waitForPosts(1));
  EXPECT_EQ(source_->feedTitle().string(), "Cats");
  // Of six items two remain. Those dropped lack an id, lack an image address, have a number for
  // the address, or are not an object. Index 1 is therefore sketch 6.
  ASSERT_EQ(source_->sketches().size(), 2u);
  // The link disappears together with its text "y", the image tag is removed from the nickname,
  // and the entity becomes a plain ampersand.
  EXPECT_EQ(source_->titleForImageAtIndex(0), "Tom & Jerry by Bo");
  EXPECT_EQ(source_->titleForImageAtIndex(1), " by Anonymous");
  // With two entries, index 2 is past the end and gives an empty title, and below the bare base
  // address, instead of failing.
  EXPECT_EQ(source_->titleForImageAtIndex(2), "");
  EXPECT_EQ(source_->urlForSketchAtIndex(1), url("/sketch/6"));
  EXPECT_EQ(source_->urlForSketchAtIndex(2), url(""));

  source_->setFeedTitle("Mine");
  source_->setFeed(12);  // a title already set stays
  EXPECT_EQ(source_->feedTitle().string(), "Mine");
}

}  // namespace
