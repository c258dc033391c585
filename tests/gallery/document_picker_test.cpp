// The document and photo pickers answered from test code. Exporting: a
// pick or a cancel removes the file and runs the completion, a swipe does
// neither, and the share sheet's "iCloud" activity reaches the picker and
// finishes when it does. Image files hand on the first path or nil; photos
// hand on the original image with a zero crop (no editing) or nil with the
// null rectangle; a second request silences the first picker.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <optional>

#include "documents/screens/IMShareController.h"
#include "documents/screens/iCloudDriveActivity.h"
#include "gallery/IMDocumentPicker.h"
#include "gallery/IMDocumentPickerImpl.h"
#include "platform/uikit/UIActivityViewController.h"
#include "platform/uikit/UIDocumentPickerViewController.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIImagePickerController.h"
#include "platform/uikit/UIPhotoLibrary.h"
#include "platform/foundation/ns_data_file.h"
#include "tests/support/solid_png.h"
#include "tests/documents/screens/share_fixture.h"

namespace {

using namespace share_fixture;

class DocumentPickerTest : public ShareScreenTest {
 protected:
  void SetUp() override {
    ShareScreenTest::SetUp();
    file_ = (home_ / "Sea.png").string();
    // Plain text will do, because these tests look at where the file is and not at its picture.
    std::ofstream(file_) << "png bytes";
    fs::create_directories(dest_);
  }
  void TearDown() override {
    // The exporter is a static hook, and one test installs a block that holds `this`. Clearing it
    // here keeps that block from being called after the fixture is gone.
    iCloudDriveActivity::setExporter(nullptr);
    ShareScreenTest::TearDown();
  }
  // The picker on top of the root's presentations.
  std::shared_ptr<UIDocumentPickerViewController> picker() const {
    // Gives null when something other than a document picker is on top, which is why callers
    // assert before using it.
    return std::dynamic_pointer_cast<UIDocumentPickerViewController>(IMAlertController::topMostController());
  }

  template <class T>
  std::shared_ptr<T> shown() const {
    // The same lookup for a picker of the caller's choice, used where the photo picker may be the
    // one on top.
    return std::dynamic_pointer_cast<T>(IMAlertController::topMostController());
  }
  // Two photos, 40 x 30 and 20 x 20, in the library's folder.
  void photos() {
    auto library = UIPhotoLibrary::sharedPhotoLibrary();
    library->setFolder((home_ / "Photos").string());
    fs::create_directories(library->photosFolder());
    // data() and size() come from two separate calls, which works because both yield the same
    // picture and the temporaries live until the end of the statement. The unnamed stream closes
    // there too, so the file is complete before anyone reads it.
    std::ofstream(library->photosFolder() + "/a.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(inkmoor_test::solidPng(40, 30, 0xff0000).data()),
               static_cast<std::streamsize>(inkmoor_test::solidPng(40, 30, 0xff0000).size()));
    std::ofstream(library->photosFolder() + "/b.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(inkmoor_test::solidPng(20, 20, 0x00ff00).data()),
               static_cast<std::streamsize>(inkmoor_test::solidPng(20, 20, 0x00ff00).size()));
  }

  std::string file_;
  // Just a path, built from `home_`, which must therefore be set before this member; SetUp makes
  // the folder itself.
  fs::path dest_ = home_ / "Cloud";
};

TEST_F(DocumentPickerTest, PickOrCancelRemovesTheFileAndCompletes) {
  for (bool pick : {true, false}) {
    // The round before removed the file and may have left a copy in the folder. Resetting both
    // makes the checks speak for this round alone.
    std::ofstream(file_) << "png bytes";
    fs::remove(dest_ / "Sea.png");
    int completions = 0;
    IMDocumentPicker::exportPath(file_, root_, [&completions] { ++completions; });
    auto shown = picker();
    ASSERT_TRUE(shown) << pick;
    EXPECT_EQ(shown->documentPickerMode(), UIDocumentPickerModeExportToService);
    EXPECT_EQ(shown->exportedPaths(), std::vector<std::string>{file_});
    EXPECT_TRUE(IMDocumentPicker::current());
    // Plays the user's choice of a folder; the other branch plays the Cancel button.
    if (pick) ASSERT_TRUE(shown->exportToFolder(dest_.string()));
    else shown->cancel();
    // Runs the work that the answer queued, so that the checks below see its outcome.
    im_run_loop_drain();
    EXPECT_EQ(completions, 1) << pick;
    EXPECT_FALSE(fs::exists(file_)) << pick;
    EXPECT_EQ(fs::exists(dest_ / "Sea.png"), pick);
    // The current request is dropped once it is answered; one left behind would still look like an
    // open picker.
    EXPECT_FALSE(IMDocumentPicker::current()) << pick;
    EXPECT_EQ(root_->presentedViewController(), nullptr);
  }
  // Without a completion, and with nowhere to present: the file still goes.
  std::ofstream(file_) << "png bytes";
  // With no view controller to present from there is no picker to answer, yet the request still
  // ends and cleans up after itself.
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
  // The new request has its own delegate object, so an answer meant for the first one no longer
  // has a listener.
  EXPECT_NE(IMDocumentPicker::current(), impl);
  // Fetched before the dismissal, after which it is no longer the topmost controller.
  auto second = picker();
  root_->dismissViewControllerAnimated(false, nullptr);
  // Dismissing from code does not tell the presentation delegate, as a real swipe does, so the
  // test makes that call itself.
  IMDocumentPicker::current()->presentationControllerDidDismiss(*second->presentationController());
  im_run_loop_drain();
  // The first completion would add 1 and the second 10, so a wrong total would also tell which of
  // them ran.
  EXPECT_EQ(completions, 0);
  EXPECT_TRUE(fs::exists(file_));
  EXPECT_FALSE(IMDocumentPicker::current());
}

TEST_F(DocumentPickerTest, ICloudActivityExportsThroughThePicker) {
  // Joins the share sheet to the picker as the activity's exporter. The completion is handed on,
  // so the sheet learns of the end when the picker is answered and not before.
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
  // Chooses the activity as a tap in the sheet would; the picker turns up once the run loop has
  // been drained.
  ASSERT_TRUE(sheet->performActivity(iCloudDriveActivity::kType));
  im_run_loop_drain();
  auto shown = picker();
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->exportedPaths(), std::vector<std::string>{file_});
  EXPECT_EQ(completed, 0) << "the sheet waits for the picker";
  // Answering the picker sets off the chain: the file is copied out, the original removed, the
  // activity finished and the sheet closed.
  ASSERT_TRUE(shown->exportToFolder(dest_.string()));
  im_run_loop_drain();
  EXPECT_EQ(completed, 1);
  EXPECT_EQ(root_->presentedViewController(), nullptr) << "the sheet closed";
  EXPECT_TRUE(fs::exists(dest_ / "Sea.png"));
  EXPECT_FALSE(fs::exists(file_)) << "the picker removes the exported file";
}

TEST_F(DocumentPickerTest, ImageFilePickerHandsOnTheFirstPathOrNil) {
  const std::string other = (home_ / "Other.png").string();
  std::ofstream(other) << "png bytes";
  struct Case {
    std::vector<std::string> picked;  // empty: cancel
    std::optional<std::string> expected;
  } cases[] = {{{file_, other}, file_}, {{other}, other}, {{}, std::nullopt}};
  for (const auto& c : cases) {
    int calls = 0;
    // Stays empty when the block is given nil. `calls` then tells a block that ran with nil from
    // one that did not run.
    std::optional<std::string> got;
    IMDocumentPicker::pickImageWithBlock(
        [&](const std::string* path) {
          ++calls;
          if (path) got = *path;
        },
        root_);
    auto picker = shown<UIDocumentPickerViewController>();
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->documentPickerMode(), UIDocumentPickerModeImport);
    EXPECT_EQ(picker->documentTypes(), std::vector<std::string>{"public.image"});
    // The picker's presentation reports to the current request, which is the way a swipe reaches
    // it.
    EXPECT_EQ(picker->presentationController()->delegate(), IMDocumentPicker::current());
    // Needed for the first case, which returns two files; the block must still be given the first
    // one alone.
    picker->setAllowsMultipleSelection(true);
    if (c.picked.empty()) picker->cancel();
    else ASSERT_TRUE(picker->pickDocumentsAtPaths(c.picked));
    im_run_loop_drain();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(got, c.expected);
    EXPECT_FALSE(IMDocumentPicker::current());
    EXPECT_EQ(root_->presentedViewController(), nullptr);
  }
  // A swipe runs no block and ends the picker.
  int calls = 0;
  IMDocumentPicker::pickImageWithBlock([&](const std::string*) { ++calls; }, root_);
  auto picker = shown<UIDocumentPickerViewController>();
  ASSERT_TRUE(picker);
  // Leaves the picker without an answer. Unlike a cancel, which runs the block with nil, this
  // leaves `calls` at 0.
  root_->dismissViewControllerAnimated(false, nullptr);
  IMDocumentPicker::current()->presentationControllerDidDismiss(*picker->presentationController());
  EXPECT_EQ(calls, 0);
  EXPECT_FALSE(IMDocumentPicker::current());
}

TEST_F(DocumentPickerTest, PhotoPickerHandsOnTheOriginalAndItsCrop) {
  photos();
  enum Answer { kPick, kPickEdited, kCancel, kSwipe };
  struct Case {
    Answer answer;
    bool allowEdit;
    CGSize image;  // zero: nil
    CGRect crop;
  } cases[] = {
      {kPick, false, {40, 30}, CGRectZero},
      {kPickEdited, true, {40, 30}, CGRectMake(5, 4, 20, 20)},
      {kCancel, false, {0, 0}, CGRectNull},
      {kSwipe, true, {0, 0}, CGRectNull},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.answer));
    int calls = 0;
    std::shared_ptr<UIImage> image;
    // Starts as a rectangle that no case expects, so a crop that was not passed on cannot look
    // right by chance.
    CGRect crop{{-1, -1}, {-1, -1}};
    IMDocumentPicker::pickPhotoWithBlock(
        [&](const std::shared_ptr<UIImage>& i, CGRect r) {
          ++calls;
          image = i;
          crop = r;
        },
        root_, c.allowEdit);
    auto picker = shown<UIImagePickerController>();
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->allowsEditing(), c.allowEdit);
    EXPECT_EQ(picker->modalPresentationStyle(), UIModalPresentationFormSheet);
    // The request remembers the controller it was presented from.
    EXPECT_EQ(IMDocumentPicker::current()->parentVc(), root_);
    switch (c.answer) {
      // Index 0 is a.png, the 40 x 30 picture, which is the size the case expects.
      case kPick: ASSERT_TRUE(picker->pickPhotoAtIndex(0)); break;
      // The crop travels beside the image and is not applied to it: the block gets the full 40 x
      // 30 picture together with the rectangle (5, 4, 20, 20).
      case kPickEdited: ASSERT_TRUE(picker->pickPhotoAtIndex(0, c.crop)); break;
      case kCancel: picker->cancel(); break;
      case kSwipe:
        // For photos a swipe counts as a cancel: the block runs once with nil, where the file
        // picker's block stays silent.
        root_->dismissViewControllerAnimated(false, nullptr);
        IMDocumentPicker::current()->presentationControllerDidDismiss(*picker->presentationController());
        break;
    }
    im_run_loop_drain();
    EXPECT_EQ(calls, 1);
    // Fatal, so that the image is not judged further when its presence is already wrong.
    ASSERT_EQ(image != nullptr, c.image.width > 0);
    if (image) {
      EXPECT_TRUE(CGSizeEqualToSize(image->size(), c.image));
    }
    // The null rectangle means that nothing was picked, while the zero rectangle means a picture
    // without a crop. Testing for null separately keeps the two apart.
    if (CGRectIsNull(c.crop)) {
      EXPECT_TRUE(CGRectIsNull(crop));
    } else {
      EXPECT_TRUE(CGRectEqualToRect(crop, c.crop));
    }
    EXPECT_FALSE(IMDocumentPicker::current());
    EXPECT_EQ(root_->presentedViewController(), nullptr);
  }
}

TEST_F(DocumentPickerTest, ASecondRequestSilencesTheFirstPicker) {
  photos();
  int first = 0, second = 0;
  IMDocumentPicker::pickPhotoWithBlock([&](const std::shared_ptr<UIImage>&, CGRect) { ++first; }, root_, false);
  auto firstPicker = shown<UIImagePickerController>();
  ASSERT_TRUE(firstPicker);
  // Without a presenter nothing new appears, so the first picker stays on screen, but its request
  // has been replaced all the same.
  IMDocumentPicker::pickImageWithBlock([&](const std::string*) { ++second; }, nullptr);  // ends at once as a cancel
  EXPECT_EQ(second, 1);
  // The picker still accepts the tap on the second photo; what must not happen is that the first
  // block hears of it.
  ASSERT_TRUE(firstPicker->pickPhotoAtIndex(1));
  im_run_loop_drain();
  EXPECT_EQ(first, 0) << "the replaced delegate hears nothing";
  EXPECT_FALSE(IMDocumentPicker::current());
}

}  // namespace
