// The TV's screens as a person sees them (tests-output/tv-viewer.png,
// tv-grid.png), from feeds of the fake service after scripted taps: the
// landscape viewer on a tablet after a swipe to the second sketch, and the
// portrait grid on a phone after choosing another feed. PIL opens both and
// finds the sketches' colours where the screens show them; Python's own
// HTML parser reads the comments page and finds one block per comment, in
// order.
#include <gtest/gtest.h>

#include <fstream>

#include "community/IMTVFeedsTable.h"
#include "community/IMTVNavigationViewController.h"
#include "community/IMTVThumbsViewController.h"
#include "community/InkmoorTV.h"
#include "panels/IMStyle.h"
#include "platform/net/ImageDownloadCache.h"
#include "platform/net/NetworkReachability.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UICollectionView.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIGestureRecognizer.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIViewRenderer.h"
#include "platform/uikit/UIWindow.h"
#include "platform/web/WKWebView.h"
#include "tests/community/tv_screen_fixture.h"
#include "tests/support/solid_png.h"

namespace inkmoor_test {
namespace {

// Like the base fixture's state, the reachability, picture cache and strip colour set here are
// shared by the whole process, so TearDown restores them before the base cleans up.
class TVScreensPng : public TVScreenTest {
 protected:
  void SetUp() override {
    TVScreenTest::SetUp();
    NetworkReachability::setForcedReachable(true);
    ImageDownloadCache::setShared(std::make_shared<ImageDownloadCache>((home_.path() / "images").string()));
    // Null stands for a key without a colour, and TearDown hands it back as it is.
    savedStrip_ = IMStyle::hasColor("$btn-default-bg") ? IMStyle::color("$btn-default-bg") : nullptr;
    IMStyle::setColor(UIColor::colorWithWhite(0.24, 1), "$btn-default-bg");
  }
  void TearDown() override {
    IMStyle::setColor(savedStrip_, "$btn-default-bg");
    ImageDownloadCache::setShared(nullptr);
    NetworkReachability::setForcedReachable(std::nullopt);
    TVScreenTest::TearDown();
  }
  // Gives each id a repeatable colour, so the test can work out what a pixel should be. The
  // remainders keep red in 40..239, green in 60..219 and blue in 90..239, so no channel spills
  // into another. Id 2 gives 114, 166, 148, which is 72a694. Neighbouring ids differ by at least
  // 37 in red, far beyond Python's tolerance of 3, so a picture one place off is noticed.
  static uint32_t colorOf(int id) {
    const uint32_t r = 40 + uint32_t(id * 37) % 200, g = 60 + uint32_t(id * 53) % 160, b = 90 + uint32_t(id * 29) % 150;
    return r << 16 | g << 8 | b;
  }
  // A feed of `count` sketches from `first` whose pictures the fake serves
  // at the sizes the screens ask, each in its own colour.
  std::string servedFeed(int first, int count) {
    // The scale is read at the moment of the call, so the device has to be chosen before a feed is
    // built, as the test does both times.
    const int scale = static_cast<int>(UIScreen::mainScreen()->scale());
    std::string items;
    for (int id = first; id < first + count; ++id) {
      const std::string path = "/img/s" + std::to_string(id);
      // One 48 x 48 picture serves for all the sizes, since a single colour stays the same however
      // it is scaled.
      const std::vector<uint8_t> png = solidPng(48, 48, colorOf(id));
      const std::string body(png.begin(), png.end());
      // At a scale of 2 these are =s1200, =s300 and =s120-c.
      for (const std::string& size : {"=s" + std::to_string(600 * scale), "=s" + std::to_string(150 * scale),
                                      "=s" + std::to_string(60 * scale) + "-c"})
        fake_.reply(path + size, 200, body, "image/png");
      items += std::string(id > first ? "," : "") + R"({"id": )" + std::to_string(id) + R"(, "imageUrl": ")" +
               url(path) + R"(", "title": "Harbour )" + std::to_string(id) + R"(", "userNickname": "ada"})";
    }
    return R"({"sketches": [)" + items + "]}";
  }
  // Lets pictures arrive, then writes `view` to tests-output/<name>.png.
  std::string write(const std::shared_ptr<UIView>& view, const std::string& name) {
    // The condition never holds, so this waits the whole second for pictures that may still be
    // loading.
    im_run_loop_run_until([] { return false; }, 1.0);
    view->layoutIfNeeded();
    const std::string path = outputPath(name + ".png");
    // One pixel a point, so the window coordinates from centreIn can be used directly as pixel
    // positions. Another scale would need them multiplied, and the sizes Python asserts changed.
    EXPECT_TRUE(UIViewWritePNG(view, path, 1)) << path;
    return path;
  }
  std::shared_ptr<UIColor> savedStrip_;

  // Converts the middle of the view to window coordinates and returns "x y" cut to whole numbers,
  // ready to stand as two arguments for Python. The view must still be in the window and laid out.
  // Only the size of its bounds is used, which suits a view whose bounds start at zero.
  static std::string centreIn(const std::shared_ptr<UIView>& view, const std::shared_ptr<UIView>& window) {
    const CGRect b = view->bounds();
    const CGPoint p = view->convertPointToView(CGPointMake(b.size.width / 2, b.size.height / 2), window);
    return std::to_string(int(p.x)) + " " + std::to_string(int(p.y));
  }
};

// Runs two sessions one after the other, the viewer and then the grid, against the same fake
// service. Each leaves a picture and the place to look in it, and a single Python run judges both.
TEST_F(TVScreensPng, ViewerOnAPadAndGridOnAPhone) {
  device(true, true);
  fake_.reply("/featuredSketches/1", 200, servedFeed(1, 12));
  fake_.reply("/featuredSketches/2", 200, R"({"sketches": []})");
  const std::vector<uint8_t> avatar = solidPng(100, 100, 0xd04830);
  fake_.reply("/img/ada=s100-c", 200, std::string(avatar.begin(), avatar.end()), "image/png");
  // The three comments differ on purpose: plain text, text with an ampersand and tags that must
  // show as typed, and one without a date. If the page left the second unescaped, Python's parser
  // would take <b> as a tag and the collected text would lose it.
  const std::string comments =
      R"("comments": [{"comment": "Lovely light on the water", "userNickname": "bo", "userId": "2",
                       "date": "2023-11-14 21:15:00"},
                      {"comment": "The wall reads well & the boats <b>too</b>", "userNickname": "cy", "userId": "3",
                       "date": "2023-11-14 22:10:00.5"},
                      {"comment": "Nice!", "userNickname": "di", "userId": "4"}])";
  // Both records are needed, for the viewer opens on sketch 1 before the swipe takes it to sketch
  // 2.
  for (int id : {1, 2})
    fake_.reply("/sketch/" + std::to_string(id), 200,
                sketchRecord(id, R"("creator": 1001, "creatorNickname": "ada", "creatorAvatar": ")" +
                                     url("/img/ada=s50-c") + R"(", "creatorGlops": 12345, "heartsReceived": 3,
                                     "rateRules": 17, "viewCount": 240, "userRating": "rules",
                                     "title": "Harbour", "description": "Boats at dusk", )" + comments));
  auto window = UIWindow::make(CGRectMake(0, 0, 1366, 1024));
  auto tv = IMTVNavigationViewController::initWithRootViewController(nullptr, url("/featuredSketches"));
  window->setRootViewController(tv);
  window->makeKeyAndVisible();
  window->layoutIfNeeded();
  auto viewer = std::dynamic_pointer_cast<InkmoorTV>(tv->topViewController());
  ASSERT_TRUE(viewer);
  // The comment button becoming enabled is the sign that the viewer is ready for the swipe.
  ASSERT_TRUE(waitUntil([&] { return viewer->commentButton()->isEnabled(); }));
  // Setting the recognizer's state to ended stands in for a finger's swipe.
  viewer->swipeLeft()->setState(UIGestureRecognizerStateEnded);
  // Both conditions are needed, since right after the swipe the button may still be enabled from
  // the first sketch.
  ASSERT_TRUE(waitUntil([&] { return viewer->commentButton()->isEnabled() && tv->dataSource()->sketchId() == 2; }));
  // The comments page loads on its own, so it must finish before the picture is written and its
  // source is read.
  ASSERT_TRUE(waitUntil([&] { return !viewer->commentsWebView()->isLoading(); }));
  const std::string viewerPng = write(window, "tv-viewer");
  // Taken after write has laid out the window and before the viewer is detached from it below, as
  // the conversion needs both.
  const std::string imageCentre = centreIn(viewer->imageView(), window);
  const std::string html = outputPath("tv-comments.html");
  // The stream is a temporary that closes at the end of this statement, so the page is fully on
  // disk before Python opens it.
  std::ofstream(html) << viewer->commentsWebView()->pageSource();
  window->setRootViewController(nullptr);

  device(false, false);
  // Ids 40 to 48 share nothing with the first feed's 1 to 12, and a count of nine tells the feeds
  // apart in the waits below.
  fake_.reply("/recentGallery/1", 200, servedFeed(40, 9));
  fake_.reply("/recentGallery/2", 200, R"({"sketches": []})");
  auto phone = UIWindow::make(CGRectMake(0, 0, 414, 896));
  auto phoneTV = IMTVNavigationViewController::initWithRootViewController(nullptr, std::nullopt);
  phone->setRootViewController(phoneTV);
  phone->makeKeyAndVisible();
  phone->layoutIfNeeded();
  auto grid = std::dynamic_pointer_cast<IMTVThumbsViewController>(phoneTV->topViewController());
  ASSERT_TRUE(grid);
  // No feed address was given this time, and the only feed of twelve scripted here is the featured
  // one from the first half, so its replies must stay in place.
  ASSERT_TRUE(waitUntil([&] { return phoneTV->dataSource()->sketches().size() == 12; }));
  grid->changeFeedTapped();
  auto chooser = std::dynamic_pointer_cast<IMTVFeedsTable>(phoneTV->topViewController());
  ASSERT_TRUE(chooser);
  chooser->didSelectRowAtIndexPath(*chooser->tableView(), {0, 1});  // "Top recent sketches"
  // The drop from twelve sketches to nine shows that the chosen feed has replaced the old one.
  ASSERT_TRUE(waitUntil([&] { return phoneTV->dataSource()->sketches().size() == 9; }));
  im_run_loop_run_until([] { return false; }, 0.5);
  phone->layoutIfNeeded();
  auto first = grid->scrollView()->layoutAttributesForItemAtIndexPath({0, 0});
  ASSERT_TRUE(first);
  // The cell's frame is in the scroll view's content coordinates, while the picture is of the
  // whole window.
  const CGRect cell = grid->scrollView()->convertRectToView(first->frame, phone);
  const std::string gridPng = write(phone, "tv-grid");
  const std::string thumbCentre =
      std::to_string(int(cell.origin.x + cell.size.width / 2)) + " " + std::to_string(int(cell.origin.y + cell.size.height / 2));

  char colours[64];
  // Yields "72a694 7864c8" for sketches 2 and 40, the second one tapped to and the first in the
  // grid.
  std::snprintf(colours, sizeof colours, "%06x %06x", colorOf(2), colorOf(40));
  std::string output;
  // The arguments are positional: three paths, the two centres as four numbers, then the two
  // colours. Python slices argv as 4:8 and 8:10, so a change in the order below must be made there
  // too. Its parser collects only the first paragraph after each comment block opens, which the
  // waiting flag ensures.
  EXPECT_EQ(runPython(R"(
import sys
from html.parser import HTMLParser
from PIL import Image
viewer, grid, html = sys.argv[1], sys.argv[2], sys.argv[3]
ix, iy, tx, ty = (int(v) for v in sys.argv[4:8])
want_image, want_thumb = (tuple(int(c[i:i + 2], 16) for i in (0, 2, 4)) for c in sys.argv[8:10])
def near(a, b): return max(abs(x - y) for x, y in zip(a, b)) <= 3
v = Image.open(viewer).convert("RGB")
assert v.size == (1366, 1024), v.size
assert near(v.getpixel((ix, iy)), want_image), (v.getpixel((ix, iy)), want_image)
g = Image.open(grid).convert("RGB")
assert g.size == (414, 896), g.size
assert near(g.getpixel((tx, ty)), want_thumb), (g.getpixel((tx, ty)), want_thumb)

class Comments(HTMLParser):
    def __init__(self):
        super().__init__()
        self.blocks, self.waiting, self.text = [], False, None
    def handle_starttag(self, tag, attrs):
        if tag == "div" and ("class", "comment") in attrs:
            self.blocks.append({"user": dict(attrs).get("data-user"), "text": ""})
            self.waiting = True  # for the block's paragraph
        if tag == "p" and self.waiting:
            self.waiting, self.text = False, ""
        if tag == "script":
            raise AssertionError("a script in the comments page")
    def handle_endtag(self, tag):
        if tag == "p" and self.text is not None:
            self.blocks[-1]["text"], self.text = self.text, None
    def handle_data(self, data):
        if self.text is not None:
            self.text += data
p = Comments()
p.feed(open(html, encoding="utf-8").read())
got = [(b["user"], b["text"]) for b in p.blocks]
want = [("2", "Lovely light on the water"), ("3", "The wall reads well & the boats <b>too</b>"), ("4", "Nice!")]
assert got == want, got
print("ok", len(got), "comments")
)",
                      viewerPng + " " + gridPng + " " + html + " " + imageCentre + " " + thumbCentre + " " + colours,
                      &output),
            0)
      << output;
}

}  // namespace
}  // namespace inkmoor_test
