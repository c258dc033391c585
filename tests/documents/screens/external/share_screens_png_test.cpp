// The file-sharing screen (import mode over a folder, an archive and three
// documents with their thumbnails) and the five-row file type chooser, as
// a person sees them. PIL opens each PNG; they stay in tests-output/ to be
// looked at.
#include <gtest/gtest.h>

#include <chrono>

#include "documents/screens/EmailOptions2.h"
#include "documents/screens/IoITunesSharing.h"
#include "platform/dispatch/NSOperationQueue.h"
#include "platform/uikit/UIViewRenderer.h"
#include "tests/documents/screens/share_fixture.h"

namespace {

using namespace share_fixture;

// Writes the window as PNG and has PIL report its format and size.
void expectPng(const std::shared_ptr<UIWindow>& window, const std::string& name) {
  const std::string png = inkmoor_test::outputPath(name);
  ASSERT_TRUE(UIViewWritePNG(window, png, 1));
  std::string out;
  ASSERT_EQ(inkmoor_test::runPython("import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\nim.load()\n"
                                    "print(im.format, im.size)\n",
                                    png, &out),
            0)
      << out;
  const CGSize size = window->bounds().size;
  EXPECT_EQ(out, "PNG (" + std::to_string(int(size.width)) + ", " + std::to_string(int(size.height)) + ")\n");
}

using SharePng = ShareScreenTest;

TEST_F(SharePng, FileSharingScreenWithThumbnails) {
  const fs::path docs = documents();
  const uint32_t colours[] = {0xffc03040, 0xff30a060, 0xff3070c0};
  int minutes = 1;
  for (const char* name : {"Harbour.inkmoor", "Forest study.inkmoor", "Night sky.inkmoor"}) {
    writeDocument((docs / name).string(), true, colours[minutes - 1]);
    fs::last_write_time(docs / name, fs::file_time_type::clock::now() - std::chrono::minutes(minutes++));
  }
  for (const char* name : {"a.inkmoor", "b.inkmoor"}) writeDocument((docs / "From laptop" / name).string());
  fs::last_write_time(docs / "From laptop", fs::file_time_type::clock::now() - std::chrono::minutes(9));
  auto screen = std::make_shared<IoITunesSharing>();
  window_ = UIWindow::make(CGRectMake(0, 0, 540, 620));
  window_->setRootViewController(screen);
  window_->makeKeyAndVisible();
  window_->layoutIfNeeded();
  for (int i = 0; i < 3; ++i) {
    screen->queue()->waitUntilAllOperationsAreFinished();
    im_run_loop_drain();
  }
  window_->layoutIfNeeded();
  ASSERT_EQ(screen->documents().size(), 4u);
  expectPng(window_, "itunes-sharing-import.png");
  window_->setRootViewController(root_);
}

TEST_F(SharePng, FileTypeChooserOnTheStoredRow) {
  NSUserDefaults::standardUserDefaults()->setInteger(2, "eMailFileType");
  auto options = std::make_shared<EmailOptions2>();
  window_ = UIWindow::make(CGRectMake(0, 0, EmailOptions2::kWidth, EmailOptions2::kHeight));
  window_->setRootViewController(options);
  window_->makeKeyAndVisible();
  window_->layoutIfNeeded();
  expectPng(window_, "email-options2.png");
  window_->setRootViewController(root_);
}

}  // namespace
