// The texture editor's results, handed back through Done, checked with PIL
// and numpy against the file they came from: the prepared texture is the
// file's grey over white, mirrors are exact and undone by a second tap,
// equalisation lasts one update (this device has no image-processing
// filters, so it changes nothing), Make Seamless keeps the mirrors, wraps
// without an edge and shows none inside, and differs from one tap to the next.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/dispatch/run_loop.h"
#include "platform/foundation/ns_data_file.h"
#include "platform/metal/metal.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIWindow.h"
#include "tests/support/test_support.h"
#include "toolsettings/IMPatternEditViewController.h"

namespace {

namespace fs = std::filesystem;
using inkmoor_test::outputPath;
using inkmoor_test::runPython;

class PatternEditorPil : public ::testing::Test {
 protected:
  void SetUp() override {
    UIApplication::setSharedApplication(std::make_shared<UIApplication>());
    window_ = UIWindow::make(CGRectMake(0, 0, 800, 600));
    window_->makeKeyAndVisible();
    window_->setRootViewController(UIViewController::make());
  }
  void TearDown() override {
    im_run_loop_drain();
    MTLWaitUntilIdle();
    window_ = nullptr;
    UIApplication::setSharedApplication(nullptr);
  }
  inkmoor_test::TempDir home_;
  std::shared_ptr<UIWindow> window_;
};

TEST_F(PatternEditorPil, ResultsReadBackAgainstTheSourceFile) {
  const std::string source = (home_.path() / "ramp.png").string();
  // A grey ramp with a varying alpha: 3 per column, 1 per row.
  ASSERT_EQ(runPython("import sys\n"
                      "import numpy as np\n"
                      "from PIL import Image\n"
                      "y, x = np.mgrid[0:48, 0:64]\n"
                      "la = np.dstack([x * 3 + y, 255 - x]).astype(np.uint8)\n"
                      "Image.fromarray(la, 'LA').save(sys.argv[1])\n",
                      source),
            0);
  auto editor = IMPatternEditViewController::initWithFilename(source);
  std::vector<std::shared_ptr<UIImage>> handed;
  editor->setImageBlock([&](const std::shared_ptr<UIImage>& image) { handed.push_back(image); });
  window_->rootViewController()->presentViewController(UINavigationController::make(editor), false);
  im_run_loop_drain();
  using Step = void (IMPatternEditViewController::*)();
  const std::vector<std::vector<Step>> script = {
      {&IMPatternEditViewController::handleFlipX},                                            // 0 mirrored
      {&IMPatternEditViewController::handleFlipX},                                            // 1 flipped twice
      {&IMPatternEditViewController::handleEqualize, &IMPatternEditViewController::handleFlipY},  // 2
      {&IMPatternEditViewController::handleFlipY, &IMPatternEditViewController::handleFlipX,
       &IMPatternEditViewController::handleMakeSeamless},                                     // 3 mirrored seamless
      {&IMPatternEditViewController::handleFlipX},                                            // 4 seamless
      {&IMPatternEditViewController::handleMakeSeamless},                                     // 5 seamless again
  };
  std::string files;
  for (size_t i = 0; i < script.size(); ++i) {
    for (Step step : script[i]) (editor.get()->*step)();
    editor->handleDone();
    ASSERT_EQ(handed.size(), i + 1);
    const std::string path = outputPath("pattern-editor-result-" + std::to_string(i) + ".png");
    ASSERT_TRUE(ns_data_write_to_file(UIImagePNGRepresentation(handed.back()), path, true));
    files += " " + path;
  }
  std::string out;
  const int rc = runPython(
      "import sys\n"
      "import numpy as np\n"
      "from PIL import Image\n"
      "la = np.asarray(Image.open(sys.argv[1])).astype(float)\n"
      "prepared = la[..., 0] * la[..., 1] / 255 + 255 * (1 - la[..., 1] / 255)\n"
      "r = [np.asarray(Image.open(p).convert('L')).astype(int) for p in sys.argv[2:]]\n"
      "print('size', r[1].shape)\n"
      "print('twice is the prepared source', int(np.abs(r[1] - prepared).max()) <= 1)\n"
      "print('once is its mirror', (r[0] == r[1][:, ::-1]).all())\n"
      "print('equalize then flip Y is the mirrored source', (r[2] == r[1][::-1]).all())\n"
      "print('seamless keeps the flip', (r[3] == r[4][:, ::-1]).all())\n"
      "edge = lambda a: (np.abs(a[:, 0] - a[:, -1]).mean(), np.abs(a[0] - a[-1]).mean())\n"
      "(sx, sy), (px, py) = edge(r[4]), edge(r[1])\n"
      "print('wraps without an edge', sx < px / 8 and sy < py / 4)\n"
      "jump = lambda a: max(np.abs(a - np.roll(a, 1, 0)).max(), np.abs(a - np.roll(a, 1, 1)).max())\n"
      "print('no seam anywhere inside', jump(r[4]) < px / 2 and jump(r[5]) < px / 2)\n"
      "print('two seamless differ', (r[5] != r[4]).any())\n",
      source + files, &out);
  ASSERT_EQ(rc, 0) << out;
  EXPECT_EQ(out,
            "size (48, 64)\n"
            "twice is the prepared source True\n"
            "once is its mirror True\n"
            "equalize then flip Y is the mirrored source True\n"
            "seamless keeps the flip True\n"
            "wraps without an edge True\n"
            "no seam anywhere inside True\n"
            "two seamless differ True\n");
}

}  // namespace
