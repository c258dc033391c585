// The co-ops grid: what each reply shows, the column rule and the headers,
// the 300-second window of fetches and the offline text, and the pictures
// each cell asks for.
#include <gtest/gtest.h>

#include <sstream>

#include "community/CoOpCell.h"
#include "community/SkCoOpPreview.h"
#include "community/SkSectionHeader.h"
#include "platform/foundation/im_device.h"
#include "platform/foundation/ns_json.h"
#include "platform/uikit/UICollectionView.h"
#include "platform/uikit/UIFont.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "tests/community/coops_fixture.h"

namespace {

// Sections as "title:item,item|..." with the introduction as "intro"; a
// field of each item after "=": id, downloads.
std::string summary(const SkCoOpsController& coops) {
  // The introduction is shortened only when it is the first section and starts with the expected
  // words; anything else prints in full and fails the comparison. An item titled "A" with no
  // usable id or count prints as "A=/0".
  std::ostringstream out;
  for (size_t s = 0; s < coops.sections().size(); ++s) {
    const auto& section = *coops.sections()[s];
    if (s) out << "|";
    out << (s == 0 && section.title.starts_with("Download any co-op") ? "intro" : section.title) << ":";
    for (size_t i = 0; i < section.items.size(); ++i)
      out << (i ? "," : "") << section.items[i].title << "=" << section.items[i].id << "/" << section.items[i].downloads;
  }
  return out.str();
}

class CoOpsGridTest : public CoOpsTest {
 protected:
  // Shows the screen on a pad and waits for the first reply to `body`.
  std::shared_ptr<SkCoOpsController> showWithReply(const std::string& body) {
    // The reply has to be scripted before the screen is shown, because showing it starts the
    // fetch.
    fake_.reply("/api/v2/cached/co-ops", 200, body);
    im_device_set_profile(im_device_pad_mini());
    auto coops = show(CGSizeMake(768, 1024));
    // This returns once the request has reached the service, not once the reply is on screen, so
    // callers still wait on sections().
    EXPECT_TRUE(fake_.waitForRequests("/api/v2/cached/co-ops", 1));
    return coops;
  }
  int fetches() const { return static_cast<int>(fake_.requestsTo("/api/v2/cached/co-ops").size()); }
};

// The table fixes how malformed replies are read. A section without an "items" list is dropped,
// while one with an empty list stays. Entries that are not objects ("x", 5) are skipped. A value
// of the wrong type counts as absent: the numeric id 7 becomes an empty id, the string "12"
// becomes 0 downloads, and the numeric title 3 becomes an empty title.
TEST_F(CoOpsGridTest, EachReplyShowsItsSectionsUnderTheIntroduction) {
  const struct {
    const char* body;
    const char* shown;
  } cases[] = {
      {R"({"sections": []})", "intro:"},
      {R"({"sections": [{"title": "Gone"}, {"title": "Empty", "items": []}]})", "intro:|Empty:"},
      {R"({"sections": [{"title": "Mixed", "items": [{"id": 7, "title": "A", "downloads": "12"}, "x",
          {"id": "b2", "title": "B", "downloads": 12}]}, 5]})",
       "intro:|Mixed:A=/0,B=b2/12"},
      {R"({"sections": [{"title": 3, "items": [{"title": "C"}]}]})", "intro:|:C=/0"},
  };
  for (const auto& c : cases) {
    auto coops = showWithReply(c.body);
    // The introduction is there even for an empty list, so a non-empty sections() is enough to
    // show that the reply was handled.
    ASSERT_TRUE(waitUntil([&] { return !coops->sections().empty(); })) << c.body;
    EXPECT_EQ(summary(*coops), c.shown) << c.body;
    auto grid = coops->collectionView();
    EXPECT_EQ(grid->numberOfSections(), static_cast<long>(coops->sections().size()));
    // Drops this case's scripted reply before the next pass sets another body for the same path.
    fake_.clearScripts();
  }
}

// The parser is called directly, so no window or service is needed. A top-level array, a missing
// or non-array "sections", a bare string and unparsable text all give an empty result, which
// differs from a valid reply whose list is empty.
TEST(CoOpReplies, RepliesWithoutAListGiveNothingToShow) {
  for (const char* body : {R"([1, 2])", R"({"items": []})", R"({"sections": 4})", R"("text")", "not json"}) {
    NSAny reply = NSJSONSerialization::JSONObjectWithString(body);
    EXPECT_FALSE(co_op_sections_from_reply(reply)) << body;
  }
  EXPECT_FALSE(co_op_sections_from_reply(NSAny()));
  auto sections = co_op_sections_from_reply(NSJSONSerialization::JSONObjectWithString(
      R"({"sections": [{"items": [{"id": "9", "title": "T", "description": "a<br>b", "thumbnail": "t",
          "avatar": "a", "nickname": "n", "downloads": 3}]}]})"));
  // One section comes back here where the grid would show two: the introduction is added by the
  // screen, not by the parser.
  ASSERT_TRUE(sections && sections->size() == 1);
  const CoOpInfo& info = (*sections)[0]->items.at(0);
  // The description keeps its "<br>" at this stage, so turning it into a line break is left to
  // whoever displays it.
  EXPECT_EQ(std::vector<std::string>({info.id, info.title, info.description, info.thumbnail, info.avatar, info.nickname}),
            std::vector<std::string>({"9", "T", "a<br>b", "t", "a", "n"}));
  EXPECT_EQ(info.downloads, 3);
}

// The expected widths fit floor((width - 20 - 10 * (n - 1)) / n) for n columns, and the height is
// the width plus 20. A pad at 1024 has six columns: (1024 - 20 - 50) / 6 = 159, so 159 x 179. A
// phone at 320 has three: (320 - 20 - 20) / 3 = 93.3, cut to 93. At 2000 a pad still has seven,
// giving 274 x 294.
TEST_F(CoOpsGridTest, ColumnsFollowTheWidthAndTheDevice) {
  const struct {
    bool pad;
    CGFloat width;
    CGSize item;
  } cases[] = {
      {false, 320, {93, 113}},  {false, 375, {111, 131}}, {true, 1024, {159, 179}},
      {true, 1366, {183, 203}}, {true, 2000, {std::floor((2000 - 20 - 60) / 7.0), std::floor((2000 - 20 - 60) / 7.0) + 20}},
      {true, 300, {86, 106}},
  };
  for (const auto& c : cases) {
    im_device_set_profile(c.pad ? im_device_pad_mini() : im_device_phone());
    CGSize item = SkCoOpsController::itemSizeForWidth(c.width);
    // Exact comparison works on these floating-point sizes because they are whole numbers after
    // rounding down.
    EXPECT_EQ(item.width, c.item.width) << c.width;
    EXPECT_EQ(item.height, c.item.height) << c.width;
  }
  // On screen: a pad 1024 points wide lays six cells in a row, headers 80
  // high, the introduction hanging from the top in regular weight and the
  // other titles on the bottom edge in semibold.
  auto coops = showWithReply(R"({"sections": [{"title": "Open", "items": [{"id": "1", "title": "A"},
      {"id": "2", "title": "B"}, {"id": "3", "title": "C"}, {"id": "4", "title": "D"}, {"id": "5", "title": "E"},
      {"id": "6", "title": "F"}, {"id": "7", "title": "G"}]}]})");
  // Two sections are the introduction at index 0 and "Open" at index 1, which is why the cells
  // below are looked up in section 1.
  ASSERT_TRUE(waitUntil([&] { return coops->sections().size() == 2; }));
  window_->setFrame(CGRectMake(0, 0, 1024, 768));
  // The screen was first laid out 768 points wide. The test resizes the window and then makes the
  // size-change call itself, so the layout works out its columns again for 1024.
  coops->viewWillTransitionToSize(CGSizeMake(1024, 768));
  window_->layoutIfNeeded();
  auto grid = coops->collectionView();
  grid->layoutIfNeeded();
  auto first = grid->cellForItemAtIndexPath(NSIndexPath::indexPathForItem(0, 1));
  auto sixth = grid->cellForItemAtIndexPath(NSIndexPath::indexPathForItem(5, 1));
  // Seven items are the fewest that prove six columns: the sixth must share the first one's row
  // and the seventh must start a new one.
  auto seventh = grid->cellForItemAtIndexPath(NSIndexPath::indexPathForItem(6, 1));
  ASSERT_TRUE(first && sixth && seventh);
  EXPECT_EQ(first->frame().size.width, 159);
  EXPECT_EQ(first->frame().size.height, 179);
  EXPECT_EQ(sixth->frame().origin.y, first->frame().origin.y);
  EXPECT_GT(seventh->frame().origin.y, first->frame().origin.y);
  for (long s : {0L, 1L}) {
    auto attributes = coops->collectionViewLayout()->layoutAttributesForHeaderInSection(s);
    ASSERT_TRUE(attributes);
    EXPECT_EQ(attributes->frame.size.height, 80);
    // The header is requested straight from the controller, so it has no place in the grid yet. It
    // takes the frame the layout reports and is laid out by hand before its label is measured.
    auto header = std::dynamic_pointer_cast<SkSectionHeader>(
        coops->viewForSupplementaryElementOfKind(*grid, UICollectionElementKindSectionHeader, NSIndexPath::indexPathForItem(0, s)));
    ASSERT_TRUE(header);
    header->setFrame(attributes->frame);
    header->layoutIfNeeded();
    const CGRect label = header->label()->frame();
    EXPECT_EQ(header->top(), s == 0);
    EXPECT_EQ(header->label()->font()->pointSize(), 16);
    EXPECT_EQ(header->label()->font()->isBold(), s != 0);
    if (s == 0) {
      EXPECT_EQ(label.origin.y, 5);
    } else {
      EXPECT_EQ(CGRectGetMaxY(label), 80);
    }
    EXPECT_EQ(label.origin.x, 20);
    // The label is inset 20 points on both sides, hence 40 less than the header's width.
    EXPECT_EQ(label.size.width, header->bounds().size.width - 40);
  }
}

// Time here is the virtual clock's, so 299 and 301 seconds test both sides of the 300-second limit
// without waiting. viewDidAppear is called directly to stand for the user coming back to the
// screen.
TEST_F(CoOpsGridTest, AppearancesFetchOnceInThreeHundredSecondsAndOfflineShowsTheText) {
  auto coops = showWithReply(R"({"sections": [{"title": "Open", "items": [{"id": "1", "title": "Town"}]}]})");
  ASSERT_TRUE(waitUntil([&] { return coops->sections().size() == 2; }));
  const double firstAttempt = coops->dateLastFetch();
  clock_->advance(299);
  coops->viewDidAppear(false);
  // The condition never holds, so the loop runs for the full 0.3 s. That gives an unwanted request
  // time to reach the service before the count is checked.
  im_run_loop_run_until([] { return false; }, 0.3);
  EXPECT_EQ(fetches(), 1);
  clock_->advance(2);  // 301 s after the first
  coops->viewDidAppear(false);
  ASSERT_TRUE(fake_.waitForRequests("/api/v2/cached/co-ops", 2));
  // The stored time is that of the newest attempt: 299 + 2 = 301 seconds after the first.
  EXPECT_EQ(coops->dateLastFetch(), firstAttempt + 301);

  // Offline: the grid empties, the text shows centred, the window is not
  // started; back online within the window the grid stays empty.
  NetworkReachability::setForcedReachable(false);
  // 400 seconds is past the limit, so if nothing is fetched now the cause is the missing
  // connection and not the time window.
  clock_->advance(400);
  coops->viewDidAppear(false);
  auto label = coops->noConnectionLabel();
  // No wait is needed: the offline path empties the grid and adds the label before viewDidAppear
  // returns.
  EXPECT_TRUE(coops->sections().empty());
  EXPECT_EQ(coops->collectionView()->numberOfSections(), 0);
  ASSERT_EQ(label->superview(), coops->view());
  EXPECT_EQ(label->text(),
            "You appear to be offline. Connect to the internet to access the online community features of Inkmoor.");
  coops->view()->layoutIfNeeded();
  EXPECT_NEAR(CGRectGetMidX(label->frame()), CGRectGetMidX(coops->view()->bounds()), 0.5);
  EXPECT_NEAR(CGRectGetMidY(label->frame()), CGRectGetMidY(coops->view()->bounds()), 0.5);
  // An offline appearance must leave this time alone; otherwise coming back online would have to
  // wait out another 300 seconds.
  EXPECT_EQ(coops->dateLastFetch(), firstAttempt + 301);
  NetworkReachability::setForcedReachable(true);
  coops->viewDidAppear(false);  // 400 s after the last attempt: fetches at once
  // The label has to go as soon as the screen appears online, before the third reply has been
  // waited for.
  EXPECT_FALSE(label->superview());
  ASSERT_TRUE(fake_.waitForRequests("/api/v2/cached/co-ops", 3));
  ASSERT_TRUE(waitUntil([&] { return coops->sections().size() == 2; }));
}

// Follows one cell from its first load through repeated layouts to being given its record again,
// next to a cell whose record has no picture.
TEST_F(CoOpsGridTest, EachRecordLoadsItsPictureOnceAtTheCellsWidth) {
  auto coops = showWithReply(R"({"sections": [{"title": "Open", "items": [
      {"id": "1", "title": "Town", "thumbnail": "https://img.inkmoor.app/c/31"},
      {"id": "2", "title": "Bare", "thumbnail": ""}]}]})");
  ASSERT_TRUE(waitUntil([&] { return coops->sections().size() == 2; }));
  auto grid = coops->collectionView();
  grid->layoutIfNeeded();
  auto cell = std::dynamic_pointer_cast<CoOpCell>(grid->cellForItemAtIndexPath(NSIndexPath::indexPathForItem(0, 1)));
  ASSERT_TRUE(cell);
  // Alpha reaching 1 is the sign that the picture has arrived and been shown, so the frames
  // measured below are those of a loaded cell.
  ASSERT_TRUE(waitUntil([&] { return cell->imageView()->alpha() == 1; }));
  // The address asks for twice the cell's width in points: a cell 159 points wide would end in
  // "=s318". The width comes from the sizing rule itself, so this check follows any change to the
  // columns.
  const int width = static_cast<int>(SkCoOpsController::itemSizeForWidth(768).width);
  EXPECT_EQ(askedImages(), std::vector<std::string>{"https://img.inkmoor.app/c/31=s" + std::to_string(width * 2)});
  // Fitted above the caption, the caption centred at the bottom.
  const CGSize content = cell->contentView()->bounds().size;
  const CGRect label = cell->label()->frame();
  EXPECT_EQ(CGRectGetMaxY(label), content.height);
  EXPECT_NEAR(CGRectGetMidX(label), content.width / 2, 0.5);
  const CGRect image = cell->imageView()->frame();
  // The fixture's picture is 160 x 120, so the view must keep that 4:3 ratio and not stretch to
  // fill the cell.
  EXPECT_NEAR(image.size.width / image.size.height, 160.0 / 120.0, 0.01);
  // The picture ends at least 10 points above the caption; the extra 0.5 absorbs rounding.
  EXPECT_LE(CGRectGetMaxY(image), content.height - label.size.height - 10 + 0.5);
  // More layout passes ask for nothing; a record given again loads again
  // (from memory now), a record without a picture asks for nothing.
  cell->setNeedsLayout();
  cell->layoutIfNeeded();
  EXPECT_EQ(askedImages().size(), 1u);
  // Giving the cell a record, even the same one, clears its "kicked off" flag at once. The load
  // itself starts in the next layout pass, when the cell's width is known, so the flag is checked
  // on both sides of that pass.
  cell->setInfo(coops->sections()[1]->items[0]);
  EXPECT_FALSE(cell->imageLoadKickedOff());
  cell->layoutIfNeeded();
  EXPECT_TRUE(cell->imageLoadKickedOff());
  auto bare = std::dynamic_pointer_cast<CoOpCell>(grid->cellForItemAtIndexPath(NSIndexPath::indexPathForItem(1, 1)));
  ASSERT_TRUE(bare);
  EXPECT_FALSE(bare->imageLoadKickedOff());
  // With no picture to wait for, nothing fades in, so the image view stays fully opaque.
  EXPECT_EQ(bare->imageView()->alpha(), 1);
}

TEST_F(CoOpsGridTest, TappingACoOpPresentsItsPreviewAsAFormSheet) {
  auto coops = showWithReply(R"({"sections": [{"title": "Open", "items": [{"id": "31", "title": "Town"}]}]})");
  ASSERT_TRUE(waitUntil([&] { return coops->sections().size() == 2; }));
  auto grid = coops->collectionView();
  grid->layoutIfNeeded();
  // Calls the selection handler directly in place of a touch; section 1 holds the co-op because
  // section 0 is the introduction.
  coops->didSelectItemAtIndexPath(*grid, NSIndexPath::indexPathForItem(0, 1));
  auto nav = std::dynamic_pointer_cast<UINavigationController>(coops->presentedViewController());
  ASSERT_TRUE(nav);
  EXPECT_EQ(nav->modalPresentationStyle(), UIModalPresentationFormSheet);
  auto preview = std::dynamic_pointer_cast<SkCoOpPreview>(nav->viewControllers().front());
  ASSERT_TRUE(preview);
  EXPECT_EQ(preview->info().id, "31");
  // The document's address is built from the record's id on the service's base address, so id "31"
  // gives "/sketch-31.inkmoor".
  EXPECT_EQ(preview->documentAddress(), fake_.url("/sketch-31.inkmoor"));
}

}  // namespace
