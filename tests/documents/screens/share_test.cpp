// Sharing a drawing: the sheet's two activities in order, the format
// table, the completion block run once, the "iTunes" copy under the export
// name (and its failures, reported as failures), the "iCloud" export of a
// file or of data written for it, the preset item, and the two e-mail
// type choosers with their stored choice.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>

#include "documents/screens/EmailOptions.h"
#include "documents/screens/EmailOptions2.h"
#include "documents/screens/IMShareController.h"
#include "documents/screens/IMSharePresetItemProvider.h"
#include "documents/screens/ITunesActivity.h"
#include "documents/screens/SketchProvider.h"
#include "documents/screens/iCloudDriveActivity.h"
#include "platform/foundation/ns_data_file.h"
#include "platform/foundation/ns_url.h"
#include "platform/uikit/UIActivityViewController.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIPopoverPresentationController.h"
#include "platform/uikit/UISegmentedControl.h"
#include "platform/uikit/UISwitch.h"
#include "platform/uikit/UILabel.h"
#include "tests/documents/screens/share_fixture.h"

namespace {

using namespace share_fixture;

// Sends files, images and raw data through the share sheet's activities, and choices through the
// e-mail forms, then checks what arrives: files on disk, paths handed to an exporter, alerts,
// delegate calls and stored defaults. ShareTest prepares a source file, and its perform() runs one
// activity in a sheet and returns what had been reported by then. The active save slot supplies
// the export name, so tests that expect a certain name call activate() first. The exporter and the
// slots are shared statics that must be reset between tests.
std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX<extension>", upper-case hexadecimal.
bool isUuidNamed(const std::string& name, const std::string& extension) {
  // For ".jpg" the name must have 40 characters. The length is compared first, so substr(36) is
  // not reached with a name too short for it, which would throw.
  if (name.size() != 36 + extension.size() || name.substr(36) != extension) return false;
  for (size_t i = 0; i < 36; ++i) {
    // Groups of 8, 4, 4, 4 and 12 digits put the hyphens at 8, 13, 18 and 23. The comparison below
    // rejects both a missing hyphen and a stray one.
    const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphen != (name[i] == '-')) return false;
    // isxdigit also accepts a to f, hence the separate lower-case test after it. The casts matter
    // because a negative char is undefined input for these functions.
    if (!hyphen && !std::isxdigit(static_cast<unsigned char>(name[i]))) return false;
    if (std::islower(static_cast<unsigned char>(name[i]))) return false;
  }
  return true;
}

// A provider whose item is whatever the test gives (data, an image).
class ItemProvider : public SketchProvider {
 public:
  explicit ItemProvider(NSAny item) : SketchProvider(""), item_(std::move(item)) {}
  NSAny item() override { return item_; }

 private:
  NSAny item_;
};

// Adds to the container fixture a small source file and the steps the activity tests repeat.
class ShareTest : public ShareScreenTest {
 protected:
  void SetUp() override {
    ShareScreenTest::SetUp();
    // Kept outside the documents folder, whose entries one test counts. The content merely starts
    // like a PNG, which is enough because file items are compared byte for byte and not decoded.
    source_ = (home_ / "export.png").string();
    std::ofstream(source_, std::ios::binary) << "\x89PNG fake bytes";
  }
  void TearDown() override {
    // The exporter is static and a test's lambda captures that test's locals by reference, so it
    // has to be dropped before the next test runs.
    iCloudDriveActivity::setExporter(nullptr);
    ShareScreenTest::TearDown();
  }
  // Makes the slot titled `title` the active one.
  static void activate(const std::string& title) {
    // The slot's title becomes the file name of later exports: "Beach Day" gives "Beach-Day.png"
    // for the png formats.
    auto slots = SketchSaveSlots::sharedSlots();
    auto slot = slots->newSlot();
    slot->setTitle(title);
    slots->saveChanges();
    slots->setActiveSlotId(NSAny(slot->uuid()));
  }
  // Performs the activity in a sheet of its own; what the sheet reported.
  struct Outcome {
    int reports = 0;
    bool completed = false;
  };
  // Returns a copy of the outcome as it stands after one drain of the run loop. Zero reports
  // therefore means that the activity is still pending, as an iCloud export is until its picker
  // completes.
  Outcome perform(const std::shared_ptr<UIActivity>& activity, const std::shared_ptr<SketchProvider>& provider) {
    // Shared with the handler because a report can arrive after this function has returned; a
    // local captured by reference would be gone by then.
    auto outcome = std::make_shared<Outcome>();
    auto sheet = UIActivityViewController::make({UIActivityItem(provider)}, {activity});
    sheet->setCompletionWithItemsHandler(
        [outcome](const std::string&, bool completed, const std::vector<NSAny>&, const NSErrorPtr&) {
          ++outcome->reports;
          outcome->completed = completed;
        });
    root_->presentViewController(sheet, false);
    EXPECT_TRUE(sheet->performActivity(activity->activityType()));
    im_run_loop_drain();
    return *outcome;
  }
  // The provider set here belongs to the activity. The sheet gets its own through perform(), and
  // the two may be separate objects over the same file.
  template <class Activity>
  std::shared_ptr<Activity> activity(const std::string& format, const std::shared_ptr<SketchProvider>& provider) {
    auto a = std::make_shared<Activity>();
    a->setFormat(format);
    a->setProvider(provider);
    return a;
  }
  std::shared_ptr<SketchProvider> provider(const std::string& format) {
    auto p = std::make_shared<SketchProvider>(source_);
    p->setFormat(format);
    return p;
  }
  static void dismissAlert() {
    // The cast gives null when the top controller is not an alert, and then this does no more than
    // drain the run loop.
    auto alert = std::dynamic_pointer_cast<UIAlertController>(IMAlertController::topMostController());
    if (alert) alert->tapActionWithTitle("OK");
    im_run_loop_drain();
  }

  // Written afresh for each test, so a test may delete or replace the file.
  std::string source_;
};

// "pnga" shares both type and extension with "png". Formats without a known type, here gif and
// tiff, get an empty type but keep their own name as extension.
TEST_F(ShareTest, FormatTableGivesTypeAndExtension) {
  const struct {
    const char* format;
    const char* type;
    const char* extension;
  } cases[] = {
      {"jpg", "public.jpeg", "jpg"}, {"png", "public.png", "png"},       {"pnga", "public.png", "png"},
      {"psd", "com.adobe.photoshop-image", "psd"},                       {"inkmoor", "com.inkmoor.sketch", "inkmoor"},
      {"gif", "", "gif"},            {"tiff", "", "tiff"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SketchProvider::typeIdentifierForFormat(c.format), c.type) << c.format;
    EXPECT_EQ(SketchProvider::extensionForFormat(c.format), c.extension) << c.format;
  }
}

TEST_F(ShareTest, SheetOffersICloudThenITunesAndRunsCompletedOnce) {
  auto share = std::make_shared<IMShareController>();
  share->setFormat("pnga");
  share->setDataPath(source_);
  int runs = 0;
  share->setCompleted([&runs] { ++runs; });
  auto button = UIBarButtonItem::itemWithTitle("Share", UIBarButtonItemStylePlain, nullptr);
  share->presentFromViewController(root_, button);
  auto sheet = share->activityController();
  ASSERT_TRUE(sheet);
  EXPECT_EQ(root_->presentedViewController(), sheet);
  EXPECT_EQ(sheet->modalPresentationStyle(), UIModalPresentationPopover);
  EXPECT_EQ(sheet->popoverPresentationController()->barButtonItem(), button);
  ASSERT_EQ(sheet->applicationActivities().size(), 2u);
  EXPECT_EQ(sheet->applicationActivities()[0]->activityTitle(), "iCloud");
  EXPECT_EQ(sheet->applicationActivities()[1]->activityTitle(), "iTunes");
  const auto types = sheet->availableActivityTypes();
  ASSERT_GE(types.size(), 2u);
  // Counted from the end, because the built-in activities come first and their number is not fixed
  // here.
  EXPECT_EQ(types[types.size() - 2], iCloudDriveActivity::kType);
  EXPECT_EQ(types.back(), ITunesActivity::kType);
  EXPECT_EQ(sheet->dataTypeIdentifierForActivityType(UIActivityTypeMail), "public.png");
  auto url = sheet->placeholderItems().at(0).objectAs<NSURL>();
  ASSERT_TRUE(url);
  EXPECT_EQ(url->path(), source_);

  sheet->cancel();
  im_run_loop_drain();
  EXPECT_EQ(runs, 1);
  // The block is released once it has run, so it must be set again before the next presentation.
  EXPECT_FALSE(share->completed());
  // Shared through a built-in activity the second time: once again.
  share->setCompleted([&runs] { ++runs; });
  share->presentFromViewController(root_, button);
  EXPECT_TRUE(share->activityController()->performActivity(UIActivityTypeMail));
  im_run_loop_drain();
  // The activity and this cancel could each end the sheet. Together they may add one run, taking
  // the count from 1 to 2.
  share->activityController()->cancel();
  im_run_loop_drain();
  EXPECT_EQ(runs, 2);
}

TEST_F(ShareTest, ITunesCopiesPngaAsPngThenNamesTheDevice) {
  activate("Beach Day");
  const Outcome outcome = perform(activity<ITunesActivity>("pnga", provider("pnga")), provider("pnga"));
  EXPECT_EQ(outcome.reports, 1);
  EXPECT_TRUE(outcome.completed);
  // The space in the title turns into a hyphen and "pnga" into ".png", while the bytes stay those
  // of the source.
  EXPECT_EQ(readAll(fs::path(documents()) / "Beach-Day.png"), readAll(source_));
  EXPECT_EQ(topAlert(), "Sent to iTunes!: Connect your " + UIDevice::currentDevice()->model() +
                            " to your computer, select it in iTunes then select the Apps tab to see your files.");
  // A controller presents one other controller at a time, so the alert has to go before the next
  // sheet comes up.
  dismissAlert();
  // No active slot: a new UUID names the file.
  SketchSaveSlots::sharedSlots()->setActiveSlotId(NSAny());
  ASSERT_TRUE(perform(activity<ITunesActivity>("jpg", provider("jpg")), provider("jpg")).completed);
  dismissAlert();
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(documents())) names.push_back(e.path().filename().string());
  ASSERT_EQ(names.size(), 2u);
  // Directory iteration has no defined order; the swap puts the UUID-named file first.
  if (names[0] == "Beach-Day.png") std::swap(names[0], names[1]);
  EXPECT_EQ(names[1], "Beach-Day.png");
  EXPECT_TRUE(isUuidNamed(names[0], ".jpg")) << names[0];
}

TEST_F(ShareTest, ITunesReportsFailureWhenTheFileCannotBeReadOrWritten) {
  activate("Beach Day");
  const std::string kept = (fs::path(documents()) / "Beach-Day.png").string();
  std::ofstream(kept) << "earlier file";
  // The shared file is missing: the earlier copy stays.
  fs::remove(source_);
  // The copy has to notice the missing source before it touches the destination, or the earlier
  // file would be lost.
  Outcome outcome = perform(activity<ITunesActivity>("png", provider("png")), provider("png"));
  EXPECT_EQ(outcome.reports, 1);
  EXPECT_FALSE(outcome.completed);
  EXPECT_EQ(readAll(kept), "earlier file");
  // rfind with position 0 tests for a prefix; the reason after the colon is left open.
  EXPECT_EQ(topAlert().rfind("Sending failed: ", 0), 0u) << topAlert();
  dismissAlert();
  // The Documents folder cannot take files.
  std::ofstream(source_) << "drawing";
  // With a plain file in the folder's place no path below it can be created, whatever rights the
  // user running the test has.
  fs::remove_all(documents());
  std::ofstream(documents()) << "not a folder";
  outcome = perform(activity<ITunesActivity>("png", provider("png")), provider("png"));
  EXPECT_FALSE(outcome.completed);
  EXPECT_EQ(topAlert().rfind("Sending failed: ", 0), 0u) << topAlert();
  EXPECT_EQ(readAll(documents()), "not a folder");
}

TEST_F(ShareTest, ICloudExportsTheFileOrTheItemWrittenForIt) {
  std::vector<std::string> exported;
  // Holds the picker's completion, so the test decides when the export ends.
  std::function<void()> done;
  iCloudDriveActivity::setExporter([&](const std::string& path, std::function<void()> completion) {
    exported.push_back(path);
    done = std::move(completion);
  });
  activate("Sea");
  // A file item goes as it is; the activity finishes when the picker does.
  auto outcome = std::make_shared<Outcome>();
  // Repeats the steps of perform() by hand, because this outcome is read again after done(), and
  // perform() returns a copy that would not change.
  auto icloud = activity<iCloudDriveActivity>("png", provider("png"));
  auto sheet = UIActivityViewController::make({UIActivityItem(provider("png"))}, {icloud});
  sheet->setCompletionWithItemsHandler([outcome](const std::string&, bool completed, const std::vector<NSAny>&,
                                                 const NSErrorPtr&) {
    ++outcome->reports;
    outcome->completed = completed;
  });
  root_->presentViewController(sheet, false);
  ASSERT_TRUE(sheet->performActivity(iCloudDriveActivity::kType));
  im_run_loop_drain();
  ASSERT_EQ(exported, std::vector<std::string>{source_});
  // Handing the path to the exporter does not finish the activity; the report waits for done().
  EXPECT_EQ(outcome->reports, 0);
  done();
  im_run_loop_drain();
  EXPECT_EQ(outcome->reports, 1);
  EXPECT_TRUE(outcome->completed);

  // An image item is encoded by the extension and written to the temporary folder.
  CGContextRef c = bitmap_context_create(8, 8);
  auto image = UIImage::imageWithCGImage(CGBitmapContextCreateImage(c), 1);
  const struct {
    const char* format;
    const char* magic;
  } encodings[] = {{"jpg", "\xff\xd8\xff"}, {"pnga", "\x89PNG"}};
  // The leading bytes show that the encoder follows the format: "jpg" gives Sea.jpg starting with
  // FF D8 FF, "pnga" gives Sea.png starting with the PNG signature.
  for (const auto& e : encodings) {
    exported.clear();
    auto item = std::make_shared<ItemProvider>(NSAny::object(image));
    // No report yet, as the export stays open until done() at the end of this pass.
    ASSERT_TRUE(perform(activity<iCloudDriveActivity>(e.format, item), item).reports == 0);
    ASSERT_EQ(exported.size(), 1u) << e.format;
    EXPECT_EQ(fs::path(exported[0]).filename(), "Sea." + SketchProvider::extensionForFormat(e.format));
    // NSTemporaryDirectory() ends in a slash, so parent_path() strips just that slash and leaves
    // the folder itself.
    EXPECT_EQ(fs::path(exported[0]).parent_path(), fs::path(NSTemporaryDirectory()).parent_path());
    EXPECT_EQ(readAll(exported[0]).rfind(e.magic, 0), 0u) << e.format;
    done();
  }
  // Data that cannot be written fails at once, and nothing is exported.
  exported.clear();
  // A file takes the place of the temporary folder, so the data item cannot be written and the
  // activity must fail before it reaches the exporter.
  fs::remove_all(NSTemporaryDirectory());
  std::ofstream(fs::path(NSTemporaryDirectory()).parent_path()) << "not a folder";
  auto data = std::make_shared<ItemProvider>(NSAny::data(NSBytes{1, 2, 3}));
  Outcome failed = perform(activity<iCloudDriveActivity>("psd", data), data);
  EXPECT_EQ(failed.reports, 1);
  EXPECT_FALSE(failed.completed);
  EXPECT_TRUE(exported.empty());
  // So does an activity with no picker to export through.
  iCloudDriveActivity::setExporter(nullptr);
  EXPECT_FALSE(perform(activity<iCloudDriveActivity>("png", provider("png")), provider("png")).completed);
}

TEST_F(ShareTest, PresetItemIsAFileNamedAfterThePreset) {
  auto thumbnail = UIImage::imageWithCGImage(CGBitmapContextCreateImage(bitmap_context_create(4, 4)), 1);
  IMSharePresetItemProvider first(NSAny::data(NSBytes{'o', 'l', 'd', '!'}), "Soft Pencil #2", thumbnail);
  // Same name, so the same path as the first. The new data is one byte shorter than "old!", so a
  // write that did not truncate the file would leave the "!" behind.
  IMSharePresetItemProvider second(NSAny::data(NSBytes{'n', 'e', 'w'}), "Soft Pencil #2", thumbnail);
  // The space and the "#" before the 2 come out as one hyphen, not two.
  EXPECT_EQ(second.path(), NSTemporaryDirectory() + "Soft-Pencil-2.inkmoorpreset");
  EXPECT_TRUE(second.written());
  EXPECT_EQ(readAll(second.path()), "new");
  auto sheet = UIActivityViewController::make({UIActivityItem(std::make_shared<IMSharePresetItemProvider>(
      NSAny::data(NSBytes{'x'}), "Soft Pencil #2", thumbnail))});
  EXPECT_EQ(sheet->dataTypeIdentifierForActivityType(UIActivityTypeMail), "com.inkmoor.preset");
  EXPECT_EQ(sheet->subjectForActivityType(UIActivityTypeMail), "Soft Pencil #2");
  EXPECT_EQ(sheet->thumbnailForActivityType(UIActivityTypeMail, {64, 64}), thumbnail);
  auto url = sheet->itemsForActivityType(UIActivityTypeMail).at(0).objectAs<NSURL>();
  ASSERT_TRUE(url);
  EXPECT_EQ(url->path(), second.path());
}

class Recipient : public EmailOptionsDelegate {
 public:
  // Records the calls in order, so tests can check both the last choice and the whole sequence.
  void emailSendWithFormat(int format, bool transparency) override { sent.emplace_back(format, transparency); }
  std::vector<std::pair<int, bool>> sent;
};

TEST_F(ShareTest, EmailOptionsMapsSegmentsAndKeepsTheChoice) {
  auto defaults = NSUserDefaults::standardUserDefaults();
  defaults->setInteger(1, "eMailFileType");
  defaults->setBool(true, "eMailTransparency");
  auto recipient = std::make_shared<Recipient>();
  auto parent = UIViewController::make();
  {
    // The block ends the chooser's life before the defaults are read, so the checks after it see
    // what was stored and not what a live view holds.
    auto options = std::make_shared<EmailOptions>();
    options->setDelegate(recipient);
    parent->addChildViewController(options);
    options->view();
    options->viewWillAppear(false);
    EXPECT_TRUE(CGSizeEqualToSize(parent->preferredContentSize(), CGSizeMake(320, 248)));
    EXPECT_EQ(options->fileTypeSegment()->selectedSegmentIndex(), 1);
    EXPECT_TRUE(options->transparency()->isOn());
    const struct {
      long segment;
      int format;
      bool switchEnabled;
    } cases[] = {{0, 0, false}, {1, 1, true}, {2, 3, false}};
    for (const auto& c : cases) {
      // Setting the index from code does not send the control's change event, so typeChanged() is
      // called by hand.
      options->fileTypeSegment()->setSelectedSegmentIndex(c.segment);
      options->typeChanged();
      EXPECT_EQ(options->transparency()->isEnabled(), c.switchEnabled) << c.segment;
      EXPECT_EQ(options->transparencyLabel()->isEnabled(), c.switchEnabled) << c.segment;
      options->sendTapped();
      // Segment 2 sends format 3, so index and format are not interchangeable. The flag is the
      // switch's state even where the switch is disabled, hence true in all three cases.
      EXPECT_EQ(recipient->sent.back(), std::make_pair(c.format, true)) << c.segment;
    }
    // -1 is what a segmented control reports with nothing selected; it and indexes past the end
    // fall back to format 0.
    EXPECT_EQ(EmailOptions::formatForSegment(-1), 0);
    EXPECT_EQ(EmailOptions::formatForSegment(7), 0);
    // The loop left segment 2 selected. The value expected in the defaults is that index, 2, and
    // not the format 3 it stands for.
    options->transparency()->setOn(false);
    parent->childViewControllers().front()->removeFromParentViewController();
  }
  // Kept when the view goes away.
  EXPECT_EQ(defaults->integerForKey("eMailFileType"), 2);
  EXPECT_FALSE(defaults->boolForKey("eMailTransparency"));
}

// This chooser has no switch: the row fixes the transparency flag, true for row 2 and false for
// rows 0 and 4. The row number itself is sent as the format and stored.
TEST_F(ShareTest, EmailOptions2OpensOnTheStoredRowAndSendsIt) {
  auto defaults = NSUserDefaults::standardUserDefaults();
  defaults->setInteger(2, "eMailFileType");
  auto recipient = std::make_shared<Recipient>();
  auto parent = UIViewController::make();
  auto options = std::make_shared<EmailOptions2>();
  options->setDelegate(recipient);
  parent->addChildViewController(options);
  options->view();
  options->viewWillAppear(false);
  EXPECT_TRUE(CGSizeEqualToSize(parent->preferredContentSize(), CGSizeMake(320, 334)));
  EXPECT_EQ(options->view()->overrideUserInterfaceStyle(), UIUserInterfaceStyleLight);
  EXPECT_EQ(options->tableBackground()->layer()->shadowOpacity(), 0.5f);
  ASSERT_EQ(options->table()->numberOfRowsInSection(0), 5);
  auto cell = options->cellForRowAtIndexPath(*options->table(), {0, 4});
  EXPECT_EQ(cell->textLabel()->text(), ".inkmoor");
  EXPECT_EQ(cell->detailTextLabel()->text(), "Native Inkmoor file format");
  EXPECT_EQ(cell->reuseIdentifier(), "EmailCell");
  EXPECT_EQ(options->table()->indexPathForSelectedRow(), NSIndexPath({0, 2}));
  options->sendTapped();
  options->table()->selectRowAtIndexPath({0, 4}, false, UITableViewScrollPositionNone);
  options->sendTapped();
  EXPECT_EQ(defaults->integerForKey("eMailFileType"), 4);
  // With no row selected, sending falls back to row 0 and also stores it, replacing the 4 kept
  // just before.
  options->table()->deselectRowAtIndexPath({0, 4}, false);
  options->sendTapped();
  EXPECT_EQ(recipient->sent, (std::vector<std::pair<int, bool>>{{2, true}, {4, false}, {0, false}}));
  EXPECT_EQ(defaults->integerForKey("eMailFileType"), 0);
}

}  // namespace
