// Exporting a file through the document picker: a pick or a cancel
// removes the file and runs the completion, a swipe does neither, and the
// share sheet's "iCloud" activity reaches the picker and finishes when it
// does.
#include <gtest/gtest.h>

#include <fstream>

#include "documents/screens/IMShareController.h"
#include "documents/screens/iCloudDriveActivity.h"
#include "gallery/IMDocumentPicker.h"
#include "gallery/IMDocumentPickerImpl.h"
#include "platform/uikit/UIActivityViewController.h"
#include "platform/uikit/UIDocumentPickerViewController.h"
#include "tests/documents/screens/share_fixture.h"

namespace {

using namespace share_fixture;

class DocumentPickerTest : public ShareScreenTest {
 protected:
  void SetUp() override {
    ShareScreenTest::SetUp();
    file_ = (home_ / "Sea.png").string();
    std::ofstream(file_) << "png bytes";
    fs::create_directories(dest_);
  }
  void TearDown() override {
    iCloudDriveActivity::setExporter(nullptr);
    ShareScreenTest::TearDown();
  }
  // The picker on top of the root's presentations.
  std::shared_ptr<UIDocumentPickerViewController> picker() const {
    return std::dynamic_pointer_cast<UIDocumentPickerViewController>(IMAlertController::topMostController());
  }

  std::string file_;
  fs::path dest_ = home_ / "Cloud";
};

TEST_F(DocumentPickerTest, PickOrCancelRemovesTheFileAndCompletes) {
  for (bool pick : {true, false}) {
    std::ofstream(file_) << "png bytes";
    fs::remove(dest_ / "Sea.png");
    int completions = 0;
    IMDocumentPicker::exportPath(file_, root_, [&completions] { ++completions; });
    auto shown = picker();
    ASSERT_TRUE(shown) << pick;
    EXPECT_EQ(shown->documentPickerMode(), UIDocumentPickerModeExportToService);
    EXPECT_EQ(shown->exportedPaths(), std::vector<std::string>{file_});
    EXPECT_TRUE(IMDocumentPicker::current());
    if (pick) ASSERT_TRUE(shown->exportToFolder(dest_.string()));
    else shown->cancel();
    im_run_loop_drain();
    EXPECT_EQ(completions, 1) << pick;
    EXPECT_FALSE(fs::exists(file_)) << pick;
    EXPECT_EQ(fs::exists(dest_ / "Sea.png"), pick);
    EXPECT_FALSE(IMDocumentPicker::current()) << pick;
    EXPECT_EQ(root_->presentedViewController(), nullptr);
  }
  // Without a completion, and with nowhere to present: the file still goes.
  std::ofstream(file_) << "png bytes";
  IMDocumentPicker::exportPath(file_, nullptr);
  im_run_loop_drain();
  EXPECT_FALSE(fs::exists(file_));
}

TEST_F(DocumentPickerTest, SwipeKeepsTheFileAndRunsNothing) {
  int completions = 0;
  IMDocumentPicker::exportPath(file_, root_, [&completions] { ++completions; });
  auto shown = picker();
  ASSERT_TRUE(shown);
  auto impl = IMDocumentPicker::current();
  ASSERT_TRUE(impl);
  // A second request replaces the delegate of the first.
  IMDocumentPicker::exportPath(file_, root_, [&completions] { completions += 10; });
  EXPECT_NE(IMDocumentPicker::current(), impl);
  auto second = picker();
  root_->dismissViewControllerAnimated(false, nullptr);
  IMDocumentPicker::current()->presentationControllerDidDismiss(*second->presentationController());
  im_run_loop_drain();
  EXPECT_EQ(completions, 0);
  EXPECT_TRUE(fs::exists(file_));
  EXPECT_FALSE(IMDocumentPicker::current());
}

TEST_F(DocumentPickerTest, ICloudActivityExportsThroughThePicker) {
  iCloudDriveActivity::setExporter([this](const std::string& path, std::function<void()> completion) {
    IMDocumentPicker::exportPath(path, root_, std::move(completion));
  });
  auto share = std::make_shared<IMShareController>();
  share->setFormat("png");
  share->setDataPath(file_);
  int completed = 0;
  share->setCompleted([&completed] { ++completed; });
  share->presentFromViewController(root_, nullptr);
  auto sheet = share->activityController();
  ASSERT_TRUE(sheet->performActivity(iCloudDriveActivity::kType));
  im_run_loop_drain();
  auto shown = picker();
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->exportedPaths(), std::vector<std::string>{file_});
  EXPECT_EQ(completed, 0) << "the sheet waits for the picker";
  ASSERT_TRUE(shown->exportToFolder(dest_.string()));
  im_run_loop_drain();
  EXPECT_EQ(completed, 1);
  EXPECT_EQ(root_->presentedViewController(), nullptr) << "the sheet closed";
  EXPECT_TRUE(fs::exists(dest_ / "Sea.png"));
  EXPECT_FALSE(fs::exists(file_)) << "the picker removes the exported file";
}

}  // namespace
