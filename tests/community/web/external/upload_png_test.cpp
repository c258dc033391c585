// The upload sheet while it uploads, rendered to PNG and read back with
// PIL: the form faded out, the "Uploading..." label and the progress bar
// in the middle of the sheet.
#include <gtest/gtest.h>

#include "community/IMUploadNavController.h"
#include "community/IMUploadViewController.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIProgressView.h"
#include "platform/uikit/UIViewRenderer.h"
#include "tests/community/web/web_fixture.h"

namespace inkmoor_test {
namespace {

class UploadPng : public WebScreenTest {};

TEST_F(UploadPng, TheSheetWhileUploading) {
  fake_.delay("/up", 3);
  fake_.reply("/up", 200, R"({"id": 1, "message": "ok"})");
  auto sheet = IMUploadViewController::make();
  sheet->setMode(IMUploadViewController::kModeSketch);
  sheet->setDataBlock([](NSAny&) { return NSAny::dictionary({{"sketchfile", NSAny::data(NSBytes(200000, 7))}}); });
  auto nav = IMUploadNavController::make(sheet);
  root_->presentViewController(nav, false);
  sheet->loadViewIfNeeded();
  answerScripts(*sheet->webView(), {});
  ASSERT_TRUE(waitForPage(*sheet->webView(), "/upload"));
  // The target address travels inside the query of another link, so it is encoded to keep its own
  // special characters from being read as part of the outer one.
  sheet->webView()->pageNavigates(
      NSURL::URLWithString("im://upload?url=" + IMNetwork::urlEncode(fake_.url("/up")) + "&title=Cat"));
  ASSERT_TRUE(waitUntil([&] { return sheet->progressLabel()->text() == "Uploading..."; }));
  sheet->progressView()->setProgress(0.6f, false);
  // Gives the form time to fade out, since the pixel check expects bare paper colour there.
  im_run_loop_run_for(0.5);
  window_->layoutIfNeeded();
  const std::string png = outputPath("upload-sheet-uploading.png");
  ASSERT_TRUE(UIViewWritePNG(window_, png));
  sheet->cancel();
  im_run_loop_run_for(1);

  std::string out;
  EXPECT_EQ(runPython(R"(
import sys
from PIL import Image
im = Image.open(sys.argv[1]).convert("RGB")
w, h = im.size
# The sheet's paper colour shows where the form faded out.
assert im.getpixel((w // 2, h - 60)) == (0xF5, 0xF6, 0xF7), im.getpixel((w // 2, h - 60))
# Dark text of the label just above the middle.
label = im.crop((0, h // 2 - 70, w, h // 2 - 2))
assert any(sum(p) < 200 for p in label.getdata())
print("ok")
)",
                      png, &out),
            0)
      << out;
}

}  // namespace
}  // namespace inkmoor_test
