// The usage page's actions: clearing the caches lowers the cache and
// temporary figures, spares the temporary files a running job holds and
// removes the dock and layer-filter defaults; resetting the brushes puts
// the built-in presets back; closing the page while it measures or clears
// is harmless and leaves other screens' activity displays alone.
#include <gtest/gtest.h>

#include "util/IMTemporaryFiles.h"
#include "documents/Util.h"
#include "panels/ActivityView.h"
#include "platform/uikit/UILabel.h"
#include "tests/documents/screens/usage_page_fixture.h"

namespace {

namespace fs = std::filesystem;

uint64_t figure(const std::shared_ptr<IMDeckController>& page, const char* key) {
  return page->scope()[key].unsignedLongLongValue();
}

TEST_F(UsagePageTest, ClearCachesSparesHeldTemporaryFilesAndRemovesTheDockAndFilterDefaults) {
  fillFolders();
  const auto f = IMUsageStats::folders();
  const IMTemporaryFileHold held(f.temporary + "/temp_1");
  put(f.temporary + "/.temp_1.tmp-4f2a", 55);  // the held file's atomic-write scratch
  auto defaults = NSUserDefaults::standardUserDefaults();
  for (const auto& key : IMUsageStats::clearedDefaults()) defaults->setObject(NSAny::string("{10, 20}"), key);
  defaults->setObject(NSAny::string("kept"), "gallerySort");
  auto page = openMeasured();
  const uint64_t sketches = figure(page, "sketchBytes"), cachesBefore = figure(page, "cacheBytes");
  const uint64_t tempBefore = figure(page, "tempBytes");
  ASSERT_GE(cachesBefore, 11000u);

  page->deck()->runAction("clear-caches");
  ASSERT_TRUE(ActivityView::active());
  EXPECT_EQ(ActivityView::current()->activityLabel()->text(), "Clearing...");
  EXPECT_EQ(ActivityView::current()->superview(), window_);  // over the whole screen
  ASSERT_TRUE(im_run_loop_run_until(
      [&] { return defaults->objectForKey("imageFilter").isNil() && figure(page, "cacheBytes") < cachesBefore; }, 30));
  im_run_loop_run_until([] { return !ActivityView::active(); }, 5);

  EXPECT_EQ(figure(page, "cacheBytes"), 0u);
  EXPECT_LT(figure(page, "tempBytes"), tempBefore);
  EXPECT_EQ(figure(page, "tempBytes"), 321u + 55u);
  EXPECT_TRUE(fs::exists(f.temporary + "/temp_1"));
  EXPECT_TRUE(fs::exists(f.temporary + "/.temp_1.tmp-4f2a"));
  EXPECT_FALSE(fs::exists(f.temporary + "/export"));
  for (const auto& key : IMUsageStats::clearedDefaults()) EXPECT_TRUE(defaults->objectForKey(key).isNil()) << key;
  EXPECT_EQ(defaults->objectForKey("gallerySort").stringValue(), "kept");
  EXPECT_EQ(figure(page, "sketchBytes"), sketches);
  EXPECT_TRUE(fs::exists(f.shared + "/Shared.png"));
  EXPECT_FALSE(ActivityView::active());
}

TEST_F(UsagePageTest, ClosingThePageWhileItWorksIsHarmless) {
  // Presenting and closing end at once, so the page is gone before the
  // main queue (where the figures arrive) runs again.
  UIView::setAnimationsCompleteImmediately(true);
  for (const char* action : {"", "clear-caches"}) {
    SCOPED_TRACE(*action ? action : "first measurement");
    fillFolders();
    NSUserDefaults::standardUserDefaults()->setObject(NSAny::string("Blur"), "imageFilter");
    auto page = IMUsageStats::present(root_);
    NSAny scope = page->scope();
    if (*action) {
      ASSERT_TRUE(im_run_loop_run_until([&] { return scope["free"].isNumber(); }, 30));
      scope.removeObjectForKey("free");
      page->deck()->runAction(action);
    }
    std::weak_ptr<IMDeckController> weak = page;
    page.reset();
    root_->dismissViewControllerAnimated(false);
    ASSERT_TRUE(weak.expired());
    // Another screen's display meanwhile is not taken down by the page's work.
    auto other = ActivityView::showActivityForView(window_, "Saving...", false);
    // The figures still arrive, into a scope nobody shows.
    ASSERT_TRUE(im_run_loop_run_until([&] { return scope["free"].isNumber(); }, 30));
    im_run_loop_run_until([] { return !ActivityView::active(); }, 5);
    EXPECT_EQ(ActivityView::current(), other);
    ActivityView::removeViewAnimated(false);
    EXPECT_EQ(scope["cacheBytes"].isNumber(), true);
    if (*action) {
      EXPECT_TRUE(NSUserDefaults::standardUserDefaults()->objectForKey("imageFilter").isNil());
    }
  }
  UIView::setAnimationsCompleteImmediately(false);
}

TEST_F(UsagePageTest, ResetBrushesRemovesTheUsersPresets) {
  const auto f = IMUsageStats::folders();
  put(f.sketches + "/Presets/Pen/Gel/settings.json", 40);
  auto page = openMeasured();
  page->deck()->runAction("reset-brushes");
  im_run_loop_run_until([] { return false; }, 1);
  EXPECT_FALSE(fs::exists(f.sketches + "/Presets/Pen/Gel"));
  EXPECT_TRUE(fs::exists(f.sketches + "/.version"));
}

}  // namespace
