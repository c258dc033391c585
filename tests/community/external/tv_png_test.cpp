// The TV's small views as a person sees them (tests-output/tv-*.png): the
// strip centred on a sketch over its notched background with two comment
// cells below, the feed chooser and the compos list it opens, pictures served
// by the fake service; PIL opens all three and finds the notch's colour under
// the strip's centre.
#include <gtest/gtest.h>

#include "community/IMTVAvatar.h"
#include "community/IMTVCommentCell.h"
#include "community/IMTVDataSource.h"
#include "community/IMTVEventsTable.h"
#include "community/IMTVFeedsTable.h"
#include "community/IMTVIconsView.h"
#include "community/IMTVScroller.h"
#include "panels/IMStyle.h"
#include "platform/net/ImageDownloadCache.h"
#include "platform/net/NetworkReachability.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIViewRenderer.h"
#include "platform/uikit/UIWindow.h"
#include "tests/community/community_fixture.h"
#include "tests/support/solid_png.h"

namespace {

using namespace inkmoor_test;

// Fake replies take their body as a string, so the PNG bytes are copied over by range, which keeps
// zero bytes that a C string would cut at.
std::string tvPng(int side, uint32_t rgb) {
  std::vector<uint8_t> bytes = solidPng(side, side, rgb);
  return std::string(bytes.begin(), bytes.end());
}

// Everything SetUp changes beyond the base fixture is process-wide, so TearDown puts it back in
// the reverse order and runs the base's own last.
class TVPng : public CommunityTest {
 protected:
  void SetUp() override {
    CommunityTest::SetUp();
    NetworkReachability::setForcedReachable(true);
    // Pictures are cached under the fixture's home_ directory, and TearDown takes this cache away
    // again.
    ImageDownloadCache::setShared(std::make_shared<ImageDownloadCache>((home_.path() / "images").string()));
    // With animations off, scrolls and pushes land in their final state at once, so no picture
    // catches a view half way.
    UIView::setAnimationsEnabled(false);
    for (const char* key : {"$body-bg", "$btn-default-color", "$btn-default-bg", "$text-color"}) {
      // A null colour records that the key had none before the test.
      saved_.emplace_back(key, IMStyle::hasColor(key) ? IMStyle::color(key) : nullptr);
    }
    IMStyle::setColor(UIColor::whiteColor(), "$body-bg");
    IMStyle::setColor(UIColor::colorWithWhite(0.2, 1), "$btn-default-color");
    IMStyle::setColor(UIColor::colorWithWhite(0.1, 1), "$text-color");
    IMStyle::setColor(UIColor::colorWithWhite(0.75, 1), "$btn-default-bg");
    fake_.reply("/me", 200, R"({"id": 77, "nickname": "Ann"})");
  }
  void TearDown() override {
    for (auto& [key, color] : saved_) IMStyle::setColor(color, key);
    UIView::setAnimationsEnabled(true);
    ImageDownloadCache::setShared(nullptr);
    NetworkReachability::setForcedReachable(std::nullopt);
    CommunityTest::TearDown();
  }
  // Lets pictures arrive, then writes `view` to tests-output/<name>.png.
  std::string write(const std::shared_ptr<UIView>& view, const std::string& name) {
    // The condition is never true, so the run loop turns for the full half second. Pictures arrive
    // one by one with no single event to wait for, and the layout pass after it places what came.
    im_run_loop_run_until([] { return false; }, 0.5);
    view->layoutIfNeeded();
    const std::string path = outputPath(name + ".png");
    // Two pixels a point: the 480 x 260 screen becomes 960 x 520 and the 320 x 620 window 640 x
    // 1240, the sizes Python asserts.
    EXPECT_TRUE(UIViewWritePNG(view, path, 2)) << path;
    return path;
  }

  // Style keys with the colours they had before SetUp, put back by TearDown.
  std::vector<std::pair<std::string, std::shared_ptr<UIColor>>> saved_;
};

// Builds the strip by hand in a plain view, then drives the chooser in a real window so that
// selecting a row can push the events list. The paths gathered on the way go to one Python run at
// the end.
TEST_F(TVPng, StripWithCommentsThenChooserAndEvents) {
  // Twenty sketches in a ramp of colours, each served at the size icons ask.
  std::string items;
  for (int i = 1; i <= 20; ++i) {
    const std::string path = "/img/s" + std::to_string(i);
    // The ramp never carries from one channel into the next: at i = 20 it is still 0xe8b880.
    // Sketch 6 gives 0x204080 + 0x3c2400 = 0x5c6480, the colour Python looks for at the centre.
    fake_.reply(path + "=s120-c", 200, tvPng(120, 0x204080 + uint32_t(i) * 0x0a0600), "image/png");
    items += std::string(i > 1 ? "," : "") + R"({"id": )" + std::to_string(i) + R"(, "imageUrl": ")" + url(path) +
             "\"}";
  }
  fake_.reply("/featuredSketches/1", 200, R"({"sketches": [)" + items + "]}");
  // The second page is empty, so the feed stays at the twenty sketches waited for below.
  fake_.reply("/featuredSketches/2", 200, R"({"sketches": []})");
  fake_.reply("/img/ann=s100-c", 200, tvPng(100, 0xd04830), "image/png");
  auto source = IMTVDataSource::make();
  source->setFeed(0);
  ASSERT_TRUE(waitUntil([&] { return source->sketches().size() == 20; }));

  auto screen = UIView::make(CGRectMake(0, 0, 480, 260));
  // Grey 0.85 is about 217 of 255, under the 230 that Python allows beside the notch and well
  // apart from the white inside it.
  screen->setBackgroundColor(UIColor::colorWithWhite(0.85, 1));
  // The background reaches down to y = 120 but the strip only to 104. Python samples at y = 115,
  // where the strip cannot cover the notch.
  auto background = IMTVScroller::make(CGRectMake(0, 20, 480, 100));
  background->setOpaque(false);
  background->setBackgroundColor(UIColor::clearColor());
  screen->addSubview(background);
  auto strip = IMTVIconsView::initWithCoder(CGRectMake(0, 20, 480, 84));
  strip->setShowsHorizontalScrollIndicator(false);
  screen->addSubview(strip);
  strip->setDataSource(source);
  strip->reloadData();
  // The index counts from zero, so 5 centres the sixth sketch. Python reads it at x = 240, y = 62
  // in points, the middle of the 84-point strip that starts at 20.
  strip->scrollTo(5);
  strip->layoutIfNeeded();
  const char* comments[][2] = {{"Ann", "Lovely light on the water; the harbour wall reads well at this size."},
                               {"Bo", "Nice!"}};
  // The cells start where the background ends. Two of 66 points reach y = 252, inside the screen's
  // 260.
  CGFloat y = 120;
  for (auto& comment : comments) {
    auto cell = IMTVCommentCell::initWithStyle(UITableViewCellStyleDefault, "Comment");
    cell->setFrame(CGRectMake(0, y, 480, 66));
    cell->userLabel()->setText(comment[0]);
    cell->textLabel()->setText(comment[1]);
    // Only the first cell gets an avatar, so the picture shows a cell with one and a cell without.
    // The scripted picture is the =s100-c one, twice the size named in this URL.
    if (std::string(comment[0]) == "Ann") {
      cell->avatar()->setImageUrl(url("/img/ann=s50-c"));
      cell->avatar()->setBorderColor(UIColor::colorWithWhite(0.6, 1));
    }
    screen->addSubview(cell);
    y += 66;
  }
  // The strip's path has to come first, because Python reads it as argv[1] and checks the
  // remaining paths for size alone.
  std::string paths = write(screen, "tv-strip") + " ";

  // The three records differ in shape: one with entries, one with zero entries but a sketch count,
  // and one with neither count nor thumbnail.
  fake_.reply("/api/compos/1", 200,
              R"([{"id": 7, "title": "Draw a harbour", "entries": 1234, "thumbnail": ")" + url("/img/e1") +
                  R"("}, {"id": 8, "title": "Spring", "entries": 0, "sketches": 12, "thumbnail": ")" +
                  url("/img/e2") + R"("}, {"id": 9, "title": "Night birds"}])");
  fake_.reply("/api/compos/2", 200, "[]");
  fake_.reply("/img/e1", 200, tvPng(44, 0x3080c0), "image/png");
  fake_.reply("/img/e2", 200, tvPng(44, 0x60a040), "image/png");
  auto window = UIWindow::make(CGRectMake(0, 0, 320, 620));
  auto chooser = IMTVFeedsTable::make();
  chooser->setUserHasFriends(true);
  chooser->setUserHasSketches(true);
  chooser->setFeed(5);
  auto navigation = UINavigationController::make(chooser);
  window->setRootViewController(navigation);
  window->makeKeyAndVisible();
  window->layoutIfNeeded();
  paths += write(window, "tv-chooser") + " ";
  // Calls the table's selection method directly in place of a touch. The events list should then
  // be on top of the navigation stack, which the cast below checks before anything uses it.
  chooser->didSelectRowAtIndexPath(*chooser->tableView(), NSIndexPath{1, 1});  // compos
  auto events = std::dynamic_pointer_cast<IMTVEventsTable>(navigation->topViewController());
  ASSERT_TRUE(events);
  events->loadViewIfNeeded();
  window->layoutIfNeeded();
  // Waits for at least three, so that a surplus event fails the exact count below with its number
  // and not as a timeout.
  ASSERT_TRUE(waitUntil([&] { return events->events().size() >= 3; }));
  EXPECT_EQ(events->events().size(), 3u);
  paths += write(window, "tv-events");

  std::string output;
  // A failed Python assert ends the script with a non-zero status, so the comparison with 0
  // carries all the pixel checks.
  EXPECT_EQ(runPython(R"(
import sys
from PIL import Image
strip = Image.open(sys.argv[1]).convert("RGB")
assert strip.size == (960, 520), strip.size
# Under the centre, the notch rises in the colour below (white); beside
# it the screen above keeps its grey, darkened by the shadow.
notch, beside = strip.getpixel((480, 2 * (20 + 95))), strip.getpixel((300, 2 * (20 + 95)))
assert min(notch) >= 250, notch
assert max(beside) < 230, beside
# The icon at the centre is the sixth sketch's picture.
icon = strip.getpixel((480, 2 * (20 + 8 + 34)))
assert max(abs(a - b) for a, b in zip(icon, (0x5c, 0x64, 0x80))) <= 3, icon
for p in sys.argv[2:]:
    other = Image.open(p).convert("RGB")
    assert other.size == (640, 1240), (p, other.size)
print("ok", notch, beside, icon)
)",
                      paths, &output),
            0)
      << output;
}

}  // namespace
