// The templates and shared-brushes browsers rendered at both levels
// (tests-output/browser-*.png) with thumbnails served by the fake service
// and a download's bar showing, each opened by PIL.
#include <gtest/gtest.h>

#include "community/BackgroundCell.h"
#include "community/BackgroundImageCategoryTable.h"
#include "community/BackgroundImageTable.h"
#include "community/BrushDownloadCategoryTable.h"
#include "community/BrushDownloadCell.h"
#include "community/BrushDownloadTable.h"
#include "platform/net/ImageDownloadCache.h"
#include "platform/net/NetworkReachability.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIProgressView.h"
#include "platform/uikit/UIViewRenderer.h"
#include "platform/uikit/UIWindow.h"
#include "tests/community/community_fixture.h"
#include "tests/support/solid_png.h"

namespace {

using namespace inkmoor_test;

// Copies the picture by iterator range because PNG data contains zero bytes, and building the
// string from a plain character pointer would stop at the first one.
std::string pngText(int width, int height, uint32_t rgb) {
  std::vector<uint8_t> bytes = solidPng(width, height, rgb);
  return std::string(bytes.begin(), bytes.end());
}

class BrowsersPng : public CommunityTest {
 protected:
  void SetUp() override {
    CommunityTest::SetUp();
    NetworkReachability::setForcedReachable(true);
    // No fetcher is set on this cache, so thumbnails are really downloaded from the fake service
    // instead of being answered in memory.
    ImageDownloadCache::setShared(std::make_shared<ImageDownloadCache>((home_.path() / "images").string()));
    // With animations off, a snapshot shows the final state of a pushed screen and not a frame
    // from the middle of the transition.
    UIView::setAnimationsEnabled(false);
    // The two pictures differ in shape, one square and one 120 x 36, so a row's square thumbnail
    // and its wide preview can be told apart in the output.
    fake_.reply("/img/a.png", 200, pngText(36, 36, 0xe08030), "image/png");
    fake_.reply("/img/b.png", 200, pngText(120, 36, 0x3068d0), "image/png");
    window_ = UIWindow::make(CGRectMake(0, 0, 340, 560));
    window_->makeKeyAndVisible();
  }
  void TearDown() override {
    UIView::setAnimationsEnabled(true);
    ImageDownloadCache::setShared(nullptr);
    NetworkReachability::setForcedReachable(std::nullopt);
    CommunityTest::TearDown();
  }
  // Lays out the window, gives thumbnails time to load, writes the picture and returns its path
  // followed by a space, so that callers can join the results into one argument list for Python.
  std::string show(const std::shared_ptr<UINavigationController>& nav, const std::string& name) {
    window_->layoutIfNeeded();
    auto cache = ImageDownloadCache::shared();
    // With a single screen on the stack the second half of the condition holds at once, so this
    // waits only at the category level. The result is not checked. In the brushes half the picture
    // may already be in memory from the templates half, and the 0.3 s that follow then cover what
    // is left.
    waitUntil([&] { return cache->imageFromMemory(url("/img/a.png")) != nullptr || nav->viewControllers().size() < 2; });
    im_run_loop_run_until([] { return false; }, 0.3);  // lets thumbnails arrive and show
    window_->layoutIfNeeded();
    const std::string path = outputPath("browser-" + name + ".png");
    EXPECT_TRUE(UIViewWritePNG(window_, path)) << path;
    return path + " ";
  }

  std::shared_ptr<UIWindow> window_;
};

TEST_F(BrowsersPng, BothBrowsersAtBothLevels) {
  // The JSON is joined from pieces because the service's address is known only at run time. The
  // second template leaves out "downloads" and "imageUrl", so a row with missing fields is drawn
  // as well.
  fake_.reply("/api/templates", 200,
              R"({"sections": [{"name": "Paper", "categories": ["Plain", "Lined"]}], "backgrounds": [
                  {"category": "Plain", "title": "Cream", "attribution": "by ann", "downloads": 12345,
                   "thumbnail": ")" + url("/img/a.png") + R"(", "imageUrl": ")" + url("/img/a.png") + R"("},
                  {"category": "Plain", "title": "Snow", "attribution": "by bo", "thumbnail": ")" +
                  url("/img/a.png") + R"("}]})");
  fake_.reply("/api/brushes", 200,
              R"({"brushes": [{"category": "Pens", "title": "Nib", "attribution": "by cy", "downloads": 987,
                  "shape": ")" + url("/img/a.png") + R"(", "preview": ")" + url("/img/b.png") + R"("},
                  {"section": "Paint", "category": "Wet", "title": "Wash"}]})");
  std::string paths;
  auto templates = BackgroundImageTable::make();
  auto nav = UINavigationController::make(templates);
  window_->setRootViewController(nav);
  // The list becomes an array once the reply has been read; selecting a row before that would find
  // nothing to open.
  ASSERT_TRUE(waitUntil([&] { return templates->sections().isArray(); }));
  paths += show(nav, "templates");
  // The index path is section first, then row, so this opens the first category of section 1 and
  // pushes the second-level table.
  templates->didSelectRowAtIndexPath(*templates->tableView(), {1, 0});
  auto second = std::dynamic_pointer_cast<BackgroundImageCategoryTable>(nav->topViewController());
  ASSERT_NE(second, nullptr);
  paths += show(nav, "templates-plain");

  auto brushes = BrushDownloadTable::make();
  nav = UINavigationController::make(brushes);
  // Replacing the root takes the templates screens out of the window, so the later pictures show
  // the brushes browser alone.
  window_->setRootViewController(nav);
  ASSERT_TRUE(waitUntil([&] { return !brushes->groups().sections.empty(); }));
  paths += show(nav, "brushes");
  brushes->didSelectRowAtIndexPath(*brushes->tableView(), {1, 0});
  auto brushList = std::dynamic_pointer_cast<BrushDownloadCategoryTable>(nav->topViewController());
  ASSERT_NE(brushList, nullptr);
  // Cells are created during layout, so the table has to be laid out before one can be looked up
  // by its index path.
  window_->layoutIfNeeded();
  if (auto cell = std::dynamic_pointer_cast<BrushDownloadCell>(brushList->tableView()->cellForRowAtIndexPath({0, 0}))) {
    // No download runs here. The bar is revealed and set to 40% by hand, which makes the picture
    // the same on every run.
    cell->progress()->setHidden(false);
    cell->progress()->setProgress(0.4f);
  }
  paths += show(nav, "brushes-pens-downloading");
  std::string output;
  // PIL's open reads little more than the header, so load() is called to decode the pixels. A
  // damaged file raises an exception, Python exits with a non-zero status, and its output is
  // printed with the failure.
  EXPECT_EQ(runPython("import sys\nfrom PIL import Image\nfor p in sys.argv[1:]:\n"
                      "    im = Image.open(p); im.load(); print(p, im.size)\n",
                      paths, &output),
            0)
      << output;
}

}  // namespace
