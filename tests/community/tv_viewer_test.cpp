// The TV's landscape viewer against the fake service: details cleared on a
// selection and filled by the sketch's record, the counters' layout,
// rating, comments that must reach the sketch they were written for, the
// comments view's links, and the gestures.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "community/IMTVCommentPost.h"
#include "community/IMTVThumbsViewController.h"
#include "community/IMWebViewController.h"
#include "community/InkmoorTV.h"
#include "platform/foundation/ns_url.h"
#include "platform/photobrowser/PhotoPagerViewController.h"
#include "platform/uikit/UIAlertController.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIGestureRecognizer.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIPasteboard.h"
#include "platform/uikit/UISegmentedControl.h"
#include "platform/uikit/UITextView.h"
#include "platform/web/WKWebView.h"
#include "tests/community/tv_screen_fixture.h"

namespace inkmoor_test {
namespace {

// Puts a landscape viewer on screen over a scripted service, works it through its buttons,
// segments and gesture recognizers, and reads the outcome from its labels, the data source and the
// requests received. A selection shows the feed's entry at once and the sketch's record later, so
// several cases act in the gap between the two. A reply has to be scripted before the step that
// asks for it, and a delay before the request it should hold back. The helpers share the source,
// the viewer and its navigation controller, which open() builds; a case whose record fails builds
// them itself.
class TVViewer : public TVScreenTest {
 protected:
  void SetUp() override {
    TVScreenTest::SetUp();
    device(true, true);
    window_->setFrame(CGRectMake(0, 0, 1366, 1024));
  }
  // The viewer in a navigation controller on a loaded feed of 5 sketches
  // (ids 1 to 5); sketch 1's record is `first`.
  void open(const std::string& first) {
    // The record's reply comes first because showing the viewer already asks for sketch 1. The
    // final ASSERT needs a void function and leaves only this helper, not the calling test.
    fake_.reply("/sketch/1", 200, first);
    source_ = loadedSource(5);
    tv_ = InkmoorTV::make();
    tv_->setDataSource(source_);
    nav_ = UINavigationController::make(tv_);
    window_->setRootViewController(nav_);
    window_->layoutIfNeeded();
    ASSERT_TRUE(waitForRecord(1));
  }
  // Both halves are needed: the source's id changes as soon as a sketch is selected, while the
  // comment button stays disabled until that sketch's record is in.
  bool waitForRecord(uint64_t id) {
    return waitUntil([&] { return tv_->commentButton()->isEnabled() && source_->sketchId() == id; });
  }
  size_t sent(const std::string& path) const { return fake_.requestsTo(path).size(); }
  // Writes `text` in the composer and posts it.
  void writeAndPost(const std::string& text, const std::function<void()>& meanwhile = nullptr) {
    // Goes the user's way, through the presented sheet and its right bar button, so the composer's
    // own link to a sketch is under test. `meanwhile` runs with the text written but not yet
    // posted, the moment at which a test can select another sketch.
    tv_->commentTapped();
    auto sheet = std::dynamic_pointer_cast<UINavigationController>(tv_->presentedViewController());
    ASSERT_TRUE(sheet);
    auto composer = std::dynamic_pointer_cast<IMTVCommentPost>(sheet->topViewController());
    ASSERT_TRUE(composer);
    composer->loadViewIfNeeded();
    composer->textView()->setText(text);
    if (meanwhile) meanwhile();
    composer->navigationItem().rightBarButtonItem()->performAction();
    wait(0.5);
  }
  std::vector<std::string> commentTexts() const {
    std::vector<std::string> out;
    for (const NSAny& c : tv_->comments()) out.push_back(c["comment"].stringValue());
    return out;
  }

  std::shared_ptr<IMTVDataSource> source_;
  std::shared_ptr<InkmoorTV> tv_;
  std::shared_ptr<UINavigationController> nav_;
};

TEST_F(TVViewer, ASelectionClearsTheDetailsUntilItsRecordArrives) {
  // The nickname holds an HTML entity that must be shown decoded, and the zero hearts and the
  // "none" rating are the values that must leave their controls empty.
  open(sketchRecord(1, R"("creatorGlops": 1234, "creatorNickname": "Ada &amp; Bo", "heartsReceived": 0,
                          "rateRules": 7, "viewCount": 40, "userRating": "none", "comments": [{"comment": "Hi"}])"));
  EXPECT_EQ(tv_->creatorGlopLabel()->text(), "1,234 glops");
  EXPECT_EQ(tv_->creatorLabel()->text(), "Ada & Bo");
  // An unrated sketch has no segment chosen but can be rated; while a record is missing the
  // control is disabled as well.
  EXPECT_EQ(tv_->ratingSegment()->selectedSegmentIndex(), UISegmentedControlNoSegment);
  EXPECT_TRUE(tv_->ratingSegment()->isEnabled());
  EXPECT_EQ(commentTexts(), std::vector<std::string>{"Hi"});
  // No hearts: the heart pair stays hidden and the rules counter starts at the title's left edge.
  const CGFloat left = tv_->titleLabel()->frame().origin.x;
  EXPECT_EQ(tv_->heartImage()->alpha(), 0);
  EXPECT_EQ(tv_->rulesImage()->alpha(), 1);
  // An icon is 16 wide, so its centre lies 8 right of the title's edge, and its number starts 4
  // after it, at left + 20.
  EXPECT_EQ(tv_->rulesImage()->center().x, left + 8);
  EXPECT_EQ(tv_->rulesLabel()->frame().origin.x, left + 16 + 4);

  fake_.reply("/sketch/2", 200, sketchRecord(2, R"("heartsReceived": 3, "rateRules": 1, "userRating": "piggy")"));
  // Holds the record back so that the cleared state can be looked at before it is filled again.
  fake_.delay("/sketch/2", 0.5);
  tv_->selectIcon(1);
  // Title and creator name come from the feed's entry, since the record is still out; glops,
  // rating, comments and counters have to wait for it.
  EXPECT_EQ(tv_->titleLabel()->text(), "Sketch 2");
  EXPECT_EQ(tv_->creatorLabel()->text(), "u2");
  EXPECT_EQ(tv_->creatorGlopLabel()->text(), "");
  EXPECT_FALSE(tv_->ratingSegment()->isEnabled());
  EXPECT_EQ(tv_->ratingSegment()->selectedSegmentIndex(), UISegmentedControlNoSegment);
  EXPECT_FALSE(tv_->commentButton()->isEnabled());
  EXPECT_TRUE(tv_->comments().empty());
  EXPECT_EQ(tv_->rulesLabel()->text(), "");
  EXPECT_EQ(tv_->rulesImage()->alpha(), 0);
  // The screen shows again before the record came: the last sketch's record stays out.
  tv_->viewWillAppear(false);
  // Filling in from the record still at hand would enable the button and bring back "1,234 glops"
  // under sketch 2.
  EXPECT_FALSE(tv_->commentButton()->isEnabled());
  EXPECT_EQ(tv_->creatorGlopLabel()->text(), "");

  ASSERT_TRUE(waitForRecord(2));
  // The rating words stand for segments by position: "piggy" is 1 here, and segment 2 is posted as
  // "sucks" in the rating test.
  EXPECT_EQ(tv_->ratingSegment()->selectedSegmentIndex(), 1);
  EXPECT_EQ(tv_->heartImage()->alpha(), 1);
  EXPECT_EQ(tv_->heartImage()->center().x, left + 8);
  // With three hearts the heart pair takes the left edge, and the rules counter moves to the right
  // of the heart's number.
  EXPECT_GT(tv_->rulesImage()->center().x, tv_->heartLabel()->frame().origin.x);
}

TEST_F(TVViewer, RatingPostsTheWordForTheSketchShown) {
  open(sketchRecord(1, R"("userRating": "none", "rateRules": 7)"));
  fake_.reply("/rate", 200, R"({"rules": 8})");
  auto segment = tv_->ratingSegment();
  segment->setSelectedSegmentIndex(2);
  // Setting the index from code sends no event, as in UIKit, so the test sends the one a finger
  // would cause.
  segment->sendActionsForControlEvents(UIControlEventValueChanged);
  ASSERT_TRUE(fake_.waitForRequests("/rate", 1));
  const auto rate = fake_.requestsTo("/rate")[0];
  EXPECT_EQ(rate.method, "POST");
  // Comparing the whole map also rules out extra fields. The key is that of sketch 1, and "which"
  // is its id, not its place in the feed.
  EXPECT_EQ(rate.fields, (std::map<std::string, std::string>{{"key", "key1"}, {"rating", "sucks"}, {"which", "1"}}));
  // The record said 7, so the 8 can only come from the service's answer.
  ASSERT_TRUE(waitUntil([&] { return tv_->rulesLabel()->text() == "8"; }));
  EXPECT_EQ(source_->sketchData()["userRating"].stringValue(), "sucks");

  // An answer that comes back after the user moved on leaves the next sketch alone.
  fake_.reply("/sketch/2", 200, sketchRecord(2, R"("rateRules": 2)"));
  fake_.reply("/rate", 200, R"({"rules": 99})");
  // The answer must still be on its way when sketch 2 is selected; without the delay it could
  // arrive while sketch 1 is shown and be rightly used.
  fake_.delay("/rate", 0.5);
  segment->setSelectedSegmentIndex(0);
  segment->sendActionsForControlEvents(UIControlEventValueChanged);
  tv_->selectIcon(1);
  ASSERT_TRUE(waitForRecord(2));
  ASSERT_TRUE(fake_.waitForRequests("/rate", 2));
  // Outlasts the half second the service holds the answer; the wait after it then gives the viewer
  // time to handle it. Checking earlier would pass even if a late 99 were written over the 2.
  std::this_thread::sleep_for(std::chrono::milliseconds(800));  // the answer is in
  wait(0.5);
  EXPECT_EQ(tv_->rulesLabel()->text(), "2");
}

TEST_F(TVViewer, NothingIsSentWithoutTheSketchsKey) {
  // The feed loads but the record fails, so the source never gets a key. open() cannot be used
  // here, as it waits for a record.
  fake_.failWith("/sketch/1", 500);
  source_ = loadedSource(3);
  tv_ = InkmoorTV::make();
  tv_->setDataSource(source_);
  nav_ = UINavigationController::make(tv_);
  window_->setRootViewController(nav_);
  ASSERT_TRUE(fake_.waitForRequests("/sketch/1", 1));
  wait(0.5);
  // The precondition of all that follows: with a key present, the requests would be allowed.
  ASSERT_TRUE(source_->apiKey().isNil());
  tv_->ratingSegment()->setSelectedSegmentIndex(0);
  // Called directly, past the controls, so the methods themselves have to hold back when there is
  // no key.
  tv_->ratingChanged();
  tv_->postComment("Hello");
  wait(0.5);
  EXPECT_EQ(sent("/rate"), 0u);
  EXPECT_EQ(sent("/comment"), 0u);
  // The comment must not appear locally either, as nothing would ever replace it with a stored
  // one.
  EXPECT_TRUE(tv_->comments().empty());
}

TEST_F(TVViewer, ACommentGoesOnlyToTheSketchItWasWrittenFor) {
  open(sketchRecord(1, R"("comments": [{"comment": "First"}])"));
  fake_.reply("/sketch/2", 200, sketchRecord(2, R"("comments": [{"comment": "On B"}])"));

  writeAndPost("");  // empty: not sent
  EXPECT_FALSE(tv_->presentedViewController());
  writeAndPost("Written on A", [&] { tv_->selectIcon(1); });  // moved on before posting: not sent
  ASSERT_TRUE(waitForRecord(2));
  // Gives a wrongly sent comment time to reach the service before the count is read.
  wait(0.5);
  EXPECT_EQ(sent("/comment"), 0u);
  EXPECT_EQ(commentTexts(), std::vector<std::string>{"On B"});

  // Posted: shown at once as the device's own, then replaced by the stored one.
  fake_.reply("/comment", 200, R"({"comment": "Stored", "userNickname": "Ann", "date": "2023-11-14 22:14:00"})");
  fake_.delay("/comment", 0.3);
  writeAndPost("Nice boats");
  EXPECT_EQ(commentTexts(), (std::vector<std::string>{"On B", "Nice boats"}));
  EXPECT_EQ(tv_->comments()[1]["userNickname"].stringValue(), "Ann");
  EXPECT_EQ(tv_->comments()[1]["userId"].stringValue(), "77");
  EXPECT_EQ(tv_->comments()[1]["timeago"].stringValue(), "now");
  // The provisional comment is added to the source's record too, so both lists hold two entries.
  EXPECT_EQ(source_->sketchData()["comments"].count(), 2u);
  ASSERT_TRUE(fake_.waitForRequests("/comment", 1));
  // The key and id belong to sketch 2, the one selected when the composer opened this time.
  EXPECT_EQ(fake_.requestsTo("/comment")[0].fields,
            (std::map<std::string, std::string>{{"key", "key2"}, {"comment", "Nice boats"}, {"which", "2"}, {"type", "sketch"}}));
  ASSERT_TRUE(waitUntil([&] { return commentTexts().back() == "Stored"; }));
  // The stored comment takes the provisional one's place; appending it would give three entries.
  EXPECT_EQ(commentTexts(), (std::vector<std::string>{"On B", "Stored"}));

  // The service answers after the user moved on: the next sketch's list stays as it is.
  fake_.reply("/comment", 200, R"({"comment": "Late"})");
  fake_.delay("/comment", 0.5);
  writeAndPost("Bye");
  fake_.reply("/sketch/1", 200, sketchRecord(1, R"("comments": [{"comment": "First"}])"));
  tv_->selectIcon(0);
  ASSERT_TRUE(waitForRecord(1));
  // The count runs over the whole test: "Nice boats" was the first request and "Bye" is the
  // second, as the two held back earlier never arrived.
  ASSERT_TRUE(fake_.waitForRequests("/comment", 2));
  std::this_thread::sleep_for(std::chrono::milliseconds(800));  // the answer is in
  wait(0.5);
  // Neither the provisional "Bye" nor the answer "Late" may end up under sketch 1.
  EXPECT_EQ(commentTexts(), std::vector<std::string>{"First"});
}

TEST_F(TVViewer, CommentDatesAreReadInUTCWithoutTheirFraction) {
  // The virtual clock stands at 2023-11-14 22:15:00 UTC.
  open(sketchRecord(1, R"("comments": [{"comment": "a", "date": "2023-11-14 22:14:05.123456"},
                                       {"comment": "b", "date": "2023-11-14 20:15:00"},
                                       {"comment": "c", "date": "yesterday"}, {"comment": "d"}])"));
  const NSAny date = tv_->dateFormatter().dateFromString("2020-01-02 03:04:05");
  ASSERT_TRUE(date.isDate());
  // Worked out in UTC: 2020-01-02 begins at 1577923200, and 03:04:05 adds 11045 seconds. A
  // formatter using the local zone would be off by that zone's offset.
  EXPECT_EQ(date.timeIntervalSince1970(), 1577934245.0);
  // From 22:14:05 to 22:15:00 are 55 seconds once the fraction is dropped; 20:15:00 lies exactly
  // two hours back.
  ASSERT_TRUE(waitUntil([&] { return tv_->commentsWebView()->pageSource().find("55 seconds ago") != std::string::npos; }));
  const std::string& page = tv_->commentsWebView()->pageSource();
  EXPECT_NE(page.find("2 hours ago"), std::string::npos);
  // The page keeps the record's order, and an unreadable or absent date does not move a comment.
  EXPECT_LT(page.find(">a<"), page.find(">b<"));
  EXPECT_LT(page.find(">c<"), page.find(">d<"));
}

TEST_F(TVViewer, TheCommentsViewNeverNavigatesItself) {
  open(sketchRecord(1, R"("comments": [{"comment": "<script>alert(1)</script>"}])"));
  auto web = tv_->commentsWebView();
  // A view that has not begun its page is not loading either, so the source must be non-empty too.
  ASSERT_TRUE(waitUntil([&] { return !web->isLoading() && !web->pageSource().empty(); }));
  EXPECT_EQ(web->pageSource().find("<script>"), std::string::npos);  // a comment stays text
  const std::string shown = web->URL()->absoluteString();
  // Plays a navigation started by the page and checks that the comments view itself did not take
  // it: it still shows its own page or a blank one.
  auto follow = [&](const std::string& address, WKNavigationType type = WKNavigationTypeLinkActivated) {
    web->pageNavigates(NSURL::URLWithString(address), type);
    wait(0.5);
    EXPECT_NE(web->URL()->absoluteString(), address);
    EXPECT_TRUE(web->URL()->absoluteString() == shown || web->URL()->absoluteString() == "about:blank");
  };
  follow("mailto:ann@example.com");
  // A mail address is handed to the system, and nothing is pushed for it.
  EXPECT_EQ(UIApplication::sharedApplication()->openedURLs(), std::vector<std::string>{"mailto:ann@example.com"});
  EXPECT_EQ(nav_->viewControllers().size(), 1u);
  follow("https://example.com/elsewhere", WKNavigationTypeFormSubmitted);  // not a tapped link: nothing opens
  EXPECT_EQ(nav_->viewControllers().size(), 1u);
  follow(url("/forum/12"));
  auto page = std::dynamic_pointer_cast<IMWebViewController>(nav_->topViewController());
  ASSERT_TRUE(page);
  EXPECT_TRUE(page->miniMode());
  EXPECT_EQ(page->startPage(), url("/forum/12"));
  // Leaves the viewer alone on the stack again, so that the count at the end shows whether the
  // user link pushed anything.
  nav_->popViewControllerAnimated(false);
  fake_.delay("/user/57/sketches", 1);  // its page would bring a title
  follow(url("/user/57"));             // last: it changes the feed
  // A user link turns into feed 12 keyed by the user's id, shown in this same viewer. The link
  // carries no name, so there is no title yet.
  EXPECT_EQ(source_->feed(), 12);
  EXPECT_EQ(source_->feedKey().stringValue(), "57");
  EXPECT_TRUE(source_->feedTitle().isNil());
  EXPECT_EQ(nav_->viewControllers().size(), 1u);
}

TEST_F(TVViewer, GesturesMoveCopyAndOpen) {
  open(sketchRecord(1, R"("creator": 1001, "creatorNickname": "ada")"));
  tv_->swipeRight()->setState(UIGestureRecognizerStateEnded);  // the first sketch: nothing before it
  EXPECT_EQ(source_->selection(), 0u);
  // Only the request from opening: a swipe that cannot move must not load the record again.
  EXPECT_EQ(sent("/sketch/1"), 1u);

  // A long press acts when it begins, with the finger still down; the swipes and taps here act
  // when they end.
  tv_->titleLongPress()->setState(UIGestureRecognizerStateBegan);
  auto sheet = std::dynamic_pointer_cast<UIAlertController>(tv_->presentedViewController());
  ASSERT_TRUE(sheet);
  ASSERT_TRUE(sheet->tapActionWithTitle("Copy link"));
  wait(0.5);
  EXPECT_EQ(UIPasteboard::generalPasteboard()->string(), url("/sketch/1"));

  tv_->imageTap()->setState(UIGestureRecognizerStateEnded);
  auto pager = std::dynamic_pointer_cast<PhotoPagerViewController>(nav_->topViewController());
  ASSERT_TRUE(pager);
  EXPECT_EQ(pager->currentIndex(), 0);
  nav_->popViewControllerAnimated(false);

  tv_->userTap()->setState(UIGestureRecognizerStateEnded);
  EXPECT_EQ(source_->feed(), 12);
  EXPECT_EQ(source_->feedKey().stringValue(), "1001");
  EXPECT_EQ(source_->feedTitle().stringValue(), "ada sketches");
  // The swipe below needs a second sketch to move to, so the creator's feed has to be loaded
  // first.
  ASSERT_TRUE(waitUntil([&] { return source_->sketchId() == 4242; }));  // the creator's feed is in

  tv_->swipeLeft()->setState(UIGestureRecognizerStateEnded);
  EXPECT_EQ(source_->selection(), 1u);
  EXPECT_EQ(source_->sketchId(), 4243u);
}

TEST_F(TVViewer, TurnedUprightAPushedViewerGivesWayToTheGrid) {
  open(sketchRecord(1));
  auto host = UIViewController::make();
  // A controller below the viewer makes it a pushed one, with something left to go back to.
  nav_->setViewControllers({host, tv_}, false);
  tv_->viewWillTransitionToSize(CGSizeMake(600, 900));
  // Still two: the grid takes the viewer's place instead of lying on top of it, so going back
  // leads to the host.
  ASSERT_EQ(nav_->viewControllers().size(), 2u);
  auto grid = std::dynamic_pointer_cast<IMTVThumbsViewController>(nav_->topViewController());
  ASSERT_TRUE(grid);
  // The very same source object is handed over, so feed and selection carry on from where the
  // viewer was.
  EXPECT_EQ(grid->imDataSource(), source_);
  EXPECT_EQ(grid->photoDataSource(), source_);
  EXPECT_TRUE(grid->hidesBottomBarWhenPushed());
}

}  // namespace
}  // namespace inkmoor_test
