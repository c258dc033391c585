// The older gallery's bulk export into the public Documents folder: the
// empty library, the format question, duplicate titles, the closing alert,
// a write failure on a nearly full disk, Cancel while a canvas still
// renders; and the usage page's cache clearing.
#include <gtest/gtest.h>

#include <set>

#include "gallery/IMSketchExportOperation.h"
#include "platform/dispatch/NSOperationQueue.h"
#include "platform/foundation/ns_data_file.h"
#include "platform/foundation/ns_formatters.h"
#include "platform/foundation/ns_paths.h"
#include "platform/foundation/ns_string.h"
#include "tests/gallery/legacy_gallery_fixture.h"

namespace {

// Drives the bulk export and the cache clearing through a gallery built by show(), then judges
// them by the files on disk and the alerts on screen. An export starts either from the format
// question or straight from performBulkExport, and its operations run on the gallery's queue while
// the test turns the run loop. Alerts are found by polling: countErrors dismisses and tallies
// errors in errors_, and runUntilAlert does the same while it waits for a given title. settle()
// has to come before a check that nothing more happens, since blocks of finished operations may
// still be waiting for the main queue.
class LegacyExportTest : public LegacyGalleryTest {
 protected:
  // A missing folder reads as an empty set, because directory_iterator throws on a path that does
  // not exist. Names starting with a dot are listed too, so a leftover temporary file shows up
  // here as well as a finished one.
  static std::set<std::string> documents() {
    std::set<std::string> names;
    const std::string folder = Util::getPublicDocsDir();
    if (!std::filesystem::exists(folder)) return names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
  }
  // Counts a shown alert titled "Error" once and taps its OK.
  void countErrors() {
    // Polling sees the same alert many times until its dismissal is over. Remembering its address
    // in counted_ makes it add one to errors_, however often the predicate runs.
    auto shown = alert();
    if (!shown || shown->title() != "Error" || counted_.count(shown.get())) return;
    counted_.insert(shown.get());
    ++errors_;
    shown->tapActionWithTitle("OK");
  }
  // Runs until an alert titled `title` shows (counting errors meanwhile)
  // or `seconds` pass.
  std::shared_ptr<UIAlertController> runUntilAlert(const std::string& title, double seconds = 60) {
    // The title is compared before countErrors runs, so a match is kept even though the same pass
    // may tap an error away. After the timeout the result is null, which lets callers use a short
    // wait to show that an alert does not come.
    std::shared_ptr<UIAlertController> found;
    im_run_loop_run_until(
        [&] {
          if (auto shown = alert(); shown && shown->title() == title) found = shown;
          countErrors();
          return bool(found);
        },
        seconds);
    return found;
  }
  // Lets every operation of the batch end (their blocks reach the main queue).
  void settle() {
    // There is no queue before an export starts, hence the null check. Waiting for the operations
    // is not enough: what they hand to the main queue runs only when the loop turns, so a second
    // of running, an idle wait and a drain follow.
    if (auto q = gallery_->queue()) q->waitUntilAllOperationsAreFinished();
    im_run_loop_run_until([] { return false; }, 1);
    im_dispatch_wait_idle(30);
    im_run_loop_drain();
  }
  void TearDown() override {
    // The hook may capture locals of a test body that has already returned. It has to go before
    // settle(), which can let remaining operations write more files.
    ns_data_set_atomic_write_hook(nullptr);
    // The base TearDown releases the gallery, so the operations must have ended by then.
    settle();
    LegacyGalleryTest::TearDown();
  }

  int errors_ = 0;
  std::set<const void*> counted_;
};

const std::vector<GalleryLibraryTest::Rect> kRects = {{2, 2, 10, 8, 0xff0000}, {20, 10, 8, 8, 0x00ff00}};

}  // namespace

TEST_F(LegacyExportTest, EmptyLibraryAlertsAndTheCancelOptionPresentsNothing) {
  show();
  gallery_->onBulkExport();
  im_run_loop_drain();
  auto shown = alert();
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->title(), "");
  EXPECT_EQ(shown->message(), "You can use this functionality once you have some saved sketches.");
  shown->tapActionWithTitle("OK");
  wait(0.5);

  drawing("One", 16, 16, kRects);
  gallery_->onBulkExport();
  im_run_loop_drain();
  auto question = alert();
  ASSERT_TRUE(question);
  EXPECT_EQ(question->title(), "Bulk Export");
  EXPECT_EQ(question->message(),
            "This will export all 1 sketches to iTunes File Sharing and may take quite some time. Please select a "
            "file format to proceed.");
  std::vector<std::string> options;
  for (const auto& a : question->actions()) options.push_back(a->title());
  EXPECT_EQ(options, (std::vector<std::string>{"Inkmoor (.inkmoor)", "Photoshop (.psd)", "PNG (.png)", "Cancel"}));
  ASSERT_TRUE(question->tapActionWithTitle("Cancel"));
  wait(0.5);
  EXPECT_FALSE(gallery_->presentedViewController());
  // Showing the question creates no queue; that waits until a format is chosen.
  EXPECT_FALSE(gallery_->queue());
  EXPECT_TRUE(documents().empty());
}

TEST_F(LegacyExportTest, SameTitlesGetNumberedAndTheEndAlertCountsTheBytes) {
  drawing("A", 32, 24, kRects);
  // The second drawing shares the title but not the picture, so the two exports compete for one
  // file name.
  drawing("A", 32, 24, {{0, 0, 32, 24, 0x0000ff}});
  show();
  gallery_->onBulkExport();
  im_run_loop_drain();
  ASSERT_TRUE(alert() && alert()->tapActionWithTitle("PNG (.png)"));
  wait(0.5);
  auto nav = std::dynamic_pointer_cast<UINavigationController>(gallery_->presentedViewController());
  ASSERT_TRUE(nav);
  EXPECT_EQ(nav->topViewController()->title(), "Bulk Export");
  auto done = runUntilAlert("Export complete!");
  ASSERT_TRUE(done);
  EXPECT_EQ(errors_, 0);
  ASSERT_EQ(documents(), (std::set<std::string>{"A.png", "A 2.png"}));
  // The expected figure comes from the real files and goes through the formatter in file style, so
  // the test does not depend on how well the PNGs compress.
  const uint64_t total = std::filesystem::file_size(Util::getPublicDocsDir() + "/A.png") +
                         std::filesystem::file_size(Util::getPublicDocsDir() + "/A 2.png");
  EXPECT_EQ(done->message(), "2 sketches totaling " +
                                 NSByteCountFormatter::stringFromByteCount(int64_t(total),
                                                                           NSByteCountFormatterCountStyleFile) +
                                 " exported. You may now connect your device to your computer and use the iTunes "
                                 "app to move your files out from Inkmoor.");
  // By the time the closing alert shows, the progress page is no longer presented.
  EXPECT_FALSE(nav->presentingViewController());
  // Files already there are never overwritten.
  done->tapActionWithTitle("OK");
  wait(0.5);
  // "pnga" also gives the extension .png. With "A.png" and "A 2.png" on disk, the next free name
  // for the title "A" is "A 3.png".
  EXPECT_EQ(IMSketchExportOperation::exportPathFor(SketchSaveSlots::queryAllSketchSlots()[0], "pnga", nullptr),
            Util::getPublicDocsDir() + "/A 3.png");
}

TEST_F(LegacyExportTest, WriteFailureAlertsOnceStopsTheQueueAndLeavesNoPartialFile) {
  const char* formats[] = {"png", "psd", "inkmoor"};
  for (const char* format : formats) {
    SCOPED_TRACE(format);
    // Each format starts with a fresh library and no export folder, so that the empty-folder check
    // below speaks for this round alone.
    SketchSaveSlots::resetSharedSlots();
    std::filesystem::remove_all(Util::getPublicDocsDir());
    errors_ = 0;
    std::vector<std::shared_ptr<Slot>> slots;
    for (const char* t : {"Big", "Next", "Last"})
      slots.push_back(drawing(t, 64, 48, {{0, 0, 64, 48, 0x123456}, {3, 3, 40, 30, 0xabcdef}}));
    show();
    {
      // The limit lasts until the end of this block, and settle() is inside it on purpose. Were it
      // lifted earlier, an operation still running could write its file and the folder would not
      // be empty.
      inkmoor_test::FileSizeLimit limit(64);
      gallery_->performBulkExport(slots, format);
      ASSERT_TRUE(im_run_loop_run_until(
          [&] {
            countErrors();
            return errors_ > 0;
          },
          60));
      settle();
      // This half second also counts errors, so a second alert arriving after settle() would raise
      // errors_ to 2.
      EXPECT_FALSE(runUntilAlert("Export complete!", 0.5));
    }
    // Three sketches were queued, yet there is one alert: the first failure stops the others from
    // reporting their own.
    EXPECT_EQ(errors_, 1);
    // Nothing at the exported names, nothing half-written beside them.
    EXPECT_TRUE(documents().empty()) << *documents().begin();
    // The page stays until its Cancel.
    auto nav = std::dynamic_pointer_cast<UINavigationController>(gallery_->presentedViewController());
    ASSERT_TRUE(nav);
    nav->topViewController()->navigationItem().leftBarButtonItem()->performAction();
    wait(0.5);
    EXPECT_FALSE(gallery_->presentedViewController());
  }
}

TEST_F(LegacyExportTest, CancelWhileTheLastCanvasRendersShowsNoCompletion) {
  auto a = drawing("First", 32, 24, kRects);
  auto b = drawing("Second", 32, 24, kRects);
  show();
  // Cancel is tapped while the last sketch's picture is being written.
  int writes = 0;
  ns_data_set_atomic_write_hook([&](const std::string& temp) {
    // rfind with position 0 tests for a prefix. A temporary name starting ".First.png.tmp" returns
    // here, so the first sketch is written undisturbed and Cancel comes during the second.
    if (NSString::lastPathComponent(temp).rfind(".Second.png.tmp", 0) != 0) return;
    ++writes;
    auto nav = std::dynamic_pointer_cast<UINavigationController>(gallery_->presentedViewController());
    if (nav) nav->topViewController()->navigationItem().leftBarButtonItem()->performAction();
    wait(0.5);  // the page has closed before the file reports
  });
  gallery_->performBulkExport({a, b}, "pnga");
  ASSERT_TRUE(im_run_loop_run_until([&] { return writes > 0; }, 60));
  settle();
  // The last operation does finish its file, so this wait shows that Cancel alone holds back the
  // closing alert.
  EXPECT_FALSE(runUntilAlert("Export complete!", 2));
  EXPECT_EQ(errors_, 0);
  EXPECT_FALSE(gallery_->presentedViewController());
  // The canvas that was rendering still wrote its whole file.
  EXPECT_EQ(documents(), (std::set<std::string>{"First.png", "Second.png"}));
}

TEST_F(LegacyExportTest, ClearCachesEmptiesCachesAndTemporaryFilesOnly) {
  auto s = drawing("Kept", 16, 16, kRects);
  const auto folders = usageFolders();
  ASSERT_EQ(folders.size(), 7u);
  // Index 0 is the private documents folder with the library in it, so filling starts at 1. Index
  // 2 is the temporary folder and 3 to 6 are the caches.
  for (size_t i = 1; i < folders.size(); ++i) {
    std::filesystem::create_directories(folders[i] + "/sub");
    std::ofstream(folders[i] + "/sub/file.bin") << std::string(1000 + i, 'x');
  }
  auto defaults = NSUserDefaults::standardUserDefaults();
  // Each key needs a value first; otherwise the nil checks at the end would pass without anything
  // being cleared.
  for (const auto& key : IMUsageStats::clearedDefaults()) defaults->setObject(NSAny::string("v"), key);
  defaults->setObject(NSAny::string("kept"), "gallerySort");
  show();
  gallery_->showUsageStats();
  ASSERT_TRUE(im_run_loop_run_until([&] { return gallery_->usagePage() && gallery_->usagePage()->scope()["free"].isNumber(); }, 30));
  auto page = gallery_->usagePage();
  EXPECT_EQ(page->title(), "Usage Stats");
  const uint64_t before = page->scope()["cacheBytes"].unsignedLongLongValue();
  // The four cache files hold 1003, 1004, 1005 and 1006 bytes, 4018 together. The bound is a
  // minimum because the caches may hold other data already.
  EXPECT_GE(before, 4u * 1000);
  page->deck()->runAction("clear-caches");
  // Clearing shows in two places, the defaults and the recounted size, so the wait ends only when
  // both have changed.
  ASSERT_TRUE(im_run_loop_run_until(
      [&] { return defaults->objectForKey("imageFilter").isNil() && page->scope()["cacheBytes"].unsignedLongLongValue() < before; },
      30));
  // The temporary folder stays; a cache may take its folder with it.
  EXPECT_TRUE(std::filesystem::is_empty(folders[2]));
  for (size_t i = 3; i < folders.size(); ++i)
    EXPECT_TRUE(!std::filesystem::exists(folders[i]) || std::filesystem::is_empty(folders[i])) << folders[i];
  for (const auto& key : IMUsageStats::clearedDefaults()) EXPECT_TRUE(defaults->objectForKey(key).isNil()) << key;
  EXPECT_EQ(defaults->objectForKey("gallerySort").stringValue(), "kept");
  // The library and the shared Documents folder are untouched.
  EXPECT_TRUE(std::filesystem::exists(s->path() + "/0.png"));
  // Index 1 is the public Documents folder, which was given a file like the others and must keep
  // it.
  EXPECT_TRUE(std::filesystem::exists(folders[1] + "/sub/file.bin"));
  EXPECT_TRUE(std::filesystem::exists(Util::getPrivateDocsDir() + "/slots.db"));
}
