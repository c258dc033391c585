// The file-sharing screen over a Documents folder holding an empty folder,
// a folder of three documents, a zip (forged by a Python script) with one
// document, its "__MACOSX/." copy and a text file, a loose document and a
// text file: the rows and cells, single and batch imports with their
// alerts, cancelling, hostile archives, export under a typed name and row
// deletion.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <fstream>

#include "canvas/SketchDocumentWriter.h"
#include "documents/IMSketchFileExport.h"
#include "documents/IMSketchFileReader.h"
#include "documents/screens/IoITunesSharing.h"
#include "platform/dispatch/NSOperationQueue.h"
#include "platform/foundation/ns_file_manager.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UITableViewCell.h"
#include "tests/canvas/sketch_view_fixture.h"
#include "tests/documents/screens/share_fixture.h"

namespace {

using namespace share_fixture;

// The value is the highest resident size the process has reached so far, in kilobytes on Linux. It
// never falls, so a difference of two readings shows only growth beyond the earlier peak.
long peakRssKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Sets the modification time `minutes` before now.
void age(const fs::path& path, int minutes) {
  // Rows are listed by modification time, so tests set the ages explicitly. Files written in quick
  // succession could otherwise end up with times too close to sort reliably.
  fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::minutes(minutes));
}

// Writes a zip with forge_zip.py's member specifications.
void forgeZip(const fs::path& zip, const std::string& members) {
  std::string out;
  // Only the zip path is quoted. The members stand bare so that the shell splits them at the
  // spaces into one argument each, which means that a specification must not contain a space
  // itself.
  const int rc = inkmoor_test::runCommand(
      "/usr/bin/python3 " + (inkmoor_test::sourceDir() / "tests/documents/external/forge_zip.py").string() + " '" +
          zip.string() + "' " + members,
      &out);
  ASSERT_EQ(rc, 0) << out;
}

// Builds the Documents folder described at the top and drives one screen over it. The screen works
// on its own operation queue, so tests call settle() before they look at results.
class ITunesSharingTest : public ShareScreenTest {
 protected:
  void SetUp() override {
    ShareScreenTest::SetUp();
    const fs::path docs = documents();
    fs::create_directories(docs / "Empty");
    fs::create_directories(docs / "Three");
    // The capital extension of the third name checks that documents are recognised without regard
    // to case. It counts towards the three sketches, and notes.txt does not.
    for (const char* name : {"a.inkmoor", "b.inkmoor", "c.INKMOOR"}) writeDocument((docs / "Three" / name).string());
    std::ofstream(docs / "Three" / "notes.txt") << "not a sketch";
    doc_ = (home_ / "doc.inkmoor").string();
    writeDocument(doc_);
    forgeZip(docs / "One.zip",
             "doc.inkmoor:8:file=" + doc_ + " __MACOSX/._doc.inkmoor:8:file=" + doc_ + " notes.txt:8:plain");
    writeDocument((docs / "loose.inkmoor").string());
    std::ofstream(docs / "readme.txt") << "hello";
    // The ages are set last, since adding an entry to a folder renews the folder's own
    // modification time.
    age(docs / "Three", 4);
    age(docs / "One.zip", 3);
    age(docs / "loose.inkmoor", 2);
    age(docs / "Empty", 1);
  }
  void TearDown() override {
    // Operations still in the queue may use the screen, so they are finished before it is released
    // and before the base class takes down its surroundings.
    if (screen_) screen_->queue()->waitUntilAllOperationsAreFinished();
    screen_.reset();
    ShareScreenTest::TearDown();
  }
  IoITunesSharing& present(bool exporting) {
    screen_ = std::make_shared<IoITunesSharing>();
    screen_->setExporting(exporting);
    root_->presentViewController(screen_, false);
    im_run_loop_drain();
    return *screen_;
  }
  // Lets the screen's queue and the main queue settle.
  void settle() {
    // One pass is not enough: an operation can post work to the main queue, and that work can add
    // further operations. Three rounds let such a chain run out.
    for (int i = 0; i < 3; ++i) {
      screen_->queue()->waitUntilAllOperationsAreFinished();
      im_run_loop_drain();
    }
  }
  void select(const std::string& name) {
    const auto& rows = screen_->documents();
    // The name has to be listed. For an unknown one, find() returns the end and the row would lie
    // one past the last.
    const long row = long(std::find(rows.begin(), rows.end(), name) - rows.begin());
    screen_->didSelectRowAtIndexPath(*screen_->table(), {0, row});
  }
  static std::shared_ptr<UIAlertView> shownAlert() {
    auto alerts = UIAlertView::visibleAlertViews();
    return alerts.empty() ? nullptr : alerts.back();
  }

  // A valid document kept outside the Documents folder. It is the source for zip members and does
  // not appear as a row.
  std::string doc_;
  std::shared_ptr<IoITunesSharing> screen_;
};

TEST_F(ITunesSharingTest, ListsFoldersArchivesAndDocumentsNewestFirst) {
  IoITunesSharing& screen = present(false);
  // Loose, zip and folder are 2, 3 and 4 minutes old. Empty is the newest at 1 minute but holds no
  // document, so it gets no row, and neither does readme.txt.
  ASSERT_EQ(screen.documents(), (std::vector<std::string>{"loose.inkmoor", "One.zip", "Three"}));
  // Folders are counted while the list is built. A zip has to be opened for its count, so it is
  // absent here and its cell shows "..." until the queue delivers the number.
  EXPECT_EQ(screen.sketchCountForDirectory(), (std::map<std::string, unsigned>{{"Three", 3}}));
  UITableView& table = *screen.table();
  EXPECT_EQ(table.numberOfRowsInSection(0), 3);
  EXPECT_EQ(table.rowHeight(), IoITunesSharing::kRowHeight);
  auto document = screen.cellForRowAtIndexPath(table, {0, 0});
  auto archive = screen.cellForRowAtIndexPath(table, {0, 1});
  auto folder = screen.cellForRowAtIndexPath(table, {0, 2});
  EXPECT_EQ(document->reuseIdentifier(), "iTunesCell");
  EXPECT_EQ(folder->textLabel()->text(), "Three");
  EXPECT_EQ(folder->detailTextLabel()->text(), "3 sketches");
  EXPECT_EQ(archive->detailTextLabel()->text(), "...");
  const NSAny modified = NSFileManager::defaultManager()->attributesOfItemAtPath(documents() + "/loose.inkmoor")
                             .objectForKey(NSFileModificationDate);
  EXPECT_EQ(document->detailTextLabel()->text(), IoITunesSharing::dateText(modified));
  // The thumbnail is loaded on the queue too. The cell is returned without an image and receives
  // it once the queue has settled.
  EXPECT_FALSE(document->imageView()->image());
  settle();
  EXPECT_EQ(archive->detailTextLabel()->text(), "1 sketches");
  ASSERT_TRUE(document->imageView()->image()) << "the stored thumbnail";
  EXPECT_EQ(document->imageView()->image()->size().width, 64);
  // A late count for a cell that moved to another row is dropped.
  auto moved = screen.cellForRowAtIndexPath(table, {0, 1});
  // The tag ties a cell to its row. Changing it before the queue has delivered imitates a cell
  // reused for row 0, so the count for row 1 no longer fits and the text stays as it was.
  moved->setTag(0);
  settle();
  EXPECT_EQ(moved->detailTextLabel()->text(), "...");
}

TEST_F(ITunesSharingTest, ChoosingADocumentImportsItAtOnce) {
  present(false);
  select("loose.inkmoor");
  // No question and no tap lie between the choice and the import, unlike with a folder or a zip.
  settle();
  EXPECT_EQ(sketchCount(), 1u);
  EXPECT_EQ(root_->presentedViewController(), nullptr);
}

TEST_F(ITunesSharingTest, FolderBatchReportsOnlyFailures) {
  writeDocument(documents() + "/Mixed/one.inkmoor");
  writeDocument(documents() + "/Mixed/two.inkmoor");
  // Without settings the file cannot be imported, but it still has the right extension. It is
  // therefore counted in the question and fails only later.
  writeDocument(documents() + "/Mixed/broken.inkmoor", /*settings=*/false);
  const struct {
    const char* folder;
    size_t slots;
    const char* alert;
  } cases[] = {
      {"Three", 3, ""},
      {"Mixed", 2, "Import completed: 2 sketches imported successfully. 1 other sketches failed to import."},
  };
  // Sketches from the first case stay in the library, so each case is measured against the count
  // before it: 3 new ones, then 2 more for a total of 5.
  size_t before = 0;
  for (const auto& c : cases) {
    IoITunesSharing& screen = present(false);
    select(c.folder);
    auto alert = shownAlert();
    ASSERT_TRUE(alert) << c.folder;
    EXPECT_EQ(alert->title(), "Copy from iTunes");
    // The number in the question comes from the listing and is 3 for Mixed too, although only two
    // of its documents can be imported.
    EXPECT_EQ(alert->message(), "This will copy all " + std::to_string(screen.sketchCountForDirectory().at(c.folder)) +
                                    " sketches from iTunes and may take some time, are you sure you want to proceed?");
    ASSERT_TRUE(alert->tapButtonWithTitle("Yes"));
    settle();
    EXPECT_EQ(sketchCount() - before, c.slots) << c.folder;
    before = sketchCount();
    // An empty text stands for no alert at all. A batch without failures closes without a report.
    EXPECT_EQ(topAlert(), c.alert) << c.folder;
    // The label counts documents tried, not imported, so it reaches 3 of 3 even when one of them
    // fails.
    EXPECT_EQ(screen.progressLabel()->text(), "Importing sketch 3 of 3...");
    EXPECT_EQ(screen.progressContainerView()->superview(), screen.view());
    EXPECT_EQ(screen.table()->superview(), nullptr) << "the panel took the table's place";
    EXPECT_EQ(UIApplication::sharedApplication()->backgroundTaskCount(), 0u);
    // The report is a UIAlertController, while the question was a UIAlertView. It has to be
    // answered before the screen can be gone, and the cast gives null when there is no report to
    // answer.
    if (auto shown = std::dynamic_pointer_cast<UIAlertController>(IMAlertController::topMostController()))
      shown->tapActionWithTitle("OK");
    im_run_loop_drain();
    EXPECT_EQ(root_->presentedViewController(), nullptr);
  }
}

TEST_F(ITunesSharingTest, NoLeavesTheScreenAndCancelStopsBeforeTheNextDocument) {
  IoITunesSharing& screen = present(false);
  select("One.zip");
  auto alert = shownAlert();
  ASSERT_TRUE(alert);
  // The question for a zip names the file instead of a number of sketches, unlike the one for a
  // folder.
  EXPECT_EQ(alert->message(),
            "This will extract and copy all sketches from One.zip and may take some time, are you sure you want to "
            "proceed?");
  ASSERT_TRUE(alert->tapButtonWithTitle("No"));
  settle();
  // "No" only takes back the choice: the screen stays open and the table is still in its place, so
  // another row can be chosen.
  EXPECT_EQ(root_->presentedViewController(), screen_);
  EXPECT_EQ(screen.table()->superview(), screen.view());
  EXPECT_EQ(sketchCount(), 0u);
  // The first screen is still presented, so it is finished, released and dismissed by hand before
  // the loop presents new ones on the same root.
  screen_->queue()->waitUntilAllOperationsAreFinished();
  screen_.reset();
  root_->dismissViewControllerAnimated(false, nullptr);
  im_run_loop_drain();
  // The background time running out, or the cancel button, while the batch
  // waits for its turn: nothing is imported, the task ends, the screen goes.
  for (int expire = 0; expire < 2; ++expire) {
    IoITunesSharing& s = present(false);
    // Holding the queue keeps the confirmed batch waiting, so the cancel is certain to arrive
    // before the first document.
    s.queue()->setSuspended(true);
    select("Three");
    ASSERT_TRUE(shownAlert()->tapButtonWithTitle("Yes"));
    // The background task begins with the "Yes" and not with the first document, so the waiting
    // time is covered as well.
    EXPECT_EQ(UIApplication::sharedApplication()->backgroundTaskCount(), 1u);
    if (expire) UIApplication::sharedApplication()->expireBackgroundTasks();
    else s.cancelTapped();
    // The queue has to run again even though the batch is cancelled. The batch ends its background
    // task and closes the screen from there, and settle() waits for the queue to empty.
    s.queue()->setSuspended(false);
    settle();
    EXPECT_EQ(sketchCount(), 0u) << expire;
    EXPECT_EQ(UIApplication::sharedApplication()->backgroundTaskCount(), 0u) << expire;
    EXPECT_EQ(root_->presentedViewController(), nullptr) << expire;
    EXPECT_EQ(topAlert(), "") << expire;
  }
}

TEST_F(ITunesSharingTest, ArchiveBatchImportsTheDocumentOnly) {
  IoITunesSharing& screen = present(false);
  select("One.zip");
  ASSERT_TRUE(shownAlert()->tapButtonWithTitle("Yes"));
  settle();
  EXPECT_EQ(sketchCount(), 1u);
  EXPECT_EQ(topAlert(), "");
  // Only one of the zip's three members counts as a sketch. The copy under __MACOSX has the right
  // extension but is passed over, and so is the text file.
  EXPECT_EQ(screen.progressLabel()->text(), "Extracting sketch 1 of 1...");
  EXPECT_TRUE(fs::is_empty(NSTemporaryDirectory())) << "temporary files are removed";
}

TEST_F(ITunesSharingTest, HostileArchivesWriteNothingOutsideTheTemporaryFolder) {
  // One good member comes first, followed by two whose names point outside the target folder, one
  // relative and one absolute, and two made to unpack to a large size.
  forgeZip(fs::path(documents()) / "Evil.zip",
           "good.inkmoor:8:file=" + doc_ + " ../../x.inkmoor:8:file=" + doc_ + " /x.inkmoor:0:file=" + doc_ +
               " big.inkmoor:8:huge bomb.inkmoor:8:bomb");
  const fs::path above = home_.path().parent_path() / "x.inkmoor";  // where "../../x.inkmoor" would land
  // The targets must be absent beforehand, or finding them absent afterwards would prove nothing.
  ASSERT_FALSE(fs::exists("/x.inkmoor"));
  ASSERT_FALSE(fs::exists(above));
  IoITunesSharing& screen = present(false);
  select("Evil.zip");
  ASSERT_TRUE(shownAlert()->tapButtonWithTitle("Yes"));
  // The reading is taken after the tap but before the queue is given time to finish, so that the
  // peak is compared across the extraction.
  const long before = peakRssKb();
  settle();
  // The limit is in kilobytes, so 32 * 1024 allows 32 MB of growth. Members have to be unpacked in
  // pieces and given up when they grow too large.
  EXPECT_LT(peakRssKb() - before, 32 * 1024) << "a member was held whole";
  // A refused member does not end the batch. All five are tried, which gives one import and four
  // failures in the report.
  EXPECT_EQ(screen.progressLabel()->text(), "Extracting sketch 5 of 5...");
  EXPECT_EQ(sketchCount(), 1u);
  EXPECT_EQ(topAlert(), "Import completed: 1 sketches imported successfully. 4 other sketches failed to import.");
  EXPECT_FALSE(fs::exists("/x.inkmoor"));
  EXPECT_FALSE(fs::exists(above));
  // The two fixed places cover only where the names point. The search through the whole home
  // folder also catches a member written elsewhere under its bare file name.
  for (const auto& e : fs::recursive_directory_iterator(home_.path()))
    if (e.path().filename() == "x.inkmoor") ADD_FAILURE() << e.path();
  EXPECT_TRUE(fs::is_empty(NSTemporaryDirectory())) << "temporary files are removed";
}

TEST_F(ITunesSharingTest, DeletingARowRemovesItsEntryWithItsContents) {
  IoITunesSharing& screen = present(false);
  // Row 2 is the folder Three, the oldest entry. It is not empty, so the deletion has to take its
  // contents along.
  screen.commitEditingStyle(*screen.table(), UITableViewCellEditingStyleDelete, {0, 2});
  EXPECT_FALSE(fs::exists(documents() + "/Three"));
  EXPECT_EQ(screen.documents(), (std::vector<std::string>{"loose.inkmoor", "One.zip"}));
  // The table and the list of names have to shrink together, as later taps and deletions use the
  // row as an index into that list.
  EXPECT_EQ(screen.table()->numberOfRowsInSection(0), 2);
  screen.commitEditingStyle(*screen.table(), UITableViewCellEditingStyleDelete, {0, 0});
  EXPECT_FALSE(fs::exists(documents() + "/loose.inkmoor"));
  EXPECT_TRUE(fs::exists(documents() + "/One.zip"));
}

TEST(ITunesExportName, TypedNamesBecomeDocumentFileNames) {
  // Separators and the other special characters are dropped, not replaced, and a known ending
  // gives way to the document's own. "../up" loses its slash and becomes "..up", a plain name that
  // cannot leave the folder.
  const std::pair<const char*, const char*> cases[] = {
      {"a/b?c", "abc.inkmoor"},     {"", "Untitled.inkmoor"},    {"pic.png", "pic.inkmoor"},
      {"x\\y%z*|\"<>", "xyz.inkmoor"}, {"Sea.INKMOOR", "Sea.inkmoor"}, {"../up", "..up.inkmoor"},
  };
  for (const auto& [typed, file] : cases) EXPECT_EQ(IoITunesSharing::exportFileName(typed), file) << typed;
}

// Export mode writes the open canvas.
class ITunesExportTest : public SketchViewTest {
 protected:
  void SetUp() override {
    SketchViewTest::SetUp();
    IMSketchFileExport::connectCanvas();
    UIApplication::setSharedApplication(std::make_shared<UIApplication>());
    UIView::setAnimationsCompleteImmediately(true);
    window_ = UIWindow::make(CGRectMake(0, 0, 1024, 768));
    root_ = UIViewController::make();
    window_->setRootViewController(root_);
    window_->makeKeyAndVisible();
    canvas_ = SketchView::create();
    // The export writes straight into this folder, so it has to exist before the first one.
    fs::create_directories(Util::getPublicDocsDir());
  }
  void TearDown() override {
    // Questions left open by a test are closed without animation first, while the window and the
    // application they belong to still exist.
    for (auto& alert : UIAlertView::visibleAlertViews()) alert->dismissWithClickedButtonIndex(0, false);
    window_->setRootViewController(nullptr);
    im_run_loop_drain();
    UIView::setAnimationsCompleteImmediately(false);
    UIApplication::setSharedApplication(nullptr);
    // The factory is shared by the whole process, so it is cleared here and does not reach the
    // tests that follow.
    SketchDocumentWriter::singleFileFactory() = nullptr;
    SketchViewTest::TearDown();
  }
  // Returns the screen as well, because an export that stops at a question is continued on the
  // same screen by the caller.
  std::shared_ptr<IoITunesSharing> exportAs(const std::string& typed) {
    auto screen = std::make_shared<IoITunesSharing>();
    screen->setExporting(true);
    screen->setSketchView(canvas_);
    root_->presentViewController(screen, false);
    im_run_loop_drain();
    screen->textField()->setText(typed);
    screen->exportTapped();
    settle();
    return screen;
  }
  // The export needs the main queue while it runs: turn the run loop until
  // the screen has closed (or asks a question).
  void settle() {
    // Waiting for the operation queue, as the import tests do, would block the main thread that
    // the export depends on. An open question also ends the wait, since nothing moves on until it
    // is answered.
    EXPECT_TRUE(im_run_loop_run_until(
        [this] { return !root_->presentedViewController() || !UIAlertView::visibleAlertViews().empty(); }, 60));
    im_run_loop_drain();
  }
  static std::string inDocuments(const std::string& name) { return Util::getPublicDocsDir() + "/" + name; }

  std::shared_ptr<UIWindow> window_;
  std::shared_ptr<UIViewController> root_;
};

TEST_F(ITunesExportTest, WritesADocumentTheReaderOpensAndAsksBeforeReplacing) {
  for (const auto& [typed, file] : {std::pair<std::string, std::string>{"a/b?c", "abc.inkmoor"}, {"", "Untitled.inkmoor"}}) {
    exportAs(typed);
    auto reader = IMSketchFileReader::load(inDocuments(file));
    ASSERT_TRUE(reader) << file;
    EXPECT_TRUE(reader->readSettings().isDictionary()) << file;
    EXPECT_EQ(root_->presentedViewController(), nullptr) << "the screen closes";
  }
  // The exported document is overwritten with plain text, which makes the two outcomes easy to
  // tell apart: the text survives a cancel, and only a real replacement can be opened by the
  // reader again.
  std::ofstream(inDocuments("abc.inkmoor"), std::ios::trunc) << "earlier";
  auto screen = exportAs("abc");
  auto alerts = UIAlertView::visibleAlertViews();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0]->title(), "Replace?");
  EXPECT_EQ(alerts[0]->message(), "Are you sure you want to replace this file?");
  ASSERT_TRUE(alerts[0]->tapButtonWithTitle("Cancel"));
  im_run_loop_drain();
  // Cancelling keeps the screen and the typed name, so the second tap below asks the same question
  // again without typing anything.
  EXPECT_EQ(root_->presentedViewController(), screen);
  std::ifstream in(inDocuments("abc.inkmoor"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "earlier");
  screen->exportTapped();
  ASSERT_TRUE(UIAlertView::visibleAlertViews().at(0)->tapButtonWithTitle("Replace"));
  settle();
  EXPECT_EQ(root_->presentedViewController(), nullptr);
  EXPECT_TRUE(IMSketchFileReader::load(inDocuments("abc.inkmoor")));
}

}  // namespace
