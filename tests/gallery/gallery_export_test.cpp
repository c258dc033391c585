// The gallery's bulk export: files in the export folder handed to the share
// sheet, progress, folders, duplicate names, cancel and write failures.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

#include "gallery/SkActivityItem.h"
#include "gallery/SkGalleryCell.h"
#include "platform/uikit/UIToolbar.h"
#include "tests/gallery/gallery_export_fixture.h"

namespace {

// Runs whole exports from the gallery, from the format question through the batch page to the
// share sheet, and checks the files, the completion count and what is left on disk. A batch moves
// on with its timer: a tick starts a slot, the render runs on a worker, and a later tick shows the
// new progress. Tests therefore pass time with wait() or run the loop until a condition holds. The
// export folder lives until the sheet closes or the batch is cancelled, and the completion must
// run exactly once however the export ends.
const std::vector<GalleryExportTest::Rect> kTwoRects = {{2, 2, 10, 8, 0xff0000}, {20, 10, 8, 8, 0x00ff00}};

}  // namespace

TEST_F(GalleryExportTest, TwoSlotsAsPngReachTheSheetWholeAndTheFolderGoesWithIt) {
  auto a = drawing("Sunset", 48, 32, kTwoRects);
  auto b = drawing("Sunset", 48, 32, {{0, 0, 48, 32, 0x0000ff}});
  share({a, b}, "PNG (.png)");
  // The batch and its timer don't exist as soon as the format is chosen, so the loop runs until
  // both are there.
  ASSERT_TRUE(im_run_loop_run_until([this] { return gallery_->exportBatch() && gallery_->exportBatch()->timer(); }, 10));
  auto batch = gallery_->exportBatch();
  auto page = batch->page();
  ASSERT_TRUE(page && page->presentingViewController());
  EXPECT_EQ(page->title(), "Export");
  EXPECT_FLOAT_EQ(batch->scope()["progress"].floatValue(), 0.0f);

  wait(SkExportBatch::kTimerInterval);  // the first tick starts the first slot
  EXPECT_FLOAT_EQ(batch->scope()["progress"].floatValue(), 0.0f);
  EXPECT_TRUE(batch->scope()["thumbnail"].objectAs<UIImage>());
  // Drains the main queue without moving the clock, so the first slot's report arrives while no
  // further tick can start the second one.
  ASSERT_TRUE(drainUntil([&] { return batch->totalBytes() > 0; }));
  wait(SkExportBatch::kTimerInterval);
  // One slot of two is done, 1 / 2 = 0.5, and the page learns of it only on this tick.
  EXPECT_FLOAT_EQ(batch->scope()["progress"].floatValue(), 0.5f);
  EXPECT_EQ(batch->scope()["bytes"].unsignedLongLongValue(), batch->totalBytes());

  ASSERT_TRUE(runToSheet());
  // One batch never names two files alike.
  EXPECT_EQ(exported(), (std::set<std::string>{"Sunset.png", "Sunset 2.png"}));
  auto sheet = gallery_->shareSheet();
  ASSERT_EQ(sheet->activityItems().size(), 2u);
  std::set<std::string> urls;
  for (const auto& item : sheet->activityItems()) {
    auto source = std::dynamic_pointer_cast<SkActivityItem>(item.source);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->dataTypeIdentifierForActivityType(*sheet, ""), "public.png");
    // Both items keep the plain title as subject, though one of the files is called "Sunset
    // 2.png".
    EXPECT_EQ(source->subjectForActivityType(*sheet, ""), "Sunset.png");
    EXPECT_TRUE(std::filesystem::file_size(source->url()) > 0);
    urls.insert(source->url());
  }
  // A set drops equal entries, so two urls mean that each item points to a file of its own.
  EXPECT_EQ(urls.size(), 2u);
  // The completion belongs to the closing of the sheet and must not have run while it is still up.
  EXPECT_EQ(completions_, 0);

  sheet->cancel();
  ASSERT_TRUE(im_run_loop_run_until([this] { return completions_ > 0; }, 10));
  // Time for a second completion to arrive, which the count of exactly one below would catch.
  wait(1);
  EXPECT_FALSE(std::filesystem::exists(exportFolder()));
  EXPECT_EQ(completions_, 1);
  EXPECT_FALSE(gallery_->exportBatch());
}

TEST_F(GalleryExportTest, FoldersGiveTheirDirectMembersOnly) {
  auto folder = SketchSaveSlots::sharedSlots()->newFolderNamed("Trip");
  auto inner = SketchSaveSlots::sharedSlots()->newFolderNamed("Inner");
  SketchSaveSlots::sharedSlots()->moveSlot(inner, folder);
  auto member = drawing("Beach", 16, 16, {}, true, folder);
  auto loose = drawing("Loose", 16, 16, {});
  const auto expanded = SkExportBatch::expandSlots({folder, loose});
  // Trip gives Beach and Inner, and Loose stands for itself, which makes three. Inner is listed as
  // a slot and isn't opened in turn.
  ASSERT_EQ(expanded.size(), 3u);
  // Members of a folder may come in either order, so they are compared as a set; Loose must still
  // follow them, as in the input.
  EXPECT_EQ(std::set<std::shared_ptr<Slot>>(expanded.begin(), expanded.begin() + 2),
            (std::set<std::shared_ptr<Slot>>{member, inner}));
  EXPECT_EQ(expanded[2], loose);

  // Only empty folders: the batch ends at once, with nothing written.
  auto empty = SketchSaveSlots::sharedSlots()->newFolderNamed("Empty");
  share({empty}, "PNG (.png)");
  wait(1);
  EXPECT_EQ(completions_, 1);
  EXPECT_FALSE(gallery_->exportBatch());
  EXPECT_FALSE(gallery_->shareSheet());
  EXPECT_TRUE(exported().empty());
}

TEST_F(GalleryExportTest, NativeDocumentsRunOnTheQueueAndReachTheSheet) {
  auto a = drawing("Notes", 32, 24, kTwoRects);
  share({a}, "Inkmoor (.inkmoor)");
  ASSERT_TRUE(runToSheet());
  EXPECT_EQ(exported(), (std::set<std::string>{"Notes.inkmoor"}));
  auto sheet = gallery_->shareSheet();
  auto source = std::dynamic_pointer_cast<SkActivityItem>(sheet->activityItems()[0].source);
  EXPECT_EQ(source->dataTypeIdentifierForActivityType(*sheet, ""), "com.inkmoor.sketch");
  EXPECT_GT(std::filesystem::file_size(source->url()), 0u);
}

TEST_F(GalleryExportTest, CancelStopsTheBatchAndLeavesNothing) {
  auto a = drawing("One", 48, 32, kTwoRects);
  auto b = drawing("Two", 48, 32, kTwoRects);
  auto c = drawing("Three", 48, 32, kTwoRects);
  share({a, b, c}, "PNG (.png)");
  ASSERT_TRUE(im_run_loop_run_until([this] { return gallery_->exportBatch() && gallery_->exportBatch()->timer(); }, 10));
  auto batch = gallery_->exportBatch();
  // Kept here so that the timer can still be asked whether it is valid after the batch has ended.
  auto timer = batch->timer();
  // The thumbnail is set when a slot starts, so a value here means that the first render is under
  // way.
  ASSERT_TRUE(im_run_loop_run_until([&] { return !batch->scope()["thumbnail"].isNil(); }, 10));
  // The first slot is rendering now.
  batch->page()->navigationItem().leftBarButtonItem()->performAction();
  EXPECT_TRUE(batch->ended());
  // A file being written as the folder went would have kept it: the late
  // report of that slot takes it.
  std::filesystem::create_directories(exportFolder());
  ASSERT_TRUE(im_run_loop_run_until([this] { return completions_ > 0; }, 10));
  EXPECT_FALSE(timer->isValid());
  for (const auto& op : batch->operations()) EXPECT_TRUE(op->isCancelled());
  EXPECT_FALSE(batch->page()->presentingViewController());
  // The first slot's render ends, reports nothing and takes the folder.
  EXPECT_TRUE(im_run_loop_run_until([] { return !std::filesystem::exists(exportFolder()); }, 20));
  im_dispatch_wait_idle(30);
  // Extra time for a late report or a sheet to show up before the checks that there is none.
  wait(2);
  // The first slot did render to its end, but its bytes must not be counted once the batch is
  // cancelled.
  EXPECT_EQ(batch->totalBytes(), 0u);
  EXPECT_FALSE(std::filesystem::exists(exportFolder()));
  EXPECT_FALSE(gallery_->shareSheet());
  EXPECT_EQ(completions_, 1);
}

// A file-size limit makes every write of the batch fail as a full disk
// would (the limit holds for root too).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    // By default SIGXFSZ ends the process; when it is ignored, a write past the limit fails with
    // an error that the export can report.
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit limit = old_;
    // Only the soft limit is lowered. The hard limit stays as it was, so the destructor can raise
    // the soft one again without special rights.
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    // The limit is lifted before the old handler returns, so no write in between can raise the
    // signal against the default action.
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, old_handler_);
  }

 private:
  rlimit old_{};
  void (*old_handler_)(int) = nullptr;
};

TEST_F(GalleryExportTest, WriteFailureAlertsOnceAndLeavesNoFileNorSheet) {
  const struct {
    const char* choice;
  } cases[] = {{"PNG (.png)"}, {"Photoshop (.psd)"}, {"Inkmoor (.inkmoor)"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.choice);
    completions_ = 0;
    // The drawings are made before the limit applies, as their own files would fail under it too.
    auto a = drawing("Big", 64, 48, {{0, 0, 64, 48, 0x123456}, {3, 3, 40, 30, 0xabcdef}});
    auto b = drawing("Next", 64, 48, kTwoRects);
    int alerts = 0;
    {
      FileSizeLimit limit(64);
      share({a, b}, c.choice);
      ASSERT_TRUE(im_run_loop_run_until(
          [&] {
            auto shown = alert();
            if (shown && shown->title() == "Error") {
              EXPECT_EQ(shown->message(), SkExportBatch::kFailureMessage);
              ++alerts;
              shown->tapActionWithTitle("OK");
            }
            return completions_ > 0;
          },
          60));
      // Workers finish while the limit still holds, so a late write can't succeed and leave a file
      // behind.
      im_dispatch_wait_idle(30);
      im_run_loop_run_until([] { return false; }, 1);
    }
    // Two slots were to be exported, yet the failure is reported once for the whole batch.
    EXPECT_EQ(alerts, 1);
    EXPECT_EQ(completions_, 1);
    EXPECT_FALSE(gallery_->shareSheet());
    EXPECT_TRUE(exported().empty());
    // The page stays until its Cancel, which ends nothing twice.
    auto batch = gallery_->exportBatch();
    if (batch) {
      ASSERT_TRUE(batch->page()->presentingViewController());
      batch->page()->navigationItem().leftBarButtonItem()->performAction();
      im_run_loop_run_until([] { return false; }, 1);
    }
    EXPECT_EQ(completions_, 1);
    EXPECT_FALSE(std::filesystem::exists(exportFolder()));
  }
}

TEST_F(GalleryExportTest, SlotWithoutThumbnailExportsAndLeavesThePage) {
  auto a = drawing("Bare", 32, 24, kTwoRects, false);
  share({a}, "PNG (.png)");
  ASSERT_TRUE(im_run_loop_run_until([this] { return gallery_->exportBatch() && gallery_->exportBatch()->timer(); }, 10));
  auto batch = gallery_->exportBatch();
  wait(SkExportBatch::kTimerInterval);
  // The first tick has started the slot by now, so nil means that it has no picture and not that
  // it hasn't begun. The bytes stay unset too, since no size has been shown yet.
  EXPECT_TRUE(batch->scope()["thumbnail"].isNil());
  EXPECT_TRUE(batch->scope()["bytes"].isNil());
  ASSERT_TRUE(runToSheet());
  EXPECT_EQ(exported(), (std::set<std::string>{"Bare.png"}));
}

TEST_F(GalleryExportTest, SheetAnchorsOnAPadToTheSender) {
  auto a = drawing("Anchor", 16, 16, {});
  auto item = UIBarButtonItem::itemWithTitle("Share", UIBarButtonItemStylePlain, nullptr);
  auto view = UIView::make(CGRectMake(5, 6, 70, 80));
  const struct {
    SkShareSender sender;
  } cases[] = {{{item, nullptr}}, {{nullptr, view}}};
  for (const auto& c : cases) {
    // Calls the sheet directly with a made-up path, since only the anchor is checked and no batch
    // is needed.
    gallery_->presentShareSheet("png", {a}, {exportFolder() + "/x.png"}, nullptr, c.sender);
    auto popover = gallery_->shareSheet()->popoverPresentationController();
    EXPECT_EQ(gallery_->shareSheet()->modalPresentationStyle(), UIModalPresentationPopover);
    // Each case sets one anchor and leaves the other null, so these two checks also show that the
    // unused one stays empty.
    EXPECT_EQ(popover->barButtonItem(), c.sender.item);
    EXPECT_EQ(popover->sourceView(), c.sender.view);
    if (c.sender.view) {
      // The rect is in the view's own coordinates, so it starts at 0, 0 with size 70 by 80 and not
      // at the frame's 5, 6.
      EXPECT_TRUE(CGRectEqualToRect(popover->sourceRect(), view->bounds()));
    }
    gallery_->shareSheet()->cancel();
    wait(1);
  }
}

TEST_F(GalleryExportTest, TileAndSelectModeShareThroughTheFormatQuestion) {
  auto a = drawing("Tile", 16, 16, {{0, 0, 16, 16, 0xff0000}});
  // The sketch was added after the gallery was shown, so the fetch, the data and the layout are
  // brought up to date before asking for its tile.
  gallery_->saveAndRefetch();
  gallery_->collectionView()->reloadData();
  gallery_->collectionView()->layoutIfNeeded();
  // From the tile: the question comes up; Cancel leaves everything as it was.
  auto tile = std::dynamic_pointer_cast<SkGalleryCell>(
      gallery_->collectionView()->cellForItemAtIndexPath(NSIndexPath::indexPathForItem(1, 0)));
  ASSERT_TRUE(tile && tile->slot() == a);
  ASSERT_TRUE(tile->performAction("handleShare:", nullptr));
  auto question = alert();
  ASSERT_TRUE(question);
  EXPECT_EQ(question->message(), "What file format would you like?");
  question->tapActionWithTitle("Cancel");
  wait(1);
  EXPECT_FALSE(gallery_->exportBatch());
  EXPECT_FALSE(std::filesystem::exists(exportFolder()));

  // From the select mode: the share ends the mode once the sheet closes.
  gallery_->handleSelectMode();
  auto grid = gallery_->collectionView();
  grid->selectItemAtIndexPath(NSIndexPath::indexPathForItem(1, 0), false, UICollectionViewScrollPositionNone);
  // Selecting an item from code doesn't call the delegate in UIKit, so the test makes that call
  // itself.
  gallery_->didSelectItemAtIndexPath(*grid, NSIndexPath::indexPathForItem(1, 0));
  gallery_->handleSelectedShareButton(gallery_->bottomToolbar()->items().at(1));
  ASSERT_TRUE(alert() && alert()->tapActionWithTitle("PNG (.png)"));
  ASSERT_TRUE(im_run_loop_run_until([this] { return gallery_->shareSheet() != nullptr; }, 60));
  auto sheet = gallery_->shareSheet();
  auto item = std::dynamic_pointer_cast<SkActivityItem>(sheet->activityItems()[0].source);
  EXPECT_TRUE(item->thumbnailImageForActivityType(*sheet, "", CGSizeMake(10, 10)));
  // The mode must last while the sheet is open and end only after it closes.
  EXPECT_TRUE(gallery_->selectModeActive());
  sheet->cancel();
  wait(1);
  EXPECT_FALSE(gallery_->selectModeActive());
}
