// The share sheet, document picker, print panel, photo library and
// pasteboard, each answered by the test.
#include <filesystem>
#include <fstream>

#include "platform/foundation/ns_data_file.h"
#include "platform/uikit/UIActivityViewController.h"
#include "platform/uikit/UIDocumentPickerViewController.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIPasteboard.h"
#include "platform/uikit/UIPhotoLibrary.h"
#include "platform/uikit/UIPopoverPresentationController.h"
#include "platform/uikit/UIPrintInteractionController.h"
#include "tests/support/test_support.h"
#include "tests/uikit/controller_fixture.h"
#include "tests/uikit/view_scene.h"

using namespace inkmoor_test;

namespace {

class FileProvider : public UIActivityItemProvider {
 public:
  FileProvider() : UIActivityItemProvider(NSAny("placeholder")) {}
  NSAny item() override {
    asked.push_back(activityType());
    return NSAny("/tmp/drawing-for-" + activityType());
  }
  std::string subjectForActivityType(UIActivityViewController&, const std::string&) override { return "My drawing"; }
  std::string dataTypeIdentifierForActivityType(UIActivityViewController&, const std::string&) override {
    return "public.png";
  }
  std::vector<std::string> asked;
};

class ExportActivity : public UIActivity {
 public:
  std::string activityType() const override { return "com.inkmoor.export"; }
  std::string activityTitle() const override { return "Export"; }
  bool canPerformWithActivityItems(const std::vector<NSAny>& items) override { return !items.empty(); }
  void prepareWithActivityItems(const std::vector<NSAny>& items) override { prepared = items; }
  void performActivity() override { ++performed; }
  std::vector<NSAny> prepared;
  int performed = 0;
};

class SharingTest : public ControllerTest {
 protected:
  void SetUp() override {
    ControllerTest::SetUp();
    root_ = LoggingController::make("Root", log_);
    window_->setRootViewController(root_);
  }
  std::shared_ptr<LoggingController> root_;
};

TEST_F(SharingTest, TheShareSheetResolvesItemsPerActivityAndReportsCompletion) {
  auto provider = std::make_shared<FileProvider>();
  auto custom = std::make_shared<ExportActivity>();
  auto sheet = UIActivityViewController::make({UIActivityItem(provider), UIActivityItem(NSAny("caption"))}, {custom});
  sheet->setExcludedActivityTypes({UIActivityTypePrint});
  struct Report {
    std::string type;
    bool completed;
  };
  std::vector<Report> reports;
  sheet->setCompletionWithItemsHandler(
      [&](const std::string& type, bool completed, const std::vector<NSAny>&, const NSErrorPtr&) {
        reports.push_back({type, completed});
      });
  auto item = UIBarButtonItem::itemWithTitle("Share", UIBarButtonItemStylePlain, nullptr);
  sheet->popoverPresentationController()->setSourceView(root_->view());
  sheet->popoverPresentationController()->setSourceRect(CGRectMake(350, 10, 30, 30));
  root_->presentViewController(sheet, false);
  auto types = sheet->availableActivityTypes();
  EXPECT_EQ(std::count(types.begin(), types.end(), UIActivityTypePrint), 0);
  EXPECT_EQ(types.back(), "com.inkmoor.export");
  EXPECT_EQ(sheet->subjectForActivityType(UIActivityTypeMail), "My drawing");
  EXPECT_EQ(sheet->dataTypeIdentifierForActivityType(UIActivityTypeMail), "public.png");
  EXPECT_FALSE(sheet->performActivity(UIActivityTypePrint));  // excluded
  // A custom activity: prepared with the resolved items, performs, then finishes.
  EXPECT_TRUE(sheet->performActivity("com.inkmoor.export"));
  ASSERT_EQ(custom->prepared.size(), 2u);
  EXPECT_EQ(custom->prepared[0].stringValue(), "/tmp/drawing-for-com.inkmoor.export");
  EXPECT_EQ(custom->performed, 1);
  EXPECT_TRUE(reports.empty());
  custom->activityDidFinish(true);
  custom->activityDidFinish(true);
  wait(1);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].type, "com.inkmoor.export");
  EXPECT_TRUE(reports[0].completed);
  EXPECT_EQ(root_->presentedViewController(), nullptr);
  EXPECT_FALSE(sheet->performActivity(UIActivityTypeMail));  // over

  // A sheet closed by a tap outside reports no activity.
  auto second = UIActivityViewController::make({UIActivityItem(NSAny("text"))});
  second->setCompletionWithItemsHandler(
      [&](const std::string& type, bool completed, const std::vector<NSAny>&, const NSErrorPtr&) {
        reports.push_back({type, completed});
      });
  second->popoverPresentationController()->setBarButtonItem(item);
  root_->presentViewController(second, false);
  tap({20, 380});
  wait(1);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[1].type, "");
  EXPECT_FALSE(reports[1].completed);
}

class PickerSpy : public UIDocumentPickerDelegate {
 public:
  void documentPickerDidPickDocumentsAtURLs(UIDocumentPickerViewController&,
                                            const std::vector<std::string>& p) override {
    picked = p;
  }
  void documentPickerWasCancelled(UIDocumentPickerViewController&) override { ++cancelled; }
  std::vector<std::string> picked;
  int cancelled = 0;
};

TEST_F(SharingTest, TheDocumentPickerExportsIntoTheFolderTheTestNames) {
  TempDir dir;
  std::string source = (dir / "drawing.png").string();
  std::ofstream(source) << "png bytes";
  std::filesystem::create_directory(dir / "iCloud");
  auto spy = std::make_shared<PickerSpy>();
  auto exporter = std::make_shared<UIDocumentPickerViewController>(UIDocumentPickerModeExportToService,
                                                                   std::vector<std::string>{source});
  exporter->setDelegate(spy);
  root_->presentViewController(exporter, false);
  EXPECT_FALSE(exporter->pickDocumentsAtPaths({source}));  // export mode picks no files
  EXPECT_TRUE(exporter->exportToFolder((dir / "iCloud").string()));
  wait(1);
  ASSERT_EQ(spy->picked.size(), 1u);
  EXPECT_EQ(spy->picked[0], (dir / "iCloud" / "drawing.png").string());
  EXPECT_TRUE(std::filesystem::exists(source));  // copied, not moved
  EXPECT_TRUE(std::filesystem::exists(spy->picked[0]));
  // Exporting again over the same name fails: a cancellation, nothing picked.
  auto again = std::make_shared<UIDocumentPickerViewController>(UIDocumentPickerModeExportToService,
                                                                std::vector<std::string>{source});
  auto spy2 = std::make_shared<PickerSpy>();
  again->setDelegate(spy2);
  root_->presentViewController(again, false);
  EXPECT_FALSE(again->exportToFolder((dir / "iCloud").string()));
  wait(1);
  EXPECT_EQ(spy2->cancelled, 1);
  EXPECT_TRUE(spy2->picked.empty());
  // Import keeps the first file unless multiple selection is on.
  auto importer = std::make_shared<UIDocumentPickerViewController>(std::vector<std::string>{"public.image"},
                                                                   UIDocumentPickerModeImport);
  importer->setDelegate(spy);
  root_->presentViewController(importer, false);
  EXPECT_TRUE(importer->pickDocumentsAtPaths({"/a.png", "/b.png"}));
  wait(1);
  EXPECT_EQ(spy->picked, std::vector<std::string>{"/a.png"});
}

TEST_F(SharingTest, PrintPanelRecordsTheJobAndReportsAsTold) {
  auto printer = UIPrintInteractionController::sharedPrintController();
  auto info = UIPrintInfo::printInfo();
  info->setJobName("Drawing");
  info->setOutputType(UIPrintInfoOutputPhoto);
  printer->setPrintInfo(info);
  printer->setPrintingItem(nullptr);
  int calls = 0;
  bool done = false;
  auto completion = [&](UIPrintInteractionController&, bool completed, const NSErrorPtr&) {
    ++calls;
    done = completed;
  };
  EXPECT_FALSE(printer->presentAnimated(true, completion));  // nothing to print
  printer->setPrintingItem(NSAny::data(NSBytes{1, 2, 3}));
  EXPECT_TRUE(printer->presentFromRect(CGRectMake(0, 0, 10, 10), root_->view(), true, completion));
  EXPECT_FALSE(printer->presentAnimated(true, completion));  // already up
  EXPECT_EQ(printer->anchor(), UIPrintInteractionController::Anchor::rect);
  EXPECT_EQ(printer->printInfo()->jobName(), "Drawing");
  printer->finishPrinting(true);
  printer->finishPrinting(true);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(done);
}

TEST_F(SharingTest, PhotoLibraryWritesFilesOrFailsAsTold) {
  TempDir dir;
  auto library = UIPhotoLibrary::sharedPhotoLibrary();
  library->setFolder(dir.path().string());
  NSErrorPtr seen = NSError::errorWithDomain("x", 1, "not called yet");
  UIImageWriteToSavedPhotosAlbum(makeQuadrantImage(),
                                 [&](const NSErrorPtr& e) { seen = e; });
  wait(0.01);
  EXPECT_EQ(seen, nullptr);
  ASSERT_EQ(library->savedFiles().size(), 1u);
  auto back = UIImage::imageWithContentsOfFile(library->savedFiles()[0]);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->size().width, 40);
  library->setFailure(NSError::errorWithDomain("PHPhotosErrorDomain", 3300, "Full"));
  bool success = true;
  library->saveImageData(NSBytes{1, 2}, "public.jpeg", [&](bool ok, const NSErrorPtr&) { success = ok; });
  wait(0.01);
  EXPECT_FALSE(success);
  EXPECT_EQ(library->savedFiles().size(), 1u);
  library->setFailure(nullptr);
  library->setFolder("");
}

TEST_F(SharingTest, PasteboardKeepsItemsByType) {
  auto board = UIPasteboard::generalPasteboard();
  long before = board->changeCount();
  board->setString("hello");
  EXPECT_EQ(board->string(), "hello");
  EXPECT_TRUE(board->hasStrings());
  EXPECT_FALSE(board->hasImages());
  board->setImage(makeQuadrantImage());
  EXPECT_TRUE(board->hasImages());
  EXPECT_FALSE(board->hasStrings());
  auto image = board->image();
  ASSERT_TRUE(image);
  EXPECT_EQ(image->size().height, 40);
  board->setItems({{{"public.url", NSAny("https://example.org")}, {UIPasteboardTypeUTF8PlainText, NSAny("link")}},
                   {{UIPasteboardTypeUTF8PlainText, NSAny("second")}}});
  EXPECT_EQ(board->numberOfItems(), 2);
  EXPECT_EQ(board->pasteboardTypes(), (std::vector<std::string>{"public.url", "public.utf8-plain-text"}));
  EXPECT_EQ(board->valueForPasteboardType("public.url").stringValue(), "https://example.org");
  EXPECT_EQ(board->string(), "link");
  EXPECT_EQ(board->changeCount(), before + 3);
}

}  // namespace
